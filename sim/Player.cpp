#include "sim/Player.h"

#include <cstring>
#include <cxxabi.h>
#include <utility>

#include "base/Assert.h"
#include "base/Format.h"
#include "base/Utf8.h"
#include "base/ZuviranException.h"
#include "sim/FaultGuard.h"
#include "sim/LibraryFile.h"
#include "sim/PlayerFailure.h"

namespace zv {

namespace {

constexpr int kShownNameLength = 16;
constexpr int kCutNameLength = 13;

std::string BaseName(const std::string& FileName) {
#ifdef _WIN32
  const size_t Slash = FileName.find_last_of("/\\:");
#else
  const size_t Slash = FileName.find_last_of('/');
#endif
  std::string Base = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  const size_t Point = Base.find_last_of('.');
  if (Point != std::string::npos) Base.erase(Point);
  return Base;
}

}  // namespace

std::string MakeDisplayName(const std::string& FileName, const std::string& Name) {
  std::string Shown = Name;
  if (Utf8Length(Name) > kShownNameLength) {
    size_t End = 0;
    for (int Count = 0; Count < kCutNameLength; ++Count) End += Utf8CharacterAt(Name, End).size();
    Shown = Name.substr(0, End) + "...";
  }
  std::string Result = BaseName(FileName) + " " + Shown;
  // The display name goes into a line of the log file, which cannot hold a line break;
  // a name with one would make the finished game's log impossible to save.
  for (char& c : Result) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return Result;
}

TPlayer::TPlayer(std::string FileName, std::string Name)
    : FileName_(std::move(FileName)), Name_(std::move(Name)) {}

TPlayer::TPlayer(std::string FileName) : FileName_(std::move(FileName)) {}

TPlayer::~TPlayer() = default;

const TAntNote& TPlayer::GetNote(const TAntView&, bool, const TAntMemory&, const TAntAction&) {
  static const TAntNote kNone{};
  return kNone;
}

std::string TPlayer::DisplayName() const {
  return MakeDisplayName(FileName_, Name_);
}

TInProcessPlayer::TInProcessPlayer(const std::string& FileName) : TPlayer(FileName) {
  // Installing here, on the thread that picks the players, keeps the first guarded call
  // of a game as cheap as the others.
  TFaultGuard::Install();
  if (!Library_.Load(FileName)) {
    // The reason (missing file, missing dependency, another processor) is what the user
    // needs to fix the problem, so it follows the message on its own line.
    throw EZuviranException(PlayerLoadFailure(FileName, Library_.ErrorText()));
  }
  try {
    const auto NameProc = reinterpret_cast<TGetNameProc>(GetProc("GetName"));
    TFaultGuard::Call([&] {
      // The text is copied inside the guard: a bad pointer from the library faults here.
      const char* Text = NameProc();
      SetName(Text != nullptr ? std::string(Text) : std::string());
    });
    ActionProc = reinterpret_cast<TGetActionProc>(GetProc("GetAction"));
    NoteProc_ = reinterpret_cast<TGetNoteProc>(Library_.Symbol("GetNote"));
    SetHasNotes(NoteProc_ != nullptr);
    Range_ = TCodeRange::OfLibraryAt(reinterpret_cast<const void*>(ActionProc));
  } catch (const EZuviranException& Inner) {
    Library_.Unload();
    throw EZuviranException(Format(kLoadFailedMessage, FileName), Inner);
  } catch (...) {
    // The guard has already copied any message out of the library, so the error stays
    // valid after the library is gone.
    Library_.Unload();
    throw;
  }
}

TInProcessPlayer::~TInProcessPlayer() {
  // Unloading takes the loader's lock, which a fault in a system library may have left
  // held by a thread that is gone.
  if (TFaultGuard::ProcessUnsound()) Library_.Abandon();
}

TLibraryLoader::TProc TInProcessPlayer::GetProc(const std::string& Name) {
  ZV_ASSERT(Library_.IsLoaded());
  TLibraryLoader::TProc Proc = Library_.Symbol(Name);
  if (Proc == nullptr) throw EZuviranException(Format(kNoFunctionMessage, Name));
  return Proc;
}

void TInProcessPlayer::GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                                 TAntAction& Action) {
  ZV_ASSERT(ActionProc != nullptr);
  ZV_ASSERT(Memory != nullptr);
  TAntView Copy = View;
  Action.Action = ZV_PUT;
  Action.PutSmell = 0;
  Action.SmellValue = 0;
  const TGetActionProc Proc = ActionProc;
  const int32_t HasFoodArg = HasFood ? 1 : 0;
  TAntAction* Answer = &Action;
  if (NoteProc_ == nullptr) {
    TFaultGuard::Call([&] { Proc(&Copy, HasFoodArg, Memory, Answer); }, &Range_);
    return;
  }
  AskWithNote(View, Copy, HasFoodArg, Memory, Action);
}

namespace {

// What the move's call and its note's get, in one place for the guarded code to reach.
struct TMoveWithNote {
  TGetActionProc Move;
  TGetNoteProc Note;
  TAntView* View;  // the move's copy
  TAntMemory* Memory;
  TAntAction* Action;
  TAntNote* Record;
  int32_t HasFood;
  bool Answered;      // set once the move is answered: a failure from then on is the note's
  TAntView NoteView;  // the note's copy
};

void AskMoveWithNote(void* Context) {
  TMoveWithNote& Ask = *static_cast<TMoveWithNote*>(Context);
  Ask.Move(Ask.View, Ask.HasFood, Ask.Memory, Ask.Action);
  Ask.Answered = true;
  TAntMemory Memory = *Ask.Memory;
  TAntAction Action = *Ask.Action;
  Ask.Note(&Ask.NoteView, Ask.HasFood, &Memory, &Action, Ask.Record);
}

}  // namespace

ZV_CATCHES_FORCED_UNWIND
void TInProcessPlayer::AskWithNote(const TAntView& View, TAntView& Copy, int32_t HasFoodArg,
                                   TAntMemory* Memory, TAntAction& Action) {
  // The move's note is asked for in the same guarded call, as soon as the move is
  // answered, on copies: the view as the move's call got it, the memory as it left it.
  if (NoteFailure_) [[unlikely]]
    NoteFailure_ = nullptr;  // a note nobody took
  Note_ = TAntNote{};
  TMoveWithNote Ask{ActionProc, NoteProc_, &Copy, Memory, &Action, &Note_, HasFoodArg, false, View};
  try {
    TFaultGuard::Run(&AskMoveWithNote, &Ask, &Range_);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    if (!Ask.Answered) throw;
    NoteFailure_ = std::current_exception();
  }
}

const TAntNote& TInProcessPlayer::GetNote(const TAntView&, bool, const TAntMemory&,
                                          const TAntAction&) {
  ZV_ASSERT(NoteProc_ != nullptr);
  if (NoteFailure_) [[unlikely]]
    std::rethrow_exception(std::exchange(NoteFailure_, nullptr));
  return Note_;
}

}  // namespace zv
