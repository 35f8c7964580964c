#include "log/GameEvents.h"

#include <algorithm>
#include <charconv>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "log/EventPool.h"

namespace zv {

namespace {

struct TEventFormat {
  TEventKind Kind;
  std::string_view FirstWord;
  std::unique_ptr<TGameEvent> (*CreateFrom)(TTokenizer& Tokenizer);
};

struct TDirectionFormat {
  char Letter;
  int32_t Dx;
  int32_t Dy;
};

// The log's vocabulary, shared by the writer (AppendText) and the reader (FromText)
// so that the two cannot drift apart. Events are indexed by TEventKind.
struct TLogFormat {
  TEventFormat Events[kEventKindCount];
  TDirectionFormat Directions[4];
};

constexpr TLogFormat kLogFormat = {
    {
        {TEventKind::InitMap, "InitMap", &TInitMapEvent::CreateFrom},
        {TEventKind::AddHill, "AddHill", &TAddHillEvent::CreateFrom},
        {TEventKind::AddFood, "AddFood", &TAddFoodEvent::CreateFrom},
        {TEventKind::AddAnt, "AddAnt", &TAddAntEvent::CreateFrom},
        {TEventKind::Move, "M", &TMoveEvent::CreateFrom},
        {TEventKind::Bite, "B", &TBiteEvent::CreateFrom},
        {TEventKind::Get, "G", &TGetEvent::CreateFrom},
        {TEventKind::Put, "P", &TPutEvent::CreateFrom},
        {TEventKind::Smell, "S", &TSmellEvent::CreateFrom},
        {TEventKind::EndTurn, "EndTurn", &TEndTurnEvent::CreateFrom},
        {TEventKind::EndGame, "EndGame", &TEndGameEvent::CreateFrom},
    },
    {
        {'U', 0, -1},
        {'D', 0, +1},
        {'L', -1, 0},
        {'R', +1, 0},
    },
};

constexpr bool EventsIndexedByKind() {
  for (int i = 0; i < kEventKindCount; ++i)
    if (static_cast<int>(kLogFormat.Events[i].Kind) != i) return false;
  return true;
}
static_assert(EventsIndexedByKind());

const TDirectionFormat& DirectionOf(int32_t Dx, int32_t Dy) {
  for (const TDirectionFormat& d : kLogFormat.Directions)
    if (d.Dx == Dx && d.Dy == Dy) return d;
  throw EZuviranException(Format("Некорректное направление (%d, %d)", Dx, Dy));
}

const TDirectionFormat& ReadDirection(TTokenizer& Tokenizer) {
  const std::string_view Word = Tokenizer.ReadWord();
  // An empty word means no direction follows: the same failure as a line cut short.
  if (Word.empty()) TTokenizer::RaiseEndOfText();
  for (const TDirectionFormat& d : kLogFormat.Directions)
    if (d.Letter == Word[0]) return d;
  throw EZuviranException(Format("Неизвестное направление %s", Word[0]));
}

// Builds a line of fixed fields on the stack and appends it to the output in one piece,
// which saves a writer of millions of lines most of its small appends. The longest such
// line is a first word of seven letters and three integers.
class TLineBuilder {
 public:
  TLineBuilder(TEventKind Kind, char* Out) : End_(Out) {
    const std::string_view Word = kLogFormat.Events[static_cast<int>(Kind)].FirstWord;
    End_ = std::copy(Word.begin(), Word.end(), End_);
  }
  TLineBuilder& Int(int32_t Value) {
    *End_++ = ' ';
    End_ = std::to_chars(End_, End_ + 11, Value).ptr;
    return *this;
  }
  TLineBuilder& Letter(char C) {
    *End_++ = ' ';
    *End_++ = C;
    return *this;
  }
  TLineBuilder& Text(std::string_view S) {
    End_ = std::copy(S.begin(), S.end(), End_);
    return *this;
  }
  char* End() const { return End_; }

 private:
  char* End_;
};

// The short lines that the log itself writes by the million ("M 12 U", "S 12 345", "P 12",
// "EndTurn"), read without the tokenizer: exactly one blank before each field, numbers of
// at most ten digits within int32 with no sign but a minus. Any other line (more blanks,
// TABs, a plus sign, a long number, a bad field, another kind) is left to the tokenizer,
// so the event read and every error raised stay exactly the tokenizer's.
class TShortLineReader {
 public:
  explicit TShortLineReader(std::string_view Line) noexcept : Line_(Line) {}

  // The first word: the run of word characters at the start.
  std::string_view Word() noexcept {
    while (Pos_ < Line_.size() && TTokenizer::IsWordCharacter(Line_[Pos_])) ++Pos_;
    return Line_.substr(0, Pos_);
  }
  // A blank and a number whose word ends there, as ReadInt would read it.
  bool Field(int32_t& Value) noexcept {
    if (!Blank()) return false;
    const bool Negative = Pos_ < Line_.size() && Line_[Pos_] == '-';
    if (Negative) ++Pos_;
    const size_t First = Pos_;
    int64_t Magnitude = 0;
    while (Pos_ < Line_.size() && Pos_ - First < 10 && Line_[Pos_] >= '0' && Line_[Pos_] <= '9')
      Magnitude = Magnitude * 10 + (Line_[Pos_++] - '0');
    if (Pos_ == First) return false;
    // The tokenizer's word would go on: an eleventh digit or a letter is its business,
    // and so is a number beyond int32.
    if (Pos_ < Line_.size() && TTokenizer::IsWordCharacter(Line_[Pos_])) return false;
    if (Magnitude > (Negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX})) return false;
    Value = static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
    return true;
  }
  // A blank and a direction word, of which only the first letter counts.
  const TDirectionFormat* Direction() noexcept {
    if (!Blank() || Pos_ == Line_.size()) return nullptr;
    for (const TDirectionFormat& d : kLogFormat.Directions)
      if (d.Letter == Line_[Pos_]) return &d;
    return nullptr;
  }

 private:
  bool Blank() noexcept {
    if (Pos_ >= Line_.size() || Line_[Pos_] != ' ') return false;
    ++Pos_;
    return true;
  }

  std::string_view Line_;
  size_t Pos_ = 0;
};

// The event of a short line, or none when the line is not one (see TShortLineReader).
std::unique_ptr<TGameEvent> FromShortLine(std::string_view Line) {
  TShortLineReader Reader(Line);
  const std::string_view Word = Reader.Word();
  if (Word.size() == 1) {
    int32_t AntIndex = 0;
    if (!Reader.Field(AntIndex)) return nullptr;
    switch (Word[0]) {
      case 'M':
      case 'B': {
        const TDirectionFormat* d = Reader.Direction();
        if (d == nullptr) return nullptr;
        if (Word[0] == 'M') return std::make_unique<TMoveEvent>(d->Dx, d->Dy, AntIndex);
        return std::make_unique<TBiteEvent>(d->Dx, d->Dy, AntIndex);
      }
      case 'G':
        return std::make_unique<TGetEvent>(AntIndex);
      case 'P':
        return std::make_unique<TPutEvent>(AntIndex);
      case 'S': {
        int32_t Value = 0;
        if (!Reader.Field(Value)) return nullptr;
        return std::make_unique<TSmellEvent>(AntIndex, Value);
      }
      default:
        return nullptr;
    }
  }
  if (Word == kLogFormat.Events[static_cast<int>(TEventKind::EndTurn)].FirstWord)
    return std::make_unique<TEndTurnEvent>();
  return nullptr;
}

}  // namespace

// ---- TGameEvent

void* TGameEvent::operator new(std::size_t Size) {
  return TEventPool::Allocate(Size);
}

void TGameEvent::operator delete(void* Block, std::size_t Size) noexcept {
  TEventPool::Free(Block, Size);
}

std::unique_ptr<TGameEvent> TGameEvent::FromText(std::string_view Line) {
  if (std::unique_ptr<TGameEvent> Event = FromShortLine(Line)) return Event;
  TTokenizer Tokenizer(Line);
  const std::string_view Word = Tokenizer.ReadWord();
  // The first character sorts out most kinds before any full comparison.
  if (!Word.empty()) {
    for (const TEventFormat& f : kLogFormat.Events)
      if (f.FirstWord[0] == Word[0] && f.FirstWord == Word) return f.CreateFrom(Tokenizer);
  }
  throw EZuviranException(Format("Неизвестное событие %s", Word));
}

std::string_view TGameEvent::FirstWord(TEventKind Kind) noexcept {
  return kLogFormat.Events[static_cast<int>(Kind)].FirstWord;
}

void TGameEvent::AppendText(std::string& Out) const {
  char Line[kMaxShortText];
  Out.append(Line, static_cast<size_t>(WriteShortText(Line) - Line));
}

std::string TGameEvent::ToText() const {
  std::string Line;
  AppendText(Line);
  return Line;
}

// ---- TInitMapEvent

TInitMapEvent::TInitMapEvent(TTokenizer& Tokenizer) : Size_(Tokenizer.ReadInt()) {}

std::unique_ptr<TGameEvent> TInitMapEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TInitMapEvent>(Tokenizer);
}

char* TInitMapEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(Size_).End();
}

void TInitMapEvent::Apply(IGameListener& Listener) const {
  Listener.InitMap(Size_);
}

// ---- TAddHillEvent

TAddHillEvent::TAddHillEvent(TTokenizer& Tokenizer) {
  Position_.X = Tokenizer.ReadInt();
  Position_.Y = Tokenizer.ReadInt();
  Name_ = Tokenizer.ReadString();
}

std::unique_ptr<TGameEvent> TAddHillEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TAddHillEvent>(Tokenizer);
}

void TAddHillEvent::AppendText(std::string& Out) const {
  const size_t Start = Out.size();
  char Fields[kMaxShortText];
  Out.append(Fields,
             static_cast<size_t>(
                 TLineBuilder(Kind(), Fields).Int(Position_.X).Int(Position_.Y).Text(" \"").End() -
                 Fields));
  try {
    TTokenizer::AppendEscaped(Out, Name_);
  } catch (...) {
    Out.resize(Start);
    throw;
  }
  Out += '"';
}

void TAddHillEvent::Apply(IGameListener& Listener) const {
  Listener.AddHill(Position_, Name_);
}

// ---- TAddFoodEvent

TAddFoodEvent::TAddFoodEvent(TTokenizer& Tokenizer) : Amount_(0) {
  Position_.X = Tokenizer.ReadInt();
  Position_.Y = Tokenizer.ReadInt();
  Amount_ = Tokenizer.ReadInt();
}

std::unique_ptr<TGameEvent> TAddFoodEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TAddFoodEvent>(Tokenizer);
}

char* TAddFoodEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(Position_.X).Int(Position_.Y).Int(Amount_).End();
}

void TAddFoodEvent::Apply(IGameListener& Listener) const {
  Listener.AddFood(Position_, Amount_);
}

// ---- TAddAntEvent

TAddAntEvent::TAddAntEvent(TTokenizer& Tokenizer) : HillIndex_(0) {
  Position_.X = Tokenizer.ReadInt();
  Position_.Y = Tokenizer.ReadInt();
  HillIndex_ = Tokenizer.ReadInt();
}

std::unique_ptr<TGameEvent> TAddAntEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TAddAntEvent>(Tokenizer);
}

char* TAddAntEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(Position_.X).Int(Position_.Y).Int(HillIndex_).End();
}

void TAddAntEvent::Apply(IGameListener& Listener) const {
  Listener.AddAnt(HillIndex_);
}

// ---- TDirectionedEvent, TMoveEvent, TBiteEvent

TDirectionedEvent::TDirectionedEvent(int32_t Dx, int32_t Dy, int32_t AntIndex)
    : TAntEvent(AntIndex), Dy_(Dy), Dx_(Dx) {
  (void)DirectionOf(Dx, Dy);
}

TDirectionedEvent::TDirectionedEvent(TTokenizer& Tokenizer)
    : TAntEvent(Tokenizer.ReadInt()), Dy_(0), Dx_(0) {
  const TDirectionFormat& Direction = ReadDirection(Tokenizer);
  Dx_ = Direction.Dx;
  Dy_ = Direction.Dy;
}

char* TDirectionedEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(AntIndex()).Letter(DirectionOf(Dx_, Dy_).Letter).End();
}

std::unique_ptr<TGameEvent> TMoveEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TMoveEvent>(Tokenizer);
}

void TMoveEvent::Apply(IGameListener& Listener) const {
  Listener.Move(AntIndex(), Dx(), Dy());
}

std::unique_ptr<TGameEvent> TBiteEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TBiteEvent>(Tokenizer);
}

void TBiteEvent::Apply(IGameListener& Listener) const {
  Listener.Bite(AntIndex(), Dx(), Dy());
}

// ---- TFoodEvent, TGetEvent, TPutEvent

TFoodEvent::TFoodEvent(TTokenizer& Tokenizer) : TAntEvent(Tokenizer.ReadInt()) {}

char* TFoodEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(AntIndex()).End();
}

std::unique_ptr<TGameEvent> TGetEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TGetEvent>(Tokenizer);
}

void TGetEvent::Apply(IGameListener& Listener) const {
  Listener.Get(AntIndex());
}

std::unique_ptr<TGameEvent> TPutEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TPutEvent>(Tokenizer);
}

void TPutEvent::Apply(IGameListener& Listener) const {
  Listener.Put(AntIndex());
}

// ---- TSmellEvent

TSmellEvent::TSmellEvent(TTokenizer& Tokenizer) : TAntEvent(Tokenizer.ReadInt()), SmellValue_(0) {
  SmellValue_ = Tokenizer.ReadInt();
}

std::unique_ptr<TGameEvent> TSmellEvent::CreateFrom(TTokenizer& Tokenizer) {
  return std::make_unique<TSmellEvent>(Tokenizer);
}

char* TSmellEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).Int(AntIndex()).Int(SmellValue_).End();
}

void TSmellEvent::Apply(IGameListener& Listener) const {
  Listener.Smell(AntIndex(), SmellValue_);
}

// ---- TEndTurnEvent, TEndGameEvent

std::unique_ptr<TGameEvent> TEndTurnEvent::CreateFrom(TTokenizer&) {
  return std::make_unique<TEndTurnEvent>();
}

char* TEndTurnEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).End();
}

void TEndTurnEvent::Apply(IGameListener& Listener) const {
  Listener.EndTurn();
}

std::unique_ptr<TGameEvent> TEndGameEvent::CreateFrom(TTokenizer&) {
  return std::make_unique<TEndGameEvent>();
}

char* TEndGameEvent::WriteShortText(char* Out) const {
  return TLineBuilder(Kind(), Out).End();
}

void TEndGameEvent::Apply(IGameListener& Listener) const {
  Listener.EndGame();
}

}  // namespace zv
