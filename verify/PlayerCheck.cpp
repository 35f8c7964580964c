/*
 * Vets a player file step by step. CheckLoading reads the file, looks for its exports and loads it
 * in a host, going no further once a step fails; LoadingProblem returns that failure as text,
 * while CheckPlayer goes on to games against the walker through PlaySeat and compares the logs of
 * two games in the first seat. Results gather in a TFileCheck, where a check not reached keeps Ran
 * false. A player's failures become notes, but EStartFailed passes through to the caller.
 */
#include "verify/PlayerCheck.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "host/HostPool.h"
#include "log/Log.h"
#include "sim/CallFailure.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "sim/LibraryFile.h"
#include "sim/Player.h"
#include "sim/PlayerFailure.h"
#include "verify/LogDiff.h"
#include "verify/Rerun.h"

namespace zv {

namespace {

// The symbol table is read in this program's own ELF class, which LibraryHeaderProblem
// has checked the file to have.
using TElfHeader = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
using TSectionHeader = std::conditional_t<sizeof(void*) == 8, Elf64_Shdr, Elf32_Shdr>;
using TSymbol = std::conditional_t<sizeof(void*) == 8, Elf64_Sym, Elf32_Sym>;

// The whole file, or an empty text with Note set.
std::string ReadWhole(const std::string& File, std::string& Note) {
  // Callers must look at Note, not at the text: a failed read returns a buffer of full size along
  // with a Note, and an empty file gives an empty text without one.
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    Note = "файл не открывается";
    return {};
  }
  In.seekg(0, std::ios::end);
  // tellg gives -1 on failure, hence the test for a negative size before the buffer is allocated.
  const auto Size = static_cast<std::streamoff>(In.tellg());
  if (Size < 0 || Size > (std::streamoff{256} << 20)) {
    Note = "файл не читается или больше 256 МиБ";
    return {};
  }
  std::string Bytes(static_cast<size_t>(Size), '\0');
  In.seekg(0);
  In.read(Bytes.data(), Size);
  if (!In) Note = "файл не читается";
  return Bytes;
}

// Copies a T out of Bytes, or returns false when it does not fit. The room left is found by
// subtraction, once Offset is known to lie within the text, because Offset + sizeof(T) could wrap
// for an offset read from the file. With 100 bytes and Offset 96, 4 bytes are left and a larger T
// is refused. memcpy works at an unaligned address too.
template <typename T>
bool ReadAt(const std::string& Bytes, uint64_t Offset, T& Out) {
  if (Offset > Bytes.size() || Bytes.size() - Offset < sizeof(T)) return false;
  std::memcpy(&Out, Bytes.data() + Offset, sizeof(T));
  return true;
}

TCheckResult Pass() {
  TCheckResult r;
  r.Ran = r.Passed = true;
  return r;
}

TCheckResult Fail(std::string Note) {
  TCheckResult r;
  r.Ran = true;
  r.Note = std::move(Note);
  return r;
}

// One game of File in Seat with walker in the other seats. Note is set when it fails.
std::unique_ptr<TLog> PlaySeat(const std::string& File, int32_t Seat,
                               const TCheckSettings& Settings, std::string& Note) {
  // The game writes through a plain pointer while this function keeps ownership; after a caught
  // error the log is still returned as far as it got.
  auto Log = std::make_unique<TLog>();
  TFractalFoodInitializer Food(Settings.Size);
  // The game keeps its failure record as play keeps it: every cause, a lost note too.
  TGameMeta Meta;
  TGame Game(Log.get(), &Meta);
  Game.SetOptions(TGameOptions(Settings.Size, Settings.Ants, Settings.Turns, &Food));
  THostPool Pool(Settings.Options);
  try {
    for (int32_t i = 0; i < 4; ++i)
      Game.AddPlayer(Pool.Load(i == Seat ? File : Settings.Walker, i));
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
  } catch (const EStartFailed&) {
    throw;  // the machine's failure, which no check can tell about the player
  } catch (const std::exception& e) {
    Note = Format("место %d: игра остановлена ошибкой: %s", Seat + 1, ErrorText(e));
  }
  const std::vector<TSeatFailures> Seats = Meta.Seats();
  // Failures in the walker's seats are not held against File, and a note left by an exception is
  // not overwritten.
  if (Note.empty() && static_cast<size_t>(Seat) < Seats.size() &&
      Seats[static_cast<size_t>(Seat)].First) {
    const TSeatFailures& Failures = Seats[static_cast<size_t>(Seat)];
    const TFaultRecord& f = *Failures.First;
    const std::string Name = Game.State() ? Game.State()->GetHill(f.Hill).Name() : std::string();
    Note = Format("место %d: сбоев вызова %s, первый: %s", Seat + 1, Failures.Cell(),
                  PlayerFailureText(f.Hill, Name, f.Turn, f.Ant, FailureReason(f.Cause, f.Detail)));
  }
  // Done while Pool still stands: declared after Game, it is destroyed before it.
  Game.FreePlayers();
  return Log;
}

}  // namespace

const char* CheckTitle(TCheck Check) {
  // The order must follow TCheck, whose value is the index.
  static const char* const kTitles[kCheckCount] = {"Библиотека", "Функции", "Загрузка", "Партии",
                                                   "Повтор"};
  return kTitles[static_cast<int>(Check)];
}

// A skipped check has Passed false as well, so a file passes only when all its checks ran and
// succeeded.
bool TFileCheck::Passed() const {
  for (const TCheckResult& r : Results)
    if (!r.Passed) return false;
  return true;
}

TCheckResult CheckLibraryFile(const std::string& File) {
  std::string Note;
  const std::string Bytes = ReadWhole(File, Note);
  if (!Note.empty()) return Fail(Note);
  if (const std::string Problem = LibraryHeaderProblem(Bytes); !Problem.empty())
    return Fail(Problem);
  return Pass();
}

TCheckResult CheckExports(const std::string& File) {
  std::string Note;
  const std::string Bytes = ReadWhole(File, Note);
  if (!Note.empty()) return Fail(Note);
  TElfHeader Header;
  // The offsets below step by sizeof(TSectionHeader), so a table with another entry size is
  // refused instead of misread.
  if (!ReadAt(Bytes, 0, Header) || Header.e_shentsize != sizeof(TSectionHeader))
    return Fail("нет таблицы разделов ELF");
  bool Found[2] = {false, false};
  static const char* const kNames[2] = {"GetName", "GetAction"};
  for (uint32_t s = 0; s < Header.e_shnum; ++s) {
    TSectionHeader Section, Strings;
    if (!ReadAt(Bytes, Header.e_shoff + uint64_t{s} * sizeof(TSectionHeader), Section))
      return Fail("таблица разделов ELF обрезана");
    // Names are looked for in the dynamic symbol table, the one a loader resolves them from; its
    // sh_link is the index of the section holding its strings.
    if (Section.sh_type != SHT_DYNSYM || Section.sh_entsize != sizeof(TSymbol)) continue;
    if (!ReadAt(Bytes, Header.e_shoff + uint64_t{Section.sh_link} * sizeof(TSectionHeader),
                Strings))
      return Fail("таблица разделов ELF обрезана");
    for (uint64_t i = 0; i < Section.sh_size / sizeof(TSymbol); ++i) {
      TSymbol Symbol;
      if (!ReadAt(Bytes, Section.sh_offset + i * sizeof(TSymbol), Symbol)) break;
      // An undefined symbol is one the library imports, so a mere reference to GetName does not
      // count as providing it.
      if (Symbol.st_shndx == SHN_UNDEF || Symbol.st_name >= Strings.sh_size) continue;
      // Binding is the high four bits of st_info, visibility the low two of st_other: st_info 0x12
      // gives binding 1, STB_GLOBAL. Local and hidden symbols are skipped, since a lookup by name
      // from outside does not find them.
      const unsigned Bind = Symbol.st_info >> 4, Visibility = Symbol.st_other & 3u;
      if ((Bind != STB_GLOBAL && Bind != STB_WEAK) || Visibility != STV_DEFAULT) continue;
      const uint64_t At = Strings.sh_offset + Symbol.st_name;
      if (At >= Bytes.size()) continue;
      const char* Name = Bytes.data() + At;
      const size_t Room = Bytes.size() - At;
      // strnlen keeps the length within the file's bytes, and strcmp runs only where the lengths
      // agree. The match is exact, so a C++-mangled name such as _Z7GetNamev does not count.
      for (int k = 0; k < 2; ++k)
        if (strnlen(Name, Room) == std::strlen(kNames[k]) && std::strcmp(Name, kNames[k]) == 0)
          Found[k] = true;
    }
  }
  if (!Found[0] && !Found[1]) return Fail("не найдены функции GetName и GetAction");
  if (!Found[0]) return Fail("не найдена функция GetName");
  if (!Found[1]) return Fail("не найдена функция GetAction");
  return Pass();
}

namespace {

// The library, export and load checks of File into Check; whether all three passed.
bool CheckLoading(const std::string& File, const TPlayerOptions& Options, TFileCheck& Check) {
  Check.File = File;
  // Loaded in its host, never here: empty when it loads, else the message on one line.
  const auto LoadError = [&]() -> std::string {
    try {
      THostPool Pool(Options);
      (void)Pool.Load(File, 0);
      return {};
    } catch (const EStartFailed&) {
      throw;  // the machine's failure, not the player's
    } catch (const std::exception& e) {
      std::string Message = ErrorText(e);
      for (char& c : Message)
        if (c == '\r' || c == '\n') c = ' ';
      return Message;
    }
  };
  std::string Error;
  if (IsPythonPlayer(File)) {
    // A Python file is compiled, and its get_action looked for, only in its host: the
    // load tells both.
    std::string Note;
    // Just the Note matters: for Python this check asks that the file can be read and is within
    // the size limit.
    ReadWhole(File, Note);
    Check[TCheck::Library] = Note.empty() ? Pass() : Fail(Note);
    if (!Check[TCheck::Library].Passed) return false;
    Error = LoadError();
    // The cause is told by the text of the message, so this search depends on the load error being
    // worded from kNoFunctionMessage. Loads is then left as not run.
    if (Error.find(Format(kNoFunctionMessage, "get_action")) != std::string::npos) {
      Check[TCheck::Exports] = Fail("не найдена функция get_action");
      return false;
    }
    // A file that does not compile says nothing of its functions.
    if (Error.empty()) Check[TCheck::Exports] = Pass();
  } else {
    Check[TCheck::Library] = CheckLibraryFile(File);
    if (!Check[TCheck::Library].Passed) return false;
    Check[TCheck::Exports] = CheckExports(File);
    if (!Check[TCheck::Exports].Passed) return false;
    Error = LoadError();
  }
  Check[TCheck::Loads] = Error.empty() ? Pass() : Fail(Error);
  return Error.empty();
}

}  // namespace

std::string LoadingProblem(const std::string& File, const TPlayerOptions& Options) {
  TFileCheck Check;
  if (CheckLoading(File, Options, Check)) return {};
  // Skipped checks are passed over: for a Python file that does not compile, Exports has not run,
  // so the answer starts with the title of Loads.
  for (int k = 0; k < kCheckCount; ++k) {
    const TCheckResult& r = Check.Results[static_cast<size_t>(k)];
    if (r.Ran && !r.Passed) return std::string(CheckTitle(static_cast<TCheck>(k))) + ": " + r.Note;
  }
  return {};
}

TFileCheck CheckPlayer(const std::string& File, const TCheckSettings& Settings) {
  TFileCheck Check;
  if (!CheckLoading(File, Settings.Options, Check)) return Check;
  // Holds the log of the first seat's game for the comparison after the loop; the other seats'
  // games serve for their notes alone. A failure in one seat does not stop the rest, so Notes can
  // name several.
  std::unique_ptr<TLog> First;
  std::string Notes;
  for (int32_t Seat = 0; Seat < 4; ++Seat) {
    std::string Note;
    std::unique_ptr<TLog> Log = PlaySeat(File, Seat, Settings, Note);
    if (Seat == 0) First = std::move(Log);
    if (!Note.empty()) Notes += (Notes.empty() ? "" : "; ") + Note;
  }
  Check[TCheck::Games] = Notes.empty() ? Pass() : Fail(Notes);
  // The repeat is played even when the games check failed. Its own note is dropped; if it stops
  // earlier than the first game did, the shorter log shows up as a difference.
  std::string Ignored;
  const std::unique_ptr<TLog> Second = PlaySeat(File, 0, Settings, Ignored);
  if (const auto Difference = FirstDifference(*First, *Second))
    Check[TCheck::Repeat] =
        Fail("вторая партия на месте 1 пошла иначе: " + DifferencePlace(*Difference));
  else
    Check[TCheck::Repeat] = Pass();
  return Check;
}

}  // namespace zv
