// One application for every test of a Qt layer that draws without a window (draw/, view/,
// export/, web/), on the offscreen platform unless the environment names another: Qt GUI's
// for the layers that draw with QImage and QPainter alone, and a widgets' application for
// the layers of widgets (ZUVIRAN_TEST_WIDGETS).
#ifdef ZUVIRAN_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

#ifdef ZUVIRAN_TEST_WIDGETS
using TTestApplication = QApplication;
#else
using TTestApplication = QGuiApplication;
#endif

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App_ = std::make_unique<TTestApplication>(Argc_, Argv_);
  }
  void TearDown() override { App_.reset(); }

 private:
  int Argc_ = 1;
  char Name_[16] = "zuviran-tests";
  char* Argv_[2] = {Name_, nullptr};
  std::unique_ptr<TTestApplication> App_;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
