// The timed replay: whole turns only, listeners in order, re-entry and failing listeners.
#include "view/LogReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Format.h"
#include "base/ZuviranException.h"

namespace zv {
namespace {

// Writes each call as a word into a shared journal, prefixed with the listener's name.
class TJournal : public IGameListener {
 public:
  TJournal(std::string Name, std::vector<std::string>* Out) : Name_(std::move(Name)), Out_(Out) {}

  void InitMap(int32_t Size) override { Note(Format("InitMap %d", Size)); }
  void AddHill(const TPoint& P, const std::string& Name) override {
    Note(Format("AddHill %d %d %s", P.X, P.Y, Name));
  }
  void AddFood(const TPoint& P, int32_t Amount) override {
    Note(Format("AddFood %d %d %d", P.X, P.Y, Amount));
  }
  void AddAnt(int32_t Hill) override { Note(Format("AddAnt %d", Hill)); }
  void Move(int32_t Ant, int32_t Dx, int32_t Dy) override {
    Note(Format("M %d %d %d", Ant, Dx, Dy));
  }
  void Bite(int32_t Ant, int32_t Dx, int32_t Dy) override {
    Note(Format("B %d %d %d", Ant, Dx, Dy));
  }
  void Get(int32_t Ant) override { Note(Format("G %d", Ant)); }
  void Put(int32_t Ant) override { Note(Format("P %d", Ant)); }
  void Smell(int32_t Ant, int32_t Value) override { Note(Format("S %d %d", Ant, Value)); }
  void EndTurn() override { Note("EndTurn"); }
  void EndGame() override { Note("EndGame"); }

  std::string RaiseOn;           // a call that raises once it is noted
  std::function<void()> During;  // run inside every call

 private:
  void Note(const std::string& What) {
    Out_->push_back(Name_ + What);
    if (During) During();
    if (What == RaiseOn) throw std::runtime_error("listener failed on " + What);
  }
  std::string Name_;
  std::vector<std::string>* Out_;
};

void Append(TLog& Log, const std::vector<const char*>& Lines) {
  for (const char* Line : Lines) Log.Add(TGameEvent::FromText(Line));
}

std::vector<std::string> Take(std::vector<std::string>& Journal) {
  std::vector<std::string> Result;
  Result.swap(Journal);
  return Result;
}

using TLines = std::vector<std::string>;

class LogReaderTest : public ::testing::Test {
 protected:
  LogReaderTest() : Reader(Log), A("", &Journal) { Reader.AddListener(&A); }

  TLog Log;
  TLogReader Reader;
  std::vector<std::string> Journal;
  TJournal A;
};

TEST_F(LogReaderTest, AGrowingLogIsAppliedInWholeTurnsOnly) {
  Append(Log, {"InitMap 5", "AddFood 1 1 3", "AddHill 0 0 \"a\""});
  Reader.Step();
  Reader.Step();
  EXPECT_TRUE(Take(Journal).empty());
  Append(Log, {"EndTurn", "AddAnt 0 0 0", "M 0 R"});
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"InitMap 5", "AddFood 1 1 3", "AddHill 0 0 a", "EndTurn"}));
  Reader.Step();
  EXPECT_TRUE(Take(Journal).empty());
  EXPECT_EQ(Reader.ApplyPosition(), 4);
  EXPECT_EQ(Reader.ScanPosition(), 6);  // the scan goes on from where it stopped
  Append(Log, {"G 0", "EndTurn", "EndGame"});
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"AddAnt 0", "M 0 1 0", "G 0", "EndTurn"}));
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"EndGame"}));
  Reader.Step();
  Reader.Step();
  EXPECT_TRUE(Take(Journal).empty());
  EXPECT_EQ(Reader.ApplyPosition(), Log.EventCount());
  EXPECT_EQ(Reader.ScanPosition(), Log.EventCount());
}

TEST_F(LogReaderTest, AnEmptyLogGivesNothing) {
  Reader.Step();
  EXPECT_TRUE(Journal.empty());
  EXPECT_EQ(Reader.ScanPosition(), 0);
}

TEST_F(LogReaderTest, ListenersAreCalledInRegistrationOrderOncePerEvent) {
  TJournal B("b:", &Journal);
  Reader.AddListener(&B);
  Reader.AddListener(&A);
  Reader.AddListener(&B);
  Append(Log, {"InitMap 3", "EndTurn"});
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"InitMap 3", "b:InitMap 3", "EndTurn", "b:EndTurn"}));
}

TEST_F(LogReaderTest, StartRewindsToTheFirstEvent) {
  Append(Log, {"InitMap 3", "EndTurn", "S 0 1", "EndTurn"});
  Reader.Step();
  Reader.Step();
  Take(Journal);
  Reader.Start();
  Reader.Pause();
  EXPECT_EQ(Reader.ScanPosition(), 0);
  EXPECT_EQ(Reader.ApplyPosition(), 0);
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"InitMap 3", "EndTurn"}));
}

TEST_F(LogReaderTest, AStepFromInsideAListenerReturnsAtOnce) {
  Append(Log, {"InitMap 3", "EndTurn", "S 0 1", "EndTurn"});
  int Nested = 0;
  A.During = [&] {
    ++Nested;
    Reader.Step();
  };
  Reader.Step();
  EXPECT_EQ(Nested, 2);
  EXPECT_EQ(Take(Journal), (TLines{"InitMap 3", "EndTurn"}));
  A.During = nullptr;
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"S 0 1", "EndTurn"}));
}

TEST_F(LogReaderTest, AFailingListenerEndsTheStepAndTheNextStepAppliesTheRest) {
  struct Case {
    const char* RaiseOn;
    TLines First, Second;
  };
  const Case Cases[] = {
      {"M 0 1 0", {"M 0 1 0"}, {"G 0", "b:G 0", "EndTurn", "b:EndTurn"}},
      {"EndTurn", {"M 0 1 0", "b:M 0 1 0", "G 0", "b:G 0", "EndTurn"}, {}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.RaiseOn);
    TLog L;
    Append(L, {"InitMap 3", "EndTurn", "M 0 R", "G 0", "EndTurn", "S 0 5", "EndTurn"});
    TLogReader R(L);
    std::vector<std::string> J;
    TJournal First("", &J), Second("b:", &J);
    R.AddListener(&First);
    R.AddListener(&Second);
    R.Step();
    J.clear();
    First.RaiseOn = c.RaiseOn;
    EXPECT_THROW(R.Step(), std::runtime_error);
    EXPECT_EQ(Take(J), c.First);
    EXPECT_EQ(R.ScanPosition(), 4);  // on the turn's end
    First.RaiseOn.clear();
    R.Step();
    EXPECT_EQ(Take(J), c.Second);
    EXPECT_EQ(R.ScanPosition(), 5);
    R.Step();  // the reader is not stuck: the following turn comes next
    EXPECT_EQ(Take(J), (TLines{"S 0 5", "b:S 0 5", "EndTurn", "b:EndTurn"}));
  }
}

TEST_F(LogReaderTest, ANegativeIntervalIsRefused) {
  EXPECT_EQ(Reader.Interval(), 100);
  EXPECT_THROW(Reader.SetInterval(-1), ERangeError);
  EXPECT_EQ(Reader.Interval(), 100);
  Reader.SetInterval(0);
  EXPECT_EQ(Reader.Interval(), 0);
  EXPECT_FALSE(Reader.IsRunning());
}

// Runs the event loop until Done or a generous limit.
void RunUntil(const std::function<bool()>& Done) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < 10000) QCoreApplication::processEvents();
}

TEST_F(LogReaderTest, TicksStepAndAnErrorOfATickGoesToTheHook) {
  Append(Log, {"InitMap 3", "EndTurn", "S 0 1", "EndTurn", "EndGame"});
  std::vector<std::string> Errors;
  Reader.SetOnError([&](const std::exception& e) { Errors.push_back(e.what()); });
  A.RaiseOn = "S 0 1";
  Reader.SetInterval(0);
  Reader.Start();
  EXPECT_TRUE(Reader.IsRunning());
  RunUntil([&] { return Journal.size() >= 5; });
  Reader.Pause();
  EXPECT_EQ(Journal, (TLines{"InitMap 3", "EndTurn", "S 0 1", "EndTurn", "EndGame"}));
  EXPECT_EQ(Errors, (TLines{"listener failed on S 0 1"}));
}

TEST_F(LogReaderTest, ATickAppliesUpToItsTurnsAndTheHooksFrameEachTick) {
  // Five turns, the last one still being written.
  Append(Log, {"InitMap 3", "EndTurn", "EndTurn", "EndTurn", "EndTurn", "S 0 1"});
  std::vector<std::string> Frames;
  Reader.SetTickHooks([&] { Frames.push_back("before " + std::to_string(Journal.size())); },
                      [&](int32_t Turns) {
                        Frames.push_back(Format("after %d turns", Turns));
                        Reader.Pause();  // one tick at a time
                      });
  EXPECT_EQ(Reader.TurnsPerTick(), 1);
  Reader.SetTurnsPerTick(0);
  EXPECT_EQ(Reader.TurnsPerTick(), 1);  // at least one
  Reader.SetTurnsPerTick(3);
  Reader.SetInterval(0);
  Reader.Start();
  RunUntil([&] { return Frames.size() >= 2; });
  EXPECT_EQ(Frames, (TLines{"before 0", "after 3 turns"}));
  EXPECT_EQ(Journal, (TLines{"InitMap 3", "EndTurn", "EndTurn", "EndTurn"}));
  // The next tick stops at the turn that is not complete.
  Take(Journal);
  Frames.clear();
  Reader.Resume();
  RunUntil([&] { return Frames.size() >= 2; });
  EXPECT_EQ(Frames, (TLines{"before 0", "after 1 turns"}));
  EXPECT_EQ(Journal, (TLines{"EndTurn"}));
  // A failing listener ends the tick; the frame still closes.
  Take(Journal);
  Frames.clear();
  Append(Log, {"EndTurn"});
  A.RaiseOn = "S 0 1";
  Reader.SetOnError([](const std::exception&) {});
  Reader.Resume();
  RunUntil([&] { return Frames.size() >= 2; });
  EXPECT_EQ(Frames, (TLines{"before 0", "after 0 turns"}));
}

TEST_F(LogReaderTest, ASetPositionGoesOnFromThereAfterASeek) {
  Append(Log, {"InitMap 3", "EndTurn", "S 0 1", "EndTurn", "S 0 2", "EndTurn"});
  Reader.SetPosition(4);  // just behind the second end of turn
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"S 0 2", "EndTurn"}));
  EXPECT_EQ(Reader.ApplyPosition(), 6);
  Reader.SetPosition(0);
  Reader.Step();
  EXPECT_EQ(Take(Journal), (TLines{"InitMap 3", "EndTurn"}));
}

// Counts the timer events that reach QTimer objects, the reader's ticks among them.
class TTickCounter : public QObject {
 public:
  int Ticks = 0;

 protected:
  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    if (Event->type() == QEvent::Timer && qobject_cast<QTimer*>(Receiver)) ++Ticks;
    return false;
  }
};

TEST_F(LogReaderTest, TicksArrivingWhileAListenerRunsANestedLoopApplyNothing) {
  // As the results dialog does at the end of a game: the listener runs the event loop
  // while the replay's timer keeps ticking. Qt holds back a timer's ticks while its own
  // tick is being handled, but not those of a timer started again meanwhile (Resume, or
  // a new interval), which is what the listener does here.
  Append(Log, {"InitMap 3", "EndTurn", "S 0 1", "EndTurn"});
  TTickCounter Counter;
  QCoreApplication::instance()->installEventFilter(&Counter);
  int TicksInside = 0;
  TLines InsideJournal;
  A.During = [&] {
    if (Journal.back() != "InitMap 3") return;
    const int Before = Counter.Ticks;
    Reader.Resume();
    RunUntil([&] { return Counter.Ticks >= Before + 3; });
    TicksInside = Counter.Ticks - Before;
    InsideJournal = Journal;
  };
  Reader.SetInterval(0);
  Reader.Start();
  RunUntil([&] { return Journal.size() >= 4; });
  Reader.Pause();
  QCoreApplication::instance()->removeEventFilter(&Counter);
  EXPECT_GE(TicksInside, 3);
  EXPECT_EQ(InsideJournal, (TLines{"InitMap 3"}));
  EXPECT_EQ(Journal, (TLines{"InitMap 3", "EndTurn", "S 0 1", "EndTurn"}));
}

// Counts the events applied to it and notes whether the last one ended a turn.
class TTurnCounter : public IGameListener {
 public:
  void InitMap(int32_t) override { Note(false); }
  void AddHill(const TPoint&, const std::string&) override { Note(false); }
  void AddFood(const TPoint&, int32_t) override { Note(false); }
  void AddAnt(int32_t) override { Note(false); }
  void Move(int32_t, int32_t, int32_t) override { Note(false); }
  void Bite(int32_t, int32_t, int32_t) override { Note(false); }
  void Get(int32_t) override { Note(false); }
  void Put(int32_t) override { Note(false); }
  void Smell(int32_t, int32_t) override { Note(false); }
  void EndTurn() override { Note(true); }
  void EndGame() override { Note(true); }

  int64_t Events = 0;
  bool LastWasEnd = false;

 private:
  void Note(bool End) {
    ++Events;
    LastWasEnd = End;
  }
};

TEST(LogReaderConcurrency, ATurnThatIsStillBeingWrittenIsNeverApplied) {
  // The game thread appends turns of several events while the UI thread steps: whenever
  // a step applies anything, the last event it applied ends a turn. A reader that looks
  // at the growing count twice per scan breaks this in most runs of this test, though
  // not in every one: the moment it needs is short.
  constexpr int kTurns = 100000, kMoves = 3;
  TLog Log;
  TLogReader Reader(Log);
  TTurnCounter Counter;
  Reader.AddListener(&Counter);
  Log.Add(TGameEvent::FromText("InitMap 5"));
  std::atomic<bool> Written = false;
  std::thread Writer([&] {
    for (int t = 0; t < kTurns; ++t) {
      for (int m = 0; m < kMoves; ++m) Log.Add(TGameEvent::FromText("M 0 R"));
      Log.Add(TGameEvent::FromText(t + 1 < kTurns ? "EndTurn" : "EndGame"));
    }
    Written = true;
  });
  int64_t Broken = 0;
  for (;;) {
    const bool WasWritten = Written;
    const int64_t Before = Counter.Events;
    Reader.Step();
    if (Counter.Events != Before && !Counter.LastWasEnd) ++Broken;
    if (WasWritten && Counter.Events == Before) break;
  }
  Writer.join();
  EXPECT_EQ(Broken, 0) << "steps that ended inside a turn";
  EXPECT_EQ(Counter.Events, Log.EventCount());
  EXPECT_EQ(Reader.ApplyPosition(), Log.EventCount());
}
}  // namespace
}  // namespace zv
