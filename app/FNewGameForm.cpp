#include "app/FNewGameForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QPushButton>
#include <exception>

#include "app/FileDialogs.h"
#include "app/Messages.h"
#include "app/Settings.h"
#include "base/Assert.h"
#include "base/Checked.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "host/PlayerLoader.h"
#include "package/InstallLayout.h"
#include "sim/FoodInitializers.h"
#include "sim/Player.h"
#include "ui_FNewGameForm.h"

namespace zv {
namespace {

const char* const kSettings = "settings";
const char* const kPlayers = "players";

// The sample players that stand in the list on a first start, in this order.
const char* const kSamplePlayers[] = {"forager", "raider", "walker"};

#ifdef _WIN32
const char* const kLibrarySuffix = ".dll";
const char* const kLibraryFilter = "DLL files (*.dll)";
#else
const char* const kLibrarySuffix = ".so";
// Libraries and Python files together first, as a user who has both expects.
const char* const kLibraryFilter =
    "Игроки (*.so *.py);;Библиотеки игроков (*.so);;Игроки на Python (*.py)";
#endif

// Said beside a Python player in the list: it runs in its host whatever the check box
// "Игроки в отдельных процессах" says.
const char* const kPythonEntryNote = " — Python, всегда в отдельном процессе";

QString PlayerKey(int32_t Index) {
  return QString("player%1").arg(Index);
}

// A push button that shows an action: its text, its enabled state, and a click that
// triggers it.
void BindButton(QPushButton* Button, QAction* Action) {
  auto Sync = [Button, Action] {
    Button->setText(Action->text());
    Button->setEnabled(Action->isEnabled());
  };
  Sync();
  QObject::connect(Action, &QAction::changed, Button, Sync);
  QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
}

}  // namespace

TNewGameForm::TNewGameForm(QWidget* Owner)
    : QDialog(Owner), Ui_(std::make_unique<Ui::TNewGameForm>()) {
  Ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  QAction* Actions[] = {Ui_->addPlayerAction, Ui_->delPlayerAction, Ui_->moveUpAction,
                        Ui_->moveDownAction};
  // The shortcuts work anywhere in the dialog.
  addActions({std::begin(Actions), std::end(Actions)});
  BindButton(Ui_->addPlayerButton, Ui_->addPlayerAction);
  BindButton(Ui_->delPlayerButton, Ui_->delPlayerAction);
  BindButton(Ui_->moveUpButton, Ui_->moveUpAction);
  BindButton(Ui_->moveDownButton, Ui_->moveDownAction);
  Updater_.Add([this] { addPlayerActionUpdate(); });
  Updater_.Add([this] { delPlayerActionUpdate(); });
  Updater_.Add([this] { moveUpActionUpdate(); });
  Updater_.Add([this] { moveDownActionUpdate(); });
  Updater_.Bind(Ui_->addPlayerAction, [this] { AddPlayerActionExecute(); });
  Updater_.Bind(Ui_->delPlayerAction, [this] { delPlayerActionExecute(); });
  Updater_.Bind(Ui_->moveUpAction, [this] { moveUpActionExecute(); });
  Updater_.Bind(Ui_->moveDownAction, [this] { moveDownActionExecute(); });
  connect(Ui_->okButton, &QPushButton::clicked, this, [this] { okButtonClick(); });

  LoadSettings();
  FormCreate();
  Updater_.UpdateNow();
}

TNewGameForm::~TNewGameForm() = default;

void TNewGameForm::FormCreate() {
  // The layout keeps both group boxes 8 pixels from the sides and the buttons 8 pixels
  // from the bottom right corner; the dialog opens just tall enough for both group
  // boxes and the row of buttons, which is also its least height.
  layout()->activate();
  resize(width(), minimumSizeHint().height());
  setMinimumHeight(height());
}

int32_t TNewGameForm::PlayerCount() const {
  return static_cast<int32_t>(Players_.size());
}

TPlayer& TNewGameForm::GetPlayer(int32_t Index) const {
  const std::unique_ptr<TPlayer>& Player = ListAt(Players_, Index);
  ZV_ASSERT_MSG(Player != nullptr, "Игрок уже передан игре");
  return *Player;
}

std::unique_ptr<TPlayer> TNewGameForm::TakePlayer(int32_t Index) {
  std::unique_ptr<TPlayer>& Player = ListAt(Players_, Index);
  ZV_ASSERT_MSG(Player != nullptr, "Игрок уже передан игре");
  return std::move(Player);
}

std::vector<std::string> TNewGameForm::PlayerFiles() const {
  std::vector<std::string> Files;
  for (int32_t i = 0; i < PlayerCount(); ++i) Files.push_back(GetPlayer(i).FileName());
  return Files;
}

TPlayerOptions TNewGameForm::PlayerOptions() const {
  TPlayerOptions Options;
  Options.Isolated = Ui_->isolateCheckBox->isChecked();
  Options.CallTimeoutMs = Ui_->callTimeoutUpDown->value();
  return Options;
}

int32_t TNewGameForm::MapSize() const {
  return Ui_->sizeUpDown->value();
}
int32_t TNewGameForm::AntsPerHill() const {
  return Ui_->antsPerHillUpDown->value();
}
int32_t TNewGameForm::Duration() const {
  return Ui_->durationUpDown->value();
}

void TNewGameForm::LoadSettings() {
  TSettings Settings;
  Ui_->antsPerHillUpDown->setValue(Settings.ReadInteger(kSettings, "antsPerHill", 20));
  Ui_->durationUpDown->setValue(Settings.ReadInteger(kSettings, "duration", 400));
  Ui_->sizeUpDown->setValue(Settings.ReadInteger(kSettings, "mapSize", 31));
  Ui_->isolateCheckBox->setChecked(Settings.ReadInteger(kSettings, "isolate", 1) != 0);
  Ui_->callTimeoutUpDown->setValue(Settings.ReadInteger(kSettings, "callTimeout", 1000));

  if (!Settings.SectionExists(kPlayers)) {
    // A first start: the sample players make New game and OK play a game at once.
    const QDir Folder(QString::fromStdString(
        SamplePlayersFolder(TSettings::ProgramFolder().toStdString()).string()));
    for (const char* Name : kSamplePlayers) {
      const QString Path = Folder.filePath(QString(Name) + kLibrarySuffix);
      if (QFileInfo(Path).isFile()) AddPlayerFile(Path);
    }
    return;
  }
  const int32_t Count = std::min(Settings.ReadInteger(kPlayers, "count", 0), kMaxPlayers);
  for (int32_t i = 0; i < Count; ++i) {
    const QString Path = Settings.ReadString(kPlayers, PlayerKey(i), QString());
    if (!Path.isEmpty() && QFileInfo(Path).isFile()) AddPlayerFile(Path);
  }
}

void TNewGameForm::SaveSettings() {
  TSettings Settings;
  Settings.WriteInteger(kSettings, "antsPerHill", AntsPerHill());
  Settings.WriteInteger(kSettings, "duration", Duration());
  Settings.WriteInteger(kSettings, "mapSize", MapSize());
  Settings.WriteInteger(kSettings, "isolate", Ui_->isolateCheckBox->isChecked() ? 1 : 0);
  Settings.WriteInteger(kSettings, "callTimeout", Ui_->callTimeoutUpDown->value());
  Settings.WriteInteger(kPlayers, "count", PlayerCount());
  for (int32_t i = 0; i < PlayerCount(); ++i)
    Settings.WriteString(kPlayers, PlayerKey(i),
                         QFile::decodeName(QByteArray::fromStdString(GetPlayer(i).FileName())));
  // Up to one key beyond what the list can hold, so no stale player key outlives a save.
  for (int32_t i = PlayerCount(); i <= kMaxPlayers; ++i) Settings.DeleteKey(kPlayers, PlayerKey(i));
}

bool TNewGameForm::AddPlayerFile(const QString& Path) {
  if (PlayerCount() >= kMaxPlayers) {
    ShowMessage(MessageParent(), "Игроков не может быть более четырёх.");
    return false;
  }
  std::unique_ptr<TPlayer> Player;
  try {
    // A library's constructors run while it loads: an untrusted one is loaded in its
    // sandbox already here, where the dialog only wants its name.
    TPlayerLoader Loader(PlayerOptions());
    Player = Loader.Load(QFile::encodeName(Path).toStdString(), PlayerCount());
  } catch (const std::exception& Error) {
    ShowMessage(MessageParent(), QString::fromStdString(ErrorText(Error)));
    return false;
  }
  std::string Text = Format("%s (%s)", Player->Name(), Path.toStdString());
  if (IsPythonPlayer(Player->FileName())) Text += kPythonEntryNote;
  Ui_->playersListBox->addItem(QString::fromStdString(Text));
  Players_.push_back(std::move(Player));
  return true;
}

void TNewGameForm::DeletePlayer(int32_t Index) {
  ListAt(Players_, Index);
  delete Ui_->playersListBox->takeItem(Index);
  Players_.erase(Players_.begin() + Index);
}

void TNewGameForm::AddPlayerFiles(const QStringList& Files) {
  for (const QString& File : Files) {
    if (PlayerCount() >= kMaxPlayers) {
      ShowMessage(MessageParent(), "Игроков не может быть более четырёх.");
      return;
    }
    AddPlayerFile(File);
  }
}

std::unique_ptr<TGameOptions> TNewGameForm::CreateOptions() {
  if (MapSize() % 2 == 0) {
    ShowMessage(MessageParent(), "Размер игрового поля должен быть нечётным.");
    return nullptr;
  }
  auto Food = std::make_unique<TFractalFoodInitializer>(MapSize());
  auto Options = std::make_unique<TGameOptions>(MapSize(), AntsPerHill(), Duration(), Food.get());
  // From here on the caller owns the initializer through Options->FoodInitializer.
  Food.release();
  return Options;
}

void TNewGameForm::AddPlayerActionExecute() {
  if (!OpenDialog) {
    OpenDialog =
        new QFileDialog(this, "Добавление игрока", TSettings::ProgramFolder(), kLibraryFilter);
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QString(kLibrarySuffix).mid(1));
    HideCompletionOnClose(*OpenDialog);
  }
  if (OpenDialog->exec() != QDialog::Accepted) return;
  AddPlayerFiles(OpenDialog->selectedFiles());
}

void TNewGameForm::delPlayerActionExecute() {
  // From the last entry up, so the indices still to visit stay valid.
  for (int32_t i = PlayerCount() - 1; i >= 0; --i)
    if (Ui_->playersListBox->item(i)->isSelected()) DeletePlayer(i);
}

void TNewGameForm::moveUpActionExecute() {
  const int Current = Ui_->playersListBox->currentRow();
  if (Current <= 0) return;
  ExchangeEntries(Current, Current - 1);
  Ui_->playersListBox->setCurrentRow(Current - 1, QItemSelectionModel::NoUpdate);
}

void TNewGameForm::moveDownActionExecute() {
  const int Current = Ui_->playersListBox->currentRow();
  if (Current < 0 || Current >= PlayerCount() - 1) return;
  ExchangeEntries(Current, Current + 1);
  Ui_->playersListBox->setCurrentRow(Current + 1, QItemSelectionModel::NoUpdate);
}

void TNewGameForm::ExchangeEntries(int A, int B) {
  QListWidgetItem* ItemA = Ui_->playersListBox->item(A);
  QListWidgetItem* ItemB = Ui_->playersListBox->item(B);
  const QString TextA = ItemA->text();
  const bool SelectedA = ItemA->isSelected();
  ItemA->setText(ItemB->text());
  ItemA->setSelected(ItemB->isSelected());
  ItemB->setText(TextA);
  ItemB->setSelected(SelectedA);
  std::swap(Players_[static_cast<size_t>(A)], Players_[static_cast<size_t>(B)]);
}

void TNewGameForm::okButtonClick() {
  // The numbers typed but not yet confirmed count as well.
  Ui_->sizeUpDown->interpretText();
  Ui_->antsPerHillUpDown->interpretText();
  Ui_->durationUpDown->interpretText();
  Ui_->callTimeoutUpDown->interpretText();
  // The dialog closes with OK even when the file cannot be written: the choices are
  // still good for this game.
  try {
    SaveSettings();
  } catch (const std::exception& Error) {
    ShowError(this, QString::fromStdString(ErrorText(Error)));
  }
  accept();
}

void TNewGameForm::addPlayerActionUpdate() {
  Ui_->addPlayerAction->setEnabled(PlayerCount() < kMaxPlayers);
}

void TNewGameForm::delPlayerActionUpdate() {
  Ui_->delPlayerAction->setEnabled(!Ui_->playersListBox->selectedItems().isEmpty());
}

void TNewGameForm::moveUpActionUpdate() {
  Ui_->moveUpAction->setEnabled(Ui_->playersListBox->currentRow() > 0);
}

void TNewGameForm::moveDownActionUpdate() {
  const int Current = Ui_->playersListBox->currentRow();
  Ui_->moveDownAction->setEnabled(Current >= 0 && Current < PlayerCount() - 1);
}

QWidget* TNewGameForm::MessageParent() {
  // While the dialog is still being built its stored players report to the owner.
  return isVisible() || !parentWidget() ? this : parentWidget();
}

}  // namespace zv
