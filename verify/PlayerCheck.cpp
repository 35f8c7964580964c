#include "verify/PlayerCheck.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "host/HostPool.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/SystemError.h"
#include "sim/CallFailure.h"
#include "sim/Game.h"
#include "sim/LibraryFile.h"
#include "sim/Player.h"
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
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    Note = "файл не открывается";
    return {};
  }
  In.seekg(0, std::ios::end);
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

// A player that counts the failed calls of the one it wraps and keeps the first, in the
// one wording failures are told in. The calls and their failures pass through unchanged.
class TCountingPlayer : public TPlayer {
 public:
  TCountingPlayer(std::unique_ptr<TPlayer> Inner, int32_t Seat, const TGame& Game)
      : TPlayer(Inner->FileName(), Inner->Name()),
        Inner_(std::move(Inner)),
        Seat_(Seat),
        Game_(Game) {}

  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                 TAntAction& Action) override {
    try {
      Inner_->GetAction(View, HasFood, Memory, Action);
    } catch (const ECallFailed& e) {
      Count(Memory, e.Detail().empty() ? std::string(e.what()) : e.Detail());
      throw;
    } catch (const ECallAbandoned&) {
      throw;
    } catch (const std::exception& e) {
      Count(Memory, ErrorText(e));
      throw;
    }
  }
  void Interrupt() override { Inner_->Interrupt(); }
  TPlayerUsage Usage() const override { return Inner_->Usage(); }

  int32_t Failures() const { return Failures_; }
  const std::string& First() const { return First_; }

 private:
  void Count(const TAntMemory* Memory, const std::string& Detail) {
    if (Failures_++ > 0) return;
    // The ant is the one whose memory the call was given.
    int32_t Ant = -1;
    if (const TGameState* State = Game_.State()) {
      for (int32_t i = 0; i < State->AntCount(); ++i)
        if (reinterpret_cast<const void*>(State->GetAnt(i).GetMemory()) == Memory) Ant = i;
    }
    First_ = Format("Игрок %d (%s), ход %d", Seat_ + 1, DisplayName(), Game_.CurrentTurn() + 1);
    if (Ant >= 0) First_ += Format(", муравей %d", Ant);
    First_ += ": " + Detail;
  }

  std::unique_ptr<TPlayer> Inner_;
  int32_t Seat_;
  const TGame& Game_;
  int32_t Failures_ = 0;
  std::string First_;
};

// One game of File in Seat with walker in the other seats. Note is set when it fails.
std::unique_ptr<TLog> PlaySeat(const std::string& File, int32_t Seat,
                               const TCheckSettings& Settings, std::string& Note) {
  auto Log = std::make_unique<TLog>();
  TFractalFoodInitializer Food(Settings.Size);
  TGame Game(Log.get());
  Game.SetOptions(TGameOptions(Settings.Size, Settings.Ants, Settings.Turns, &Food));
  THostPool Pool(Settings.Options);
  TCountingPlayer* Counted = nullptr;
  try {
    for (int32_t i = 0; i < 4; ++i) {
      if (i == Seat) {
        auto Player = std::make_unique<TCountingPlayer>(Pool.Load(File, i), i, Game);
        Counted = Player.get();
        Game.AddPlayer(std::move(Player));
      } else {
        Game.AddPlayer(Pool.Load(Settings.Walker, i));
      }
    }
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
  } catch (const std::exception& e) {
    Note = Format("место %d: игра остановлена ошибкой: %s", Seat + 1, ErrorText(e));
  }
  if (Note.empty() && Counted && Counted->Failures() > 0)
    Note = Format("место %d: сбоев вызова %d, первый: %s", Seat + 1, Counted->Failures(),
                  Counted->First());
  Game.FreePlayers();
  return Log;
}

}  // namespace

const char* CheckTitle(TCheck Check) {
  static const char* const kTitles[kCheckCount] = {"Библиотека", "Функции", "Загрузка", "Партии",
                                                   "Повтор"};
  return kTitles[static_cast<int>(Check)];
}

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
  if (!ReadAt(Bytes, 0, Header) || Header.e_shentsize != sizeof(TSectionHeader))
    return Fail("нет таблицы разделов ELF");
  bool Found[2] = {false, false};
  static const char* const kNames[2] = {"GetName", "GetAction"};
  for (uint32_t s = 0; s < Header.e_shnum; ++s) {
    TSectionHeader Section, Strings;
    if (!ReadAt(Bytes, Header.e_shoff + uint64_t{s} * sizeof(TSectionHeader), Section))
      return Fail("таблица разделов ELF обрезана");
    if (Section.sh_type != SHT_DYNSYM || Section.sh_entsize != sizeof(TSymbol)) continue;
    if (!ReadAt(Bytes, Header.e_shoff + uint64_t{Section.sh_link} * sizeof(TSectionHeader),
                Strings))
      return Fail("таблица разделов ELF обрезана");
    for (uint64_t i = 0; i < Section.sh_size / sizeof(TSymbol); ++i) {
      TSymbol Symbol;
      if (!ReadAt(Bytes, Section.sh_offset + i * sizeof(TSymbol), Symbol)) break;
      if (Symbol.st_shndx == SHN_UNDEF || Symbol.st_name >= Strings.sh_size) continue;
      const unsigned Bind = Symbol.st_info >> 4, Visibility = Symbol.st_other & 3u;
      if ((Bind != STB_GLOBAL && Bind != STB_WEAK) || Visibility != STV_DEFAULT) continue;
      const uint64_t At = Strings.sh_offset + Symbol.st_name;
      if (At >= Bytes.size()) continue;
      const char* Name = Bytes.data() + At;
      const size_t Room = Bytes.size() - At;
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

TFileCheck CheckPlayer(const std::string& File, const TCheckSettings& Settings) {
  TFileCheck Check;
  Check.File = File;
  // Loaded in its host, never here: empty when it loads, else the message on one line.
  const auto LoadError = [&]() -> std::string {
    try {
      THostPool Pool(Settings.Options);
      (void)Pool.Load(File, 0);
      return {};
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
    ReadWhole(File, Note);
    Check[TCheck::Library] = Note.empty() ? Pass() : Fail(Note);
    if (!Check[TCheck::Library].Passed) return Check;
    Error = LoadError();
    if (Error.find(Format(kNoFunctionMessage, "get_action")) != std::string::npos) {
      Check[TCheck::Exports] = Fail("не найдена функция get_action");
      return Check;
    }
    // A file that does not compile says nothing of its functions.
    if (Error.empty()) Check[TCheck::Exports] = Pass();
  } else {
    Check[TCheck::Library] = CheckLibraryFile(File);
    if (!Check[TCheck::Library].Passed) return Check;
    Check[TCheck::Exports] = CheckExports(File);
    if (!Check[TCheck::Exports].Passed) return Check;
    Error = LoadError();
  }
  Check[TCheck::Loads] = Error.empty() ? Pass() : Fail(Error);
  if (!Error.empty()) return Check;
  std::unique_ptr<TLog> First;
  std::string Notes;
  for (int32_t Seat = 0; Seat < 4; ++Seat) {
    std::string Note;
    std::unique_ptr<TLog> Log = PlaySeat(File, Seat, Settings, Note);
    if (Seat == 0) First = std::move(Log);
    if (!Note.empty()) Notes += (Notes.empty() ? "" : "; ") + Note;
  }
  Check[TCheck::Games] = Notes.empty() ? Pass() : Fail(Notes);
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
