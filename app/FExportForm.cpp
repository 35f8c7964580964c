/*
 * Runs the export dialog: the controls choose a PNG of the shown turn or a GIF of a range, and one
 * worker thread does the drawing and writing. The worker touches no widget; it reports through
 * atomic members that a timer on the UI thread polls. A joinable Worker_ is what counts as a
 * running export, so each path that ends one has to join the thread. Once Over_ is seen, Finished
 * joins the worker, and only then reads the plain result fields Error_ and Written_.
 */
#include "app/FExportForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>

#include "app/Messages.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/Log.h"
#include "log/TurnIndex.h"

namespace zv {

namespace {

constexpr int kPollMs = 50;

}  // namespace

// The turn index is a temporary, so the count of complete turns is a snapshot: a log that grows
// later does not widen the ranges offered here.
TExportForm::TExportForm(const TLog& Log, int32_t ShownTurn, const TPictureOptions& Options,
                         const QString& FileName, QWidget* Parent)
    : QDialog(Parent),
      Log_(Log),
      ShownTurn_(ShownTurn),
      Options_(Options),
      CompleteTurns_(TTurnIndex(Log).CompleteTurns()) {
  setObjectName("ExportForm");
  setWindowTitle("Экспорт");
  setWindowIcon(Parent ? Parent->windowIcon() : QIcon());
  auto* Layout = new QVBoxLayout(this);

  pngRadio = new QRadioButton(QString("Рисунок PNG показанного хода (%1)").arg(ShownTurn), this);
  pngRadio->setObjectName("pngRadio");
  gifRadio = new QRadioButton("Анимация GIF ходов", this);
  gifRadio->setObjectName("gifRadio");
  pngRadio->setChecked(true);
  Layout->addWidget(pngRadio);
  Layout->addWidget(gifRadio);

  auto* Range = new QFormLayout;
  const auto Spin = [this](const char* Name, int Min, int Max, int Value) {
    auto* Box = new QSpinBox(this);
    Box->setObjectName(Name);
    Box->setRange(Min, Max);
    Box->setValue(Value);
    return Box;
  };
  fromSpin = Spin("fromSpin", 0, CompleteTurns_, 0);
  toSpin = Spin("toSpin", 0, CompleteTurns_, CompleteTurns_);
  // A log of 1200 turns starts with a frame every 10 turns, one of 999 with every turn. The inner
  // maximum keeps the range valid at 1 to 1 for a log without complete turns.
  everySpin = Spin("everySpin", 1, std::max(1, CompleteTurns_), CompleteTurns_ >= 1000 ? 10 : 1);
  delaySpin = Spin("delaySpin", 10, 10000, 100);
  delaySpin->setSingleStep(10);
  Range->addRow("С хода:", fromSpin);
  Range->addRow("По ход:", toSpin);
  Range->addRow("Кадр через ходов:", everySpin);
  Range->addRow("Показ кадра, мс:", delaySpin);
  Layout->addLayout(Range);

  auto* FileRow = new QHBoxLayout;
  fileEdit = new QLineEdit(FileName + ".png", this);
  fileEdit->setObjectName("fileEdit");
  browseButton = new QPushButton("Обзор...", this);
  browseButton->setObjectName("browseButton");
  FileRow->addWidget(new QLabel("Файл:", this));
  FileRow->addWidget(fileEdit, 1);
  FileRow->addWidget(browseButton);
  Layout->addLayout(FileRow);

  exportProgress = new QProgressBar(this);
  exportProgress->setObjectName("exportProgress");
  exportProgress->setValue(0);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName("statusLabel");
  statusLabel->setWordWrap(true);
  Layout->addWidget(exportProgress);
  Layout->addWidget(statusLabel);

  auto* Buttons = new QHBoxLayout;
  exportButton = new QPushButton("Записать", this);
  exportButton->setObjectName("exportButton");
  exportButton->setDefault(true);
  cancelButton = new QPushButton("Закрыть", this);
  cancelButton->setObjectName("cancelButton");
  Buttons->addStretch(1);
  Buttons->addWidget(exportButton);
  Buttons->addWidget(cancelButton);
  Layout->addLayout(Buttons);

  PollTimer_ = new QTimer(this);
  PollTimer_->setInterval(kPollMs);
  connect(PollTimer_, &QTimer::timeout, this, [this] { Poll(); });
  // Connected only after the widgets are built, because KindChanged uses the spin boxes and the
  // file field. One button's signal is enough: the two radio buttons exclude each other, so a
  // change of kind toggles both.
  connect(pngRadio, &QRadioButton::toggled, this, [this] { KindChanged(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { exportButtonClick(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(); });
  connect(browseButton, &QPushButton::clicked, this, [this] { browseButtonClick(); });
  KindChanged();
}

TExportForm::~TExportForm() {
  // The flag goes up before the join so that a GIF export can end early. The join is required:
  // destroying a joinable std::thread terminates the program, and the worker still uses this
  // object's members.
  Cancel_ = true;
  if (Worker_.joinable()) Worker_.join();
}

// Also called when an export starts and ends, since the range boxes depend on Running() as well as
// on the kind.
void TExportForm::KindChanged() {
  const bool Gif = gifRadio->isChecked();
  for (QSpinBox* Box : {fromSpin, toSpin, everySpin, delaySpin}) Box->setEnabled(Gif && !Running());
  // The suggested name follows the kind.
  QString Name = fileEdit->text();
  const QString From = Gif ? ".png" : ".gif", To = Gif ? ".gif" : ".png";
  // Only the other kind's extension is replaced: switching to GIF turns "game.png" into "game.gif"
  // but leaves "game.dat" alone. A repeated call therefore changes nothing.
  if (Name.endsWith(From, Qt::CaseInsensitive)) {
    Name.chop(From.size());
    fileEdit->setText(Name + To);
  }
}

void TExportForm::browseButtonClick() {
  const bool Gif = gifRadio->isChecked();
  const QString Name = QFileDialog::getSaveFileName(this, "Куда записать", fileEdit->text(),
                                                    Gif ? "GIF (*.gif)" : "PNG (*.png)");
  if (!Name.isEmpty()) fileEdit->setText(Name);
}

void TExportForm::exportButtonClick() {
  // Assigning a new thread to a Worker_ that is still joinable would terminate the program.
  if (Running()) return;
  const std::string Path = fileEdit->text().toStdString();
  if (Path.empty()) {
    ShowMessageBox(this, windowTitle(), "Укажите файл.", QMessageBox::Warning);
    return;
  }
  TAnimationRange Range{fromSpin->value(), toSpin->value(), everySpin->value(), delaySpin->value()};
  const bool Gif = gifRadio->isChecked();
  // Equal ends pass, as in a range from turn 5 to turn 5; a PNG ignores the range.
  if (Gif && Range.From > Range.To) {
    ShowMessageBox(this, windowTitle(),
                   QString("Начальный ход %1 позже конечного %2.").arg(Range.From).arg(Range.To),
                   QMessageBox::Warning);
    return;
  }
  // Reset before the thread starts: a Cancel_ left from the last export would stop the new GIF,
  // and an old Over_ would make the first poll finish at once.
  Cancel_ = false;
  Over_ = false;
  Done_ = 0;
  Total_ = Gif ? static_cast<int32_t>(AnimationTurns(Range, CompleteTurns_).size()) : 1;
  Error_.clear();
  Written_ = false;
  Outcome_.clear();
  exportProgress->setRange(0, Total_);
  exportProgress->setValue(0);
  statusLabel->setText("Идёт запись...");
  exportButton->setEnabled(false);
  cancelButton->setText("Отмена");
  // The path, range and kind are captured by value, so edits in the dialog do not reach a running
  // export.
  const auto Work = [this, Path, Range, Gif] {
    try {
      if (Gif) {
        Written_ = ExportGif(Log_, Path, Options_, Range, [this](int32_t Done, int32_t) {
          Done_ = Done;
          // Returning false asks the exporter to stop; Written_ takes its result, and Finished
          // shows a false one without an error as a cancelled export.
          return !Cancel_.load();
        });
      } else {
        const QImage Picture = RenderTurn(Log_, ShownTurn_, Options_);
        // Thrown to reach the handler below, which turns it into the error text shown by Finished.
        if (Picture.isNull()) throw Exception("В логе нет карты: рисовать нечего.");
        SavePicture(Picture, Path);
        Done_ = 1;
        Written_ = true;
      }
    } catch (const std::exception& e) {
      Error_ = ErrorText(e);
    }
    // Set last, after success, cancelling or a caught error, because the poll takes it as the sign
    // that the results are ready.
    Over_ = true;
  };
  try {
    Worker_ = std::thread(Work);
  } catch (const std::system_error&) {
    // No thread to spare (a process limit): the export runs here, the window waiting.
    Work();
    Finished();
    return;
  }
  // Called after the thread has started, so that Running() is true and the range boxes are
  // disabled.
  KindChanged();
  PollTimer_->start();
}

void TExportForm::Poll() {
  exportProgress->setValue(Done_.load());
  if (Over_) Finished();
}

void TExportForm::Finished() {
  // Stopped first, because the message box below spins an event loop in which another tick would
  // enter Finished again.
  PollTimer_->stop();
  // Must precede KindChanged, which enables the range boxes only once Running() is false. After
  // the fallback without a thread there is nothing to join.
  if (Worker_.joinable()) Worker_.join();
  exportButton->setEnabled(true);
  cancelButton->setText("Закрыть");
  KindChanged();
  if (!Error_.empty()) {
    Outcome_ = QString::fromStdString(Error_);
    statusLabel->setText(Outcome_);
    ShowMessageBox(this, windowTitle(), Outcome_, QMessageBox::Warning);
  } else if (!Written_) {
    Outcome_ = "Запись отменена.";
    statusLabel->setText(Outcome_);
  } else {
    Outcome_ = QString("Записан файл %1.").arg(fileEdit->text());
    statusLabel->setText(Outcome_);
  }
}

void TExportForm::cancelButtonClick() {
  if (Running()) {
    // Only raises the flag; the dialog stays open and a later poll reports the outcome. A PNG
    // export does not look at the flag and runs to its end.
    Cancel_ = true;
    return;
  }
  reject();
}

void TExportForm::reject() {
  // Closing waits for the worker, which stops at its next frame.
  if (Running()) {
    Cancel_ = true;
    Worker_.join();
    // The worker is joined here without Finished, so no outcome is shown; a timer left running
    // would see Over_ and report on a closed dialog.
    PollTimer_->stop();
  }
  QDialog::reject();
}

}  // namespace zv
