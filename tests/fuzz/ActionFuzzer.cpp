// Fuzz target for the player's answers: a game whose players answer with the fuzzer's
// bytes, eight per call as the action record. Whatever a player writes is handled as the
// rules say: codes 0 to 9 act (a move, a bite, a pick-up, a put, each logged for the ant
// that asked), preceded by the smell when PutSmell is not 0, with SmellValue as written;
// any other code stops the game with "Неизвестное действие %d" after that smell; a failed
// call costs the ant a put. The log that results saves and loads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/CallFailure.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"

namespace {

void Check(bool Condition, const char* What) {
  if (!Condition) {
    std::fprintf(stderr, "finding: %s\n", What);
    std::abort();
  }
}

struct TAnswer {
  TAntAction Action;
  bool Fails;
  int32_t EventsBefore;
};

// Answers each call with the next eight bytes of the input; a Reserved[0] of 0xEE makes
// the call fail instead. When the input runs out it writes nothing (the preset put).
class TBytesPlayer final : public zv::TPlayer {
 public:
  TBytesPlayer(const uint8_t*& Data, size_t& Size, const zv::TLog& Log,
               std::vector<TAnswer>& Answers)
      : TPlayer("bytes.so", "bytes"), Data_(Data), Size_(Size), Log_(Log), Answers_(Answers) {}

  void GetAction(const TAntView&, bool, TAntMemory*, TAntAction& Action) override {
    TAnswer Answer{Action, false, Log_.EventCount()};
    if (Size_ >= sizeof(TAntAction)) {
      std::memcpy(&Action, Data_, sizeof(TAntAction));
      Data_ += sizeof(TAntAction);
      Size_ -= sizeof(TAntAction);
      Answer.Action = Action;
      Answer.Fails = Action.Reserved[0] == 0xEE;
    }
    Answers_.push_back(Answer);
    if (Answer.Fails) throw zv::ECallFailed(zv::TFailureCause::Exception, "fuzz");
  }

 private:
  const uint8_t*& Data_;
  size_t& Size_;
  const zv::TLog& Log_;
  std::vector<TAnswer>& Answers_;
};

zv::TEventKind KindOf(uint8_t Code) {
  if (Code <= 3) return zv::TEventKind::Move;
  if (Code <= 7) return zv::TEventKind::Bite;
  return Code == 8 ? zv::TEventKind::Get : zv::TEventKind::Put;
}

// The events logged for one call, from First up to Last (exclusive): the smell and the
// action of one ant, births and ends of turn after them.
void CheckCall(const zv::TLog& Log, const TAnswer& Answer, int32_t First, int32_t Last,
               bool Stopped) {
  int32_t i = First;
  int32_t Ant = -1;
  const auto Next = [&]() -> const zv::TGameEvent* {
    return i < Last ? Log.GetEvent(i++) : nullptr;
  };
  if (Answer.Fails) {
    const zv::TGameEvent* Put = Next();
    Check(Put && Put->Kind() == zv::TEventKind::Put, "a failed call is not punished with a put");
  } else {
    if (Answer.Action.PutSmell != 0) {
      const zv::TGameEvent* Smell = Next();
      Check(Smell && Smell->Kind() == zv::TEventKind::Smell, "PutSmell set but no smell logged");
      const auto* s = static_cast<const zv::TSmellEvent*>(Smell);
      Check(s->SmellValue() == Answer.Action.SmellValue, "the smell's value is not SmellValue");
      Ant = s->AntIndex();
    }
    if (Answer.Action.Action > 9) {
      Check(Stopped, "an unknown action code did not stop the game");
      Check(i == Last, "events logged after an unknown action");
      return;
    }
    const zv::TGameEvent* Act = Next();
    Check(Act && Act->Kind() == KindOf(Answer.Action.Action),
          "the action logged is not the code's");
    const int32_t Actor = static_cast<const zv::TAntEvent*>(Act)->AntIndex();
    Check(Ant < 0 || Ant == Actor, "the smell and the action name different ants");
  }
  for (const zv::TGameEvent* Rest = Next(); Rest; Rest = Next()) {
    const zv::TEventKind k = Rest->Kind();
    Check(
        k == zv::TEventKind::AddAnt || k == zv::TEventKind::EndTurn || k == zv::TEventKind::EndGame,
        "an action event nobody asked for");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const int32_t MapSize = 5 + 2 * (Data[0] % 4);
  const int32_t Players = 1 + Data[1] % 4;
  const int32_t Ants = 1 + Data[2] % 4;
  Data += 3;
  Size -= 3;
  zv::TLog Log;
  std::vector<TAnswer> Answers;
  zv::TFractalFoodInitializer Food(MapSize);
  zv::TGame Game(&Log);
  Game.SetOptions(zv::TGameOptions(MapSize, Ants, 30, &Food));
  for (int32_t p = 0; p < Players; ++p)
    Game.AddPlayer(std::make_unique<TBytesPlayer>(Data, Size, Log, Answers));
  bool Stopped = false;
  std::string Message;
  Game.Start();
  const int32_t SetUp = Log.EventCount();
  try {
    while (!Game.IsOver()) Game.DoTurn();
  } catch (const zv::Exception& Error) {
    Stopped = true;
    Message = Error.Message();
  }
  Check(SetUp > 0, "no set-up events");
  for (size_t k = 0; k < Answers.size(); ++k) {
    const bool LastCall = k + 1 == Answers.size();
    const int32_t End = LastCall ? Log.EventCount() : Answers[k + 1].EventsBefore;
    CheckCall(Log, Answers[k], Answers[k].EventsBefore, End, Stopped && LastCall);
    if (!LastCall)
      Check(Answers[k].Fails || Answers[k].Action.Action <= 9,
            "the game went on after an unknown action");
  }
  if (Stopped) {
    Check(!Answers.empty(), "the game stopped without an answer");
    const TAntAction& Last = Answers.back().Action;
    Check(!Answers.back().Fails && Last.Action > 9, "the game stopped on a known action");
    Check(Message.find(zv::Format("Неизвестное действие %d", Last.Action)) != std::string::npos,
          "the stop names another code");
  } else {
    Check(Log.TurnCount() == 31, "a game of 30 turns did not end with its end-of-game event");
  }
  const std::string Text = Log.SaveToText();
  zv::TLog Loaded;
  Loaded.LoadFromText(Text);
  Check(Loaded.SaveToText() == Text, "the game's log does not load back to the same text");
  return 0;
}
