// The idle cycle: update handlers run when the event loop is about to wait, in the
// order added, and never after the updater is gone.
#include "app/ActionUpdater.h"

#include <gtest/gtest.h>

#include <QAction>
#include <memory>
#include <vector>

#include "AppTestSupport.h"

namespace zv {
namespace {

TEST(ActionUpdaterTest, HandlersRunInOrderWhenTheLoopBecomesIdle) {
  std::vector<int> Calls;
  TActionUpdater Updater;
  Updater.Add([&] { Calls.push_back(1); });
  Updater.Add([&] { Calls.push_back(2); });
  test::RunUntilIdle();
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls[0], 1);
  EXPECT_EQ(Calls[1], 2);
}

TEST(ActionUpdaterTest, AnEnabledRuleFollowsItsStateOnIdle) {
  QAction Action("Удалить");
  bool Selected = false;
  TActionUpdater Updater;
  Updater.Add([&] { Action.setEnabled(Selected); });
  test::RunUntilIdle();
  EXPECT_FALSE(Action.isEnabled());
  Selected = true;
  test::RunUntilIdle();
  EXPECT_TRUE(Action.isEnabled());
}

TEST(ActionUpdaterTest, NoHandlerRunsAfterTheUpdaterIsGone) {
  int Calls = 0;
  auto Updater = std::make_unique<TActionUpdater>();
  Updater->Add([&] { ++Calls; });
  Updater.reset();
  test::RunUntilIdle();
  EXPECT_EQ(Calls, 0);
}

TEST(ActionUpdaterTest, AHandlerThatSpinsANestedLoopDoesNotRunItselfAgain) {
  int Depth = 0;
  int MaxDepth = 0;
  int Calls = 0;
  TActionUpdater Updater;
  Updater.Add([&] {
    ++Calls;
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    if (Calls == 1) test::RunUntilIdle();  // as a message box shown from a rule would
    --Depth;
  });
  Updater.UpdateNow();
  EXPECT_EQ(MaxDepth, 1);
}

TEST(ActionUpdaterTest, ABoundActionRunsOnlyWhenItsRuleStillAllowsIt) {
  QAction Pause("Пауза");
  Pause.setCheckable(true);
  bool Allowed = true;
  std::vector<bool> CheckedWhenRun;
  TActionUpdater Updater;
  Updater.Add([&] { Pause.setEnabled(Allowed); });
  Updater.Bind(&Pause, [&] { CheckedWhenRun.push_back(Pause.isChecked()); });
  Updater.UpdateNow();
  Pause.trigger();  // the check mark toggles first, then the handler runs
  EXPECT_EQ(CheckedWhenRun, std::vector<bool>{true});
  // The rule changes after the last idle cycle: the handler does not run and the check
  // mark stays as it was.
  Allowed = false;
  Pause.trigger();
  EXPECT_EQ(CheckedWhenRun, std::vector<bool>{true});
  EXPECT_TRUE(Pause.isChecked());
  EXPECT_FALSE(Pause.isEnabled());
}

}  // namespace
}  // namespace zv
