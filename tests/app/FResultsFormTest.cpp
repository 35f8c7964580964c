// The results dialog: places shared by equal food, rows in the order of the standings,
// refilling, and the designed window.
#include "app/FResultsForm.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "sim/GameMap.h"
#include "sim/GameState.h"
#include "sim/Timer.h"

namespace zv {
namespace {

// Hills named after their food, standings built the way CalcScores builds them.
class ResultsFormTest : public ::testing::Test {
 protected:
  // Builds standings from the food of hills 0, 1, 2 and so on. Each call destroys the hills and
  // standings of the one before, so a returned reference holds only until the next call.
  TScores& Scores(const std::vector<int32_t>& Food) {
    Hills_.clear();
    Scores_ = std::make_unique<TScores>();
    for (size_t i = 0; i < Food.size(); ++i) {
      const int32_t Index = static_cast<int32_t>(i);
      // The hills are held by pointer, so the address given to Add stays the same when the vector
      // grows. The name carries the index, which lets a row be traced back to its input.
      Hills_.push_back(std::make_unique<TAntsHill>(Index, "Игрок " + std::to_string(i),
                                                   TPoint{0, 0}, &Timer_, 0));
      Scores_->Add(Hills_.back().get(), Food[i]);
    }
    return *Scores_;
  }

  QTreeWidget* List() { return Form.findChild<QTreeWidget*>("resultsListView"); }

  // Each row as its three texts.
  std::vector<std::vector<QString>> Rows() {
    // The fourth column, the failures, is left out; it has a test of its own.
    std::vector<std::vector<QString>> Result;
    for (int r = 0; r < List()->topLevelItemCount(); ++r) {
      const QTreeWidgetItem* Item = List()->topLevelItem(r);
      Result.push_back({Item->text(0), Item->text(1), Item->text(2)});
    }
    return Result;
  }

  TResultsForm Form;

 private:
  // Declared before the hills, which are given its address, so it is destroyed after them.
  TTimer Timer_;
  std::vector<std::unique_ptr<TAntsHill>> Hills_;
  std::unique_ptr<TScores> Scores_;
};

using TRows = std::vector<std::vector<QString>>;

TEST_F(ResultsFormTest, EqualFoodSharesThePlaceAndTheNextTakesItsRowNumber) {
  // Hills 1 and 3 share 12 and both take place 1, in the order of their indexes. Hill 0 stands in
  // the third row and takes place 3, not 2.
  Form.SetScores(Scores({7, 12, 0, 12}));
  EXPECT_EQ(Rows(), (TRows{{"Игрок 1", "12", "1"},
                           {"Игрок 3", "12", "1"},
                           {"Игрок 0", "7", "3"},
                           {"Игрок 2", "0", "4"}}));
}

TEST_F(ResultsFormTest, PlacesOverTable) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Food;
    std::vector<QString> Places;
  };
  const TCase Cases[] = {
      {"all zero", {0, 0, 0, 0}, {"1", "1", "1", "1"}},
      {"none", {}, {}},
      {"single", {5}, {"1"}},
      {"distinct", {1, 2, 3}, {"1", "2", "3"}},
      {"tie at the bottom", {9, 4, 4}, {"1", "2", "2"}},
      // A log may add more hills than a game has: only the first four take places.
      {"six hills", {1, 2, 3, 4, 9, 8}, {"1", "2", "3", "4"}},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    Form.SetScores(Scores(c.Food));
    std::vector<QString> Places;
    for (const auto& Row : Rows()) Places.push_back(Row[2]);
    EXPECT_EQ(Places, c.Places);
    // Said once, below the list, when the log holds more.
    const auto* More = Form.findChild<QLabel*>("moreHillsLabel");
    EXPECT_EQ(More && !More->isHidden(), c.Food.size() > 4);
    if (c.Food.size() > 4) {
      EXPECT_EQ(More->text().toStdString(),
                "В логе муравейников: 6, а в игре их не больше четырёх: показаны первые четыре.");
    }
  }
}

TEST_F(ResultsFormTest, SetScoresAgainReplacesTheRows) {
  Form.SetScores(Scores({3, 2, 1, 0}));
  TScores& Second = Scores({8});
  Form.SetScores(Second);
  EXPECT_EQ(Rows(), (TRows{{"Игрок 0", "8", "1"}}));
  // The dialog refers to the standings it was given and makes no copy, so the caller must keep
  // them alive.
  EXPECT_EQ(Form.Scores(), &Second);
}

// The failed calls belong to the hill's player, whatever its row in the standings.
TEST_F(ResultsFormTest, FailuresAreShownByHillInTheirOwnColumn) {
  TTimer Timer;
  TAntsHill Second(1, "Второй", TPoint{0, 0}, &Timer, 0);
  TAntsHill First(0, "Первый", TPoint{0, 0}, &Timer, 0);
  TAntsHill Third(2, "Третий", TPoint{0, 0}, &Timer, 0);
  TScores Standings;
  Standings.Add(&Second, 9);
  Standings.Add(&First, 4);
  Standings.Add(&Third, 0);
  TSeatFailures Failed;
  for (int32_t Turn = 1; Turn <= 17; ++Turn)
    Failed.Add({Turn, 1, 0, Turn <= 3 ? TFailureCause::Timeout : TFailureCause::Note, ""});
  // Calls refused once it is out are no failures of its own; the disqualification is told.
  Failed.Add({18, 1, 0, TFailureCause::Disqualified, ""});
  Failed.Add({19, 1, 0, TFailureCause::Disqualified, ""});
  Form.SetFailures({TSeatFailures{}, Failed});
  Form.SetScores(Standings);
  std::vector<std::vector<QString>> Shown;
  for (int r = 0; r < List()->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* Item = List()->topLevelItem(r);
    Shown.push_back({Item->text(0), Item->text(3)});
  }
  // A hill the failures do not reach (a log without its sidecar) shows nothing.
  EXPECT_EQ(Shown, (TRows{{"Второй", "17, дискв. в ходе 18"}, {"Первый", "0"}, {"Третий", ""}}));
}

TEST_F(ResultsFormTest, TheDesignedWindow) {
  EXPECT_EQ(Form.windowTitle(), "Зувиран: Результаты игры");
  EXPECT_EQ(Form.size(), QSize(353, 173));
  // Equal limits mean that the window cannot be resized.
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
  EXPECT_FALSE(Form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(Form.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_FALSE(Form.windowFlags() & Qt::WindowSystemMenuHint);

  ASSERT_NE(List(), nullptr);
  EXPECT_FALSE(List()->rootIsDecorated());
  EXPECT_FALSE(List()->header()->sectionsClickable());
  ASSERT_EQ(List()->columnCount(), 4);
  EXPECT_EQ(List()->headerItem()->text(0), "Игрок");
  EXPECT_EQ(List()->headerItem()->text(1), "Еды в муравейнике");
  EXPECT_EQ(List()->headerItem()->text(2), "Место");
  EXPECT_EQ(List()->headerItem()->text(3), "Сбои");

  auto* Ok = Form.findChild<QPushButton*>("okButton");
  ASSERT_NE(Ok, nullptr);
  EXPECT_EQ(Ok->text(), "ОК");
  EXPECT_TRUE(Ok->isDefault());
  Form.show();
  // Every column fits inside the fixed window.
  int Width = 0;
  // The widths are summed after show, when the layout has settled, and one pixel of tolerance is
  // allowed against the visible area.
  for (int c = 0; c < 4; ++c) Width += List()->header()->sectionSize(c);
  EXPECT_LE(Width, List()->viewport()->width() + 1);
  for (int c = 0; c < 4; ++c) EXPECT_GT(List()->header()->sectionSize(c), 30) << c;
  // OK has to both accept the dialog and hide it.
  Ok->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_FALSE(Form.isVisible());
}

}  // namespace
}  // namespace zv
