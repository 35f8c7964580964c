// The toolkit for the commands that draw without a screen (render, html, report and a
// tournament's report): one application of Qt GUI (no widgets: the drawing needs fonts and
// the palette, nothing more) on the offscreen platform, and the toolkit's own
// messages kept off the user's terminal, where only the program's Russian ones belong.
#pragma once

#include <QtGlobal>

#include <memory>

class QGuiApplication;

namespace zv {

class THeadlessToolkit {
 public:
  // Makes the application unless one exists (a test's, the window's), on Qt's offscreen
  // platform unless QT_QPA_PLATFORM names another, and routes the toolkit's messages
  // (warnings such as "QStandardPaths: XDG_RUNTIME_DIR not set") away from standard
  // error for as long as it lives; with ZUVIRAN_QT_MESSAGES set they are written there
  // as Qt would, for debugging. A fatal one is still said, in Russian, before Qt ends the
  // program.
  THeadlessToolkit();
  // Frees the application it made and puts the previous message handler back.
  ~THeadlessToolkit();
  THeadlessToolkit(const THeadlessToolkit&) = delete;
  THeadlessToolkit& operator=(const THeadlessToolkit&) = delete;

 private:
  // The application's arguments live as long as the application.
  int Argc_ = 1;
  char Name_[16] = "zuviran-cli";
  char* Argv_[2] = {Name_, nullptr};
  std::unique_ptr<QGuiApplication> App_;
  QtMessageHandler Previous_ = nullptr;
};

}  // namespace zv
