// A player: one player library loaded from a file, its name, and the call that asks it
// what an ant does. The records passed across are those of ZuviranPlayer.h.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "ZuviranPlayer.h"
#include "base/Utf8.h"
#include "sim/CallFailure.h"
#include "sim/FaultGuard.h"
#include "sim/LibraryLoader.h"

namespace zv {

// The name under which a player's hill is shown and logged: the file's base name (no
// folders, no extension from the last point on), a blank, and Name; a Name of 17 or more
// characters is cut to its first 13 characters and "...". Characters are Unicode
// characters of the UTF-8 text; a cut never splits one, and a byte that is not valid
// UTF-8 counts as one character. Line breaks (CR, LF) become blanks, since the name is
// written into a line of the log file.
std::string MakeDisplayName(const std::string& FileName, const std::string& Name);

// The second line of a load's message for a missing function (its name in place of %s):
// the same words for a library's export and a Python player's function.
inline constexpr const char* kNoFunctionMessage = "Не найдена функция %s.";
// The first line of every failed load's message, the player's file in place of %s.
inline constexpr const char* kLoadFailedMessage = "Не удалось загрузить модуль игрока %s.";

// What a player has used so far in this game.
struct TPlayerUsage {
  int64_t CpuMs = 0;   // CPU time spent in its calls
  int64_t PeakKb = 0;  // peak resident memory of its process (0 where not measured)
};

// One player library as the engine sees it: its name and the call that asks it what an
// ant does. Whether the library runs inside this process (TInProcessPlayer) or in a
// host process of its own, the engine, the log and the window see only this interface.
class TPlayer {
 public:
  virtual ~TPlayer();
  TPlayer(const TPlayer&) = delete;
  TPlayer& operator=(const TPlayer&) = delete;

  // The text GetName returned, copied at load time.
  const std::string& Name() const { return Name_; }
  // The file name exactly as it was given.
  const std::string& FileName() const { return FileName_; }
  // MakeDisplayName(FileName(), Name()).
  std::string DisplayName() const;

  // Asks the library what the ant does: the library sees its own copy of View (its
  // changes go nowhere), Action preset to ZV_PUT with no smell, HasFood as 0 or 1 and
  // the ant's 32 bytes of Memory (which must point at the ant's own memory). Raises
  // ECallFailed when the call fails (Action then holds whatever the library had
  // written, or the preset), ECallAbandoned after Interrupt.
  virtual void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                         TAntAction& Action) = 0;

  // Whether the library exports GetNote. Players without it are never asked for notes.
  bool HasNotes() const { return HasNotes_; }
  // The note on the move that GetAction has just answered, for the same ant, with what
  // that call saw and answered (View, HasFood, Memory as the call left it, Action): the
  // library's record unchecked, all zero where the library wrote nothing, valid until
  // the next call on this player. Call it only right after a GetAction that returned,
  // and only when HasNotes(). Raises ECallFailed when the note's call failed (whatever
  // its cause, the ant keeps its move), ECallFatal and ECallAbandoned as GetAction does.
  // The library sees copies only, so nothing of the game changes.
  virtual const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                                  const TAntAction& Action);

  // Whether the player plays a hill's turn in batches (a player in another process):
  // the engine then hands over the turn's active ants at once (TurnAnt, TurnOther,
  // HandOverTurn) and takes their answers in order (TakeAnswer), instead of GetAction.
  virtual bool PlaysTurns() const { return false; }
  // Adds an active ant to the batch being written, in birth order: its food, its memory
  // (the ant's own, which the answer updates) and its cell relative to the batch's first
  // ant. Returns where the engine builds the ant's view at once, which stays as built until
  // the next batch's first TurnAnt; nullptr when the batch is full (the ant then waits for
  // a later batch).
  virtual TAntView* TurnAnt(bool HasFood, TAntMemory* Memory, int32_t Dx, int32_t Dy) {
    (void)HasFood, (void)Memory, (void)Dx, (void)Dy;
    return nullptr;
  }
  // Adds the cell of one of the hill's other ants (those not in the batch), relative to
  // the batch's first ant; false when there is no room (then hand over one ant only).
  virtual bool TurnOther(int32_t Dx, int32_t Dy) {
    (void)Dx, (void)Dy;
    return false;
  }
  // Hands the batch over; TurnStart for the first batch of a hill's turn.
  virtual void HandOverTurn(bool TurnStart) { (void)TurnStart; }
  // What carries the player's batches: the engine hands over at most one batch at a time
  // through it (the seats of one library share its host).
  virtual const void* TurnChannel() const { return this; }
  // The answer for the next ant of the batch, whose view at its step is View: true with
  // Action and the ant's memory set, as GetAction would; false when the player stopped
  // before this ant, or the batch ended (the engine hands over a new batch from it).
  // Raises what GetAction raises.
  virtual bool TakeAnswer(const TAntView& View, TAntAction& Action) {
    (void)View, (void)Action;
    return false;
  }

  // Safe to call from any thread: the call in progress, if any, and every later call
  // end at once with ECallAbandoned. Used by a stop that must not wait for a player.
  virtual void Interrupt() {}

  virtual TPlayerUsage Usage() const { return {}; }

 protected:
  TPlayer(std::string FileName, std::string Name);
  // For a subclass that learns the name only while loading.
  explicit TPlayer(std::string FileName);
  void SetName(std::string Name) { Name_ = std::move(Name); }
  void SetHasNotes(bool Value) { HasNotes_ = Value; }

 private:
  std::string FileName_;
  std::string Name_;
  bool HasNotes_ = false;
};

// A player library loaded into this process, its calls made under TFaultGuard. Loaded
// from construction to destruction. Several players may load the same file; they then
// share one loaded copy of it.
class TInProcessPlayer : public TPlayer {
 public:
  // Loads FileName, calls its GetName once and looks up GetAction and, optionally,
  // GetNote.
  // Raises EZuviranException "Не удалось загрузить модуль игрока %s." (FileName) when the
  // library cannot be loaded, followed by CR LF and the system loader's reason; and, when
  // an export is missing, that first line followed by CR LF and "Не найдена функция %s."
  // (GetName or GetAction). An error inside GetName (a fault or an exception, turned
  // into Exception as by TFaultGuard) passes unchanged. On every failure the library is
  // unloaded before the error leaves.
  explicit TInProcessPlayer(const std::string& FileName);
  // Unloads the library; leaves it loaded once TFaultGuard::ProcessUnsound().
  ~TInProcessPlayer() override;

  // The export Name of the loaded library. Raises EZuviranException
  // "Не найдена функция %s." (Name) when there is none.
  TLibraryLoader::TProc GetProc(const std::string& Name);

  // A fault or an exception inside the library raises ECallFailed; a fault outside it
  // during the call (inside a system library) raises ECallFatal; a forced unwind
  // (pthread_exit) passes through.
  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                 TAntAction& Action) override;
  // The library's note on that move: a library with GetNote is asked for it inside
  // GetAction's guarded call, as soon as the move is answered (one guard for both, the
  // note seeing copies of the view, the memory as the move left it and the action);
  // this hands over its record, or raises what ended the note's call, as GetAction
  // would have.
  const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                          const TAntAction& Action) override;

 private:
  // GetAction of a library with GetNote; Copy is the move's copy of View.
  void AskWithNote(const TAntView& View, TAntView& Copy, int32_t HasFoodArg, TAntMemory* Memory,
                   TAntAction& Action);
  TLibraryLoader Library_;
  TGetActionProc ActionProc = nullptr;
  TGetNoteProc NoteProc_ = nullptr;  // none: the library gives no notes
  TAntNote Note_{};                  // the note on the last move
  std::exception_ptr NoteFailure_;   // or what ended its call
  TCodeRange Range_;                 // where the library lies, to tell its faults from others
};

}  // namespace zv
