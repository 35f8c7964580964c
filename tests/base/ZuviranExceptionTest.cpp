/*
 * Pins down the exact texts and the types of the program's basic errors. Format and the turn
 * counts come first, since messages are built from them; then come the joining of a cause to its
 * outer message, the assertions that name their module and line, and the checked arithmetic and
 * element access that throw where plain C++ would overflow or read out of bounds. The tests share
 * no state and can run in any order.
 */
#include "base/ZuviranException.h"

#include <gtest/gtest.h>

#include "base/Assert.h"
#include "base/Checked.h"
#include "base/Format.h"
#include "support/ExpectThrow.h"

namespace zv {
namespace {

// Placeholders are used up from left to right, %s takes a char as well as a string, and %% gives
// one percent sign. With no argument left the placeholder stays as text, so "lonely %d" comes back
// whole.
TEST(FormatTest, FillsPlaceholdersInOrder) {
  struct Case {
    std::string Got;
    const char* Expected;
  };
  const Case Cases[] = {
      {Format("Неизвестное действие %d", 10), "Неизвестное действие 10"},
      {Format("Некорректное направление (%d, %d)", 1, -1), "Некорректное направление (1, -1)"},
      {Format("Неизвестное направление %s", 'X'), "Неизвестное направление X"},
      {Format("строке %d <%s>.", 5, std::string("Foo 1")), "строке 5 <Foo 1>."},
      {Format("100%% %s", ""), "100% "},
      {Format("lonely %d"), "lonely %d"},
  };
  for (const Case& c : Cases) EXPECT_EQ(c.Got, c.Expected);
}

// Plain is the form for a bare count, After the genitive that follows a word like "после". The
// last digit chooses the form, except that 11, 12 and 111 take the plural: 21 gives "21 полный
// ход" but 111 gives "111 полных ходов". After has only two forms, so 2 and 5 agree there.
TEST(FormatTest, CompleteTurnsAgreeWithTheirCount) {
  const struct {
    int64_t Count;
    const char* Plain;
    const char* After;
  } Cases[] = {
      {0, "0 полных ходов", "0 полных ходов"},     {1, "1 полный ход", "1 полного хода"},
      {2, "2 полных хода", "2 полных ходов"},     {4, "4 полных хода", "4 полных ходов"},
      {5, "5 полных ходов", "5 полных ходов"},     {11, "11 полных ходов", "11 полных ходов"},
      {12, "12 полных ходов", "12 полных ходов"},  {21, "21 полный ход", "21 полного хода"},
      {104, "104 полных хода", "104 полных ходов"}, {111, "111 полных ходов", "111 полных ходов"},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(CompleteTurnsText(c.Count), c.Plain);
    EXPECT_EQ(AfterCompleteTurnsText(c.Count), c.After);
  }
}

TEST(ExceptionTest, WrappingJoinsMessagesWithCrLf) {
  const EZuviranException Inner("Не найдена функция GetAction.");
  // The outer text comes first and the cause after it, so a reader sees what failed before why.
  const EZuviranException Outer("Не удалось загрузить модуль игрока a.so.", Inner);
  EXPECT_STREQ(Outer.what(),
               "Не удалось загрузить модуль игрока a.so.\r\nНе найдена функция GetAction.");
  // Every kind is an Exception, and only EZuviranException is the system's own.
  EXPECT_NE(dynamic_cast<const Exception*>(&Outer), nullptr);
  const ERangeError Range;
  // Going through Exception first makes this a check of the real type at run time.
  EXPECT_EQ(dynamic_cast<const EZuviranException*>(static_cast<const Exception*>(&Range)), nullptr);
}

TEST(AssertTest, MessageNamesModuleAndLine) {
  // The assertion must stay on the very next line, or the expected number is wrong; the same holds
  // for Line2.
  const int Line = __LINE__ + 1;
  EXPECT_THROW_MESSAGE(ZV_ASSERT(1 + 1 == 3), EAssertionFailed,
                       Format("Assertion failure (ZuviranExceptionTest, line %d)", Line));
  const int Line2 = __LINE__ + 1;
  EXPECT_THROW_MESSAGE(ZV_ASSERT_MSG(false, "Попытка"), EAssertionFailed,
                       Format("Попытка (ZuviranExceptionTest, line %d)", Line2));
  EXPECT_NO_THROW(ZV_ASSERT(true));
}

TEST(CheckedTest, ArithmeticRaisesOverflowOutsideInt32) {
  EXPECT_EQ(CheckedAdd(INT32_MAX - 1, 1), INT32_MAX);
  EXPECT_THROW(CheckedAdd(INT32_MAX, 1), EIntOverflow);
  EXPECT_THROW(CheckedSub(INT32_MIN, 1), EIntOverflow);
  // The product is 2^32, which would wrap to 0 in 32 bits and look like a valid result.
  EXPECT_THROW(CheckedMul(65536, 65536), EIntOverflow);
  // 2147483648, one more than INT32_MAX.
  EXPECT_THROW(CheckedInt32(1LL << 31), EIntOverflow);
}

// Both ends are tried, the index equal to the size and -1. Fixed arrays and lists raise different
// types, so a handler can tell them apart.
TEST(CheckedTest, AccessRaisesRangeAndListErrors) {
  std::array<int, 3> Fixed{1, 2, 3};
  EXPECT_EQ(RangeAt(Fixed, 2), 3);
  EXPECT_THROW(RangeAt(Fixed, 3), ERangeError);
  EXPECT_THROW(RangeAt(Fixed, -1), ERangeError);
  std::vector<int> List{7};
  EXPECT_EQ(ListAt(List, 0), 7);
  EXPECT_THROW(ListAt(List, 1), EListError);
  EXPECT_THROW(ListAt(List, -1), EListError);
}

}  // namespace
}  // namespace zv
