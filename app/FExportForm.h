// TExportForm: the dialog of Игра → Экспорт...: the shown turn as a PNG picture or a range
// of turns as an animated GIF, written on a worker thread with a progress bar and a
// cancel button. The pictures are drawn as the view draws them (without the window).
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "export/TurnPictures.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace zv {

class TLog;

class TExportForm : public QDialog {
  Q_OBJECT

 public:
  // Log must outlive the dialog (it may still grow: the turns complete when the dialog
  // opens are offered). ShownTurn is the turn the view shows; Options how it draws.
  // FileName is the suggested file, without its extension.
  TExportForm(const TLog& Log, int32_t ShownTurn, const TPictureOptions& Options,
              const QString& FileName, QWidget* Parent = nullptr);
  // Cancels an export in progress and waits for its thread.
  ~TExportForm() override;

  // The parts, by their names.
  QRadioButton* pngRadio = nullptr;
  QRadioButton* gifRadio = nullptr;
  QSpinBox* fromSpin = nullptr;
  QSpinBox* toSpin = nullptr;
  QSpinBox* everySpin = nullptr;
  QSpinBox* delaySpin = nullptr;
  QLineEdit* fileEdit = nullptr;
  QPushButton* browseButton = nullptr;
  QProgressBar* exportProgress = nullptr;
  QLabel* statusLabel = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* cancelButton = nullptr;

  void exportButtonClick();
  // Cancels the export in progress; without one, closes the dialog.
  void cancelButtonClick();
  void browseButtonClick();
  bool Running() const { return Worker_.joinable(); }
  // How the pictures are drawn.
  const TPictureOptions& Options() const { return Options_; }
  // What the last export ended with: empty while none ended, else a Russian sentence.
  const QString& Outcome() const { return Outcome_; }
  // Closing waits for an export in progress, which stops at its next frame.
  void reject() override;

 private:
  void KindChanged();
  void Poll();
  void Finished();

  const TLog& Log_;
  int32_t ShownTurn_;
  TPictureOptions Options_;
  int32_t CompleteTurns_;
  std::thread Worker_;
  std::atomic<int32_t> Done_{0}, Total_{0};
  std::atomic<bool> Cancel_{false}, Over_{false};
  std::string Error_;  // written by the worker before Over_
  bool Written_ = false;
  QString Outcome_;
  QTimer* PollTimer_ = nullptr;
};

}  // namespace zv
