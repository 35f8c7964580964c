#include "sim/GameMeta.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "log/Format.h"
#include "log/Tokenizer.h"
#include "log/ZuviranException.h"

namespace zv {

namespace {

namespace keys = meta_keys;

// Appends Text as a JSON string. A byte that does not start a valid UTF-8 sequence
// becomes U+FFFD, so every reader can parse the line.
void AppendString(std::string& Out, std::string_view Text) {
  Out += '"';
  for (size_t i = 0; i < Text.size();) {
    const std::string_view Char = TTokenizer::CharacterAt(Text, i);
    i += Char.size();
    const auto c = static_cast<unsigned char>(Char[0]);
    if (Char.size() > 1) {
      Out += Char;
    } else if (c >= 0x80) {
      Out += "\xEF\xBF\xBD";
    } else if (c == '"' || c == '\\') {
      Out += '\\';
      Out += static_cast<char>(c);
    } else if (c < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", c);
      Out += Escape;
    } else {
      Out += static_cast<char>(c);
    }
  }
  Out += '"';
}

void AppendKey(std::string& Out, const char* Key) {
  if (Out.back() != '{') Out += ", ";
  AppendString(Out, Key);
  Out += ": ";
}

void AppendField(std::string& Out, const char* Key, int64_t Value) {
  AppendKey(Out, Key);
  Out += std::to_string(Value);
}

void AppendField(std::string& Out, const char* Key, std::string_view Value) {
  AppendKey(Out, Key);
  AppendString(Out, Value);
}

}  // namespace

std::optional<TFailureCause> FailureCauseFromKey(const std::string& Key) {
  for (int i = 0; i < kFailureCauseCount; ++i) {
    const auto Cause = static_cast<TFailureCause>(i);
    if (Key == FailureCauseKey(Cause)) return Cause;
  }
  return std::nullopt;
}

int64_t TSeatFailures::Total() const {
  int64_t Sum = 0;
  for (int32_t n : Counts) Sum += n;
  return Sum;
}

std::string TGameMeta::PathFor(const std::string& LogPath) {
  return LogPath + ".meta";
}

void TGameMeta::RemoveFor(const std::string& LogPath) {
  const std::string Path = PathFor(LogPath);
  std::error_code Error;
  std::filesystem::remove(Path, Error);
  if (Error) {
    throw EInOutError(Format("Не удалось удалить старый файл \"%s\": %s", Path, Error.message()));
  }
}

void TGameMeta::SetGame(TMetaGame Game) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Game_ = std::move(Game);
  if (Seats_.size() < Game_.Players.size()) Seats_.resize(Game_.Players.size());
}

TMetaGame TGameMeta::Game() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  return Game_;
}

TSeatFailures& TGameMeta::Seat_(int32_t Hill) {
  const auto Index = static_cast<size_t>(std::max(Hill, 0));
  if (Seats_.size() <= Index) Seats_.resize(Index + 1);
  return Seats_[Index];
}

void TGameMeta::Count_(const TFaultRecord& Fault) {
  TSeatFailures& Seat = Seat_(Fault.Hill);
  ++Seat.Counts[static_cast<size_t>(Fault.Cause)];
  const auto Index = static_cast<size_t>(std::max(Fault.Hill, 0));
  if (FaultTurns_.size() <= Index) FaultTurns_.resize(Index + 1);
  std::vector<int32_t>& Turns = FaultTurns_[Index];
  // The turns come in order as a game records them; a file out of order still works.
  Turns.insert(std::upper_bound(Turns.begin(), Turns.end(), Fault.Turn), Fault.Turn);
  if (Fault.Cause == TFailureCause::Disqualified) Seat.Disqualified = true;
  if (!Seat.First) Seat.First = Fault;
}

void TGameMeta::AddFault(const TFaultRecord& Fault) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Count_(Fault);
  Lines_.emplace_back(Fault);
}

void TGameMeta::AddNote(const TNote& Note) {
  std::vector<TNote> One{Note};
  AddNotes(std::move(One));
}

void TGameMeta::AddNotes(std::vector<TNote>&& Notes) {
  if (Notes.empty()) return;
  const std::lock_guard<std::mutex> Lock(Mutex_);
  NoteCount_ += Notes.size();
  NoteBatches_.push_back({Lines_.size(), std::move(Notes)});
  Notes.clear();
}

void TGameMeta::AddLine(const std::string& Kind, std::vector<TMetaField> Fields,
                        std::optional<int32_t> Turn) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Lines_.emplace_back(TOtherLine{Kind, std::move(Fields), Turn});
}

void TGameMeta::SetUsage(int32_t Hill, const TPlayerUsage& Usage) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  TSeatFailures& Seat = Seat_(Hill);
  Seat.CpuMs = Usage.CpuMs;
  Seat.PeakKb = Usage.PeakKb;
}

void TGameMeta::DropTurn(int32_t Turn) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  const auto OfTurn = [Turn](const auto& Line) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) return Fault->Turn == Turn;
    return std::get<TOtherLine>(Line).Turn == Turn;
  };
  // The batches keep their places among the lines that stay.
  std::vector<size_t> KeptBefore(Lines_.size() + 1, 0);
  for (size_t i = 0; i < Lines_.size(); ++i)
    KeptBefore[i + 1] = KeptBefore[i] + (OfTurn(Lines_[i]) ? 0 : 1);
  std::erase_if(Lines_, OfTurn);
  NoteCount_ = 0;
  for (TNoteBatch& Batch : NoteBatches_) {
    Batch.Position = KeptBefore[Batch.Position];
    std::erase_if(Batch.Notes, [Turn](const TNote& Note) { return Note.Turn == Turn; });
    NoteCount_ += Batch.Notes.size();
  }
  std::erase_if(NoteBatches_, [](const TNoteBatch& Batch) { return Batch.Notes.empty(); });
  // Rare (a stop), so the counts are simply made again from what is left.
  FaultTurns_.clear();
  for (TSeatFailures& Seat : Seats_) {
    Seat.Counts = {};
    Seat.Disqualified = false;
    Seat.First.reset();
  }
  for (const auto& Line : Lines_) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) Count_(*Fault);
  }
}

std::vector<TSeatFailures> TGameMeta::Seats() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  return Seats_;
}

std::vector<int64_t> TGameMeta::FailureTotals() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<int64_t> Totals;
  for (const TSeatFailures& Seat : Seats_) Totals.push_back(Seat.Total());
  return Totals;
}

std::vector<int64_t> TGameMeta::FailureTotalsAt(int32_t Turn) const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<int64_t> Totals(Seats_.size(), 0);
  for (size_t i = 0; i < FaultTurns_.size() && i < Totals.size(); ++i) {
    const std::vector<int32_t>& Turns = FaultTurns_[i];
    Totals[i] = std::upper_bound(Turns.begin(), Turns.end(), Turn) - Turns.begin();
  }
  return Totals;
}

std::vector<TFaultRecord> TGameMeta::Faults() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<TFaultRecord> Result;
  for (const auto& Line : Lines_) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) Result.push_back(*Fault);
  }
  return Result;
}

std::vector<TNote> TGameMeta::NotesSince(size_t& Cursor) const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  if (Cursor > NoteCount_) Cursor = 0;
  std::vector<TNote> Result;
  size_t Seen = 0;
  for (const TNoteBatch& Batch : NoteBatches_) {
    const size_t End = Seen + Batch.Notes.size();
    if (End > Cursor) {
      const size_t From = Cursor > Seen ? Cursor - Seen : 0;
      Result.insert(Result.end(), Batch.Notes.begin() + static_cast<std::ptrdiff_t>(From),
                    Batch.Notes.end());
    }
    Seen = End;
  }
  Cursor = NoteCount_;
  return Result;
}

std::string TGameMeta::ToText() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::string Out = "{";
  AppendField(Out, keys::kFormat, kGameMetaFormat);
  AppendKey(Out, keys::kPlayers);
  Out += '[';
  for (size_t i = 0; i < Game_.Players.size(); ++i) {
    if (i > 0) Out += ", ";
    Out += '{';
    AppendField(Out, keys::kFile, Game_.Players[i].File);
    AppendField(Out, keys::kName, Game_.Players[i].Name);
    Out += '}';
  }
  Out += ']';
  AppendField(Out, keys::kSize, Game_.Size);
  AppendField(Out, keys::kAnts, Game_.Ants);
  AppendField(Out, keys::kTurns, Game_.Turns);
  AppendField(Out, keys::kMap, Game_.Map);
  Out += "}\n";
  size_t Batch = 0;
  const auto WriteNotes = [&](size_t Position) {
    for (; Batch < NoteBatches_.size() && NoteBatches_[Batch].Position <= Position; ++Batch) {
      for (const TNote& Note : NoteBatches_[Batch].Notes) {
        namespace notes = note_keys;
        Out += '{';
        AppendField(Out, keys::kKind, notes::kNote);
        AppendField(Out, keys::kTurn, Note.Turn);
        AppendField(Out, keys::kHill, Note.Hill);
        AppendField(Out, keys::kAnt, Note.Ant);
        AppendField(Out, notes::kX, Note.X);
        AppendField(Out, notes::kY, Note.Y);
        AppendField(Out, notes::kDx, Note.Dx);
        AppendField(Out, notes::kDy, Note.Dy);
        AppendKey(Out, notes::kMark);
        Out += Note.Mark ? "true" : "false";
        AppendField(Out, notes::kColour, Note.Colour);
        AppendField(Out, notes::kText, Note.Text());
        Out += "}\n";
      }
    }
  };
  for (size_t i = 0; i < Lines_.size(); ++i) {
    WriteNotes(i);
    const auto& Line = Lines_[i];
    Out += '{';
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) {
      AppendField(Out, keys::kKind, keys::kFault);
      AppendField(Out, keys::kTurn, Fault->Turn);
      AppendField(Out, keys::kHill, Fault->Hill);
      AppendField(Out, keys::kAnt, Fault->Ant);
      AppendField(Out, keys::kCause, FailureCauseKey(Fault->Cause));
      AppendField(Out, keys::kDetail, Fault->Detail);
    } else {
      const TOtherLine& Other = std::get<TOtherLine>(Line);
      AppendField(Out, keys::kKind, Other.Kind);
      for (const TMetaField& Field : Other.Fields) {
        if (const auto* Number = std::get_if<int64_t>(&Field.Value)) {
          AppendField(Out, Field.Key.c_str(), *Number);
        } else if (const auto* Text = std::get_if<std::string>(&Field.Value)) {
          AppendField(Out, Field.Key.c_str(), *Text);
        } else {
          AppendKey(Out, Field.Key.c_str());
          Out += std::get<bool>(Field.Value) ? "true" : "false";
        }
      }
    }
    Out += "}\n";
  }
  WriteNotes(Lines_.size());
  return Out;
}

void TGameMeta::SaveToFile(const std::string& FileName) const {
  const std::string Text = ToText();
  std::FILE* File = std::fopen(FileName.c_str(), "wb");
  bool Written = File != nullptr;
  int Error = errno;
  if (Written) {
    Written = std::fwrite(Text.data(), 1, Text.size(), File) == Text.size();
    Error = errno;
    if (std::fclose(File) != 0 && Written) {
      Written = false;
      Error = errno;
    }
  }
  if (!Written) {
    throw Exception(Format("Не удалось записать файл \"%s\". %s", FileName,
                           std::system_category().message(Error)));
  }
}

}  // namespace zv
