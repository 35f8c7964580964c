// The game events: every change the engine makes to its world, as an immutable object
// with three faces: its fields, its log line (ToText / FromText) and the one
// IGameListener operation it calls (Apply). The first words of the lines, the direction
// letters and the classes live in one table in GameEvents.cpp, shared by reader and
// writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Point.h"
#include "log/GameListener.h"
#include "log/Tokenizer.h"

namespace zv {

// The concrete event classes, in the order of the shared table.
enum class TEventKind : uint8_t {
  InitMap,
  AddHill,
  AddFood,
  AddAnt,
  Move,
  Bite,
  Get,
  Put,
  Smell,
  EndTurn,
  EndGame,
};

inline constexpr int kEventKindCount = 11;

// The root of the event tree. Events are created on the game thread (or by FromText),
// owned by the log from then on, read on the UI thread and never changed. They are
// freed through this class; their storage comes from a pool shared by all threads, so
// that millions of small events carry no allocator overhead.
class TGameEvent {
 public:
  virtual ~TGameEvent() = default;
  TGameEvent(const TGameEvent&) = delete;
  TGameEvent& operator=(const TGameEvent&) = delete;

  // A new event read from one log line (without its line break); the caller owns it.
  // The first word picks the class, exactly and case-sensitively; text after the
  // fields is ignored. Raises EZuviranException "Неизвестное событие %s" for an
  // unknown first word, "Неизвестное направление %s" for a bad direction letter, and
  // the tokenizer's errors for missing or malformed fields.
  static std::unique_ptr<TGameEvent> FromText(std::string_view Line);

  // The first word of the log line of Kind ("InitMap", "M", ...).
  static std::string_view FirstWord(TEventKind Kind) noexcept;

  // The concrete class of this event.
  virtual TEventKind Kind() const noexcept = 0;

  // True for an end-of-turn event, including an end-of-game event.
  bool IsEndTurn() const noexcept {
    const TEventKind K = Kind();
    return K == TEventKind::EndTurn || K == TEventKind::EndGame;
  }

  // The event's log line, without a line break. Raises the tokenizer's escaping error
  // for an anthill whose name holds CR or LF.
  std::string ToText() const;

  // Appends the log line to Out, without a line break, so that a writer can format
  // many lines into one buffer. Raises as ToText and then leaves Out unchanged.
  virtual void AppendText(std::string& Out) const;

  // The longest line of an event with fixed fields: a first word and three integers.
  static constexpr size_t kMaxShortText = 48;
  // Writes the log line, without a line break, at Out, which has room for kMaxShortText
  // characters, and returns its end; the writer of millions of lines formats straight
  // into its buffer this way. An event whose line has no such bound (an anthill with its
  // name) writes nothing and returns nullptr: use AppendText.
  virtual char* WriteShortText(char* Out) const { return (void)Out, nullptr; }

  // Calls the one listener operation that matches the event, with its fields.
  virtual void Apply(IGameListener& Listener) const = 0;

  static void* operator new(std::size_t Size);
  static void operator delete(void* Block, std::size_t Size) noexcept;

 protected:
  TGameEvent() = default;
};

// A new, empty world of Size x Size cells. Line "InitMap %d".
class TInitMapEvent final : public TGameEvent {
 public:
  explicit TInitMapEvent(int32_t Size) noexcept : Size_(Size) {}
  // Reads Size from the rest of a line.
  explicit TInitMapEvent(TTokenizer& Tokenizer);
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  int32_t Size() const noexcept { return Size_; }

  TEventKind Kind() const noexcept override { return TEventKind::InitMap; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;

 private:
  int32_t Size_;
};

// The next anthill at Position with the display name Name. Line "AddHill %d %d \"%s\""
// with the name escaped.
class TAddHillEvent final : public TGameEvent {
 public:
  TAddHillEvent(TPoint Position, std::string Name) : Position_(Position), Name_(std::move(Name)) {}
  // Reads X, Y and the quoted name from the rest of a line.
  explicit TAddHillEvent(TTokenizer& Tokenizer);
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  const TPoint& Position() const noexcept { return Position_; }
  const std::string& Name() const noexcept { return Name_; }

  TEventKind Kind() const noexcept override { return TEventKind::AddHill; }
  void AppendText(std::string& Out) const override;
  void Apply(IGameListener& Listener) const override;

 private:
  TPoint Position_;
  std::string Name_;
};

// Amount food units added to the cell at Position. Line "AddFood %d %d %d" (X, Y, Amount).
class TAddFoodEvent final : public TGameEvent {
 public:
  TAddFoodEvent(TPoint Position, int32_t Amount) noexcept : Amount_(Amount), Position_(Position) {}
  explicit TAddFoodEvent(TTokenizer& Tokenizer);
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  int32_t Amount() const noexcept { return Amount_; }
  const TPoint& Position() const noexcept { return Position_; }

  TEventKind Kind() const noexcept override { return TEventKind::AddFood; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;

 private:
  int32_t Amount_;
  TPoint Position_;
};

// An ant born in anthill HillIndex, whose cell is Position. Line "AddAnt %d %d %d"
// (X, Y, HillIndex).
class TAddAntEvent final : public TGameEvent {
 public:
  TAddAntEvent(TPoint Position, int32_t HillIndex) noexcept
      : HillIndex_(HillIndex), Position_(Position) {}
  explicit TAddAntEvent(TTokenizer& Tokenizer);
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  int32_t HillIndex() const noexcept { return HillIndex_; }
  const TPoint& Position() const noexcept { return Position_; }

  TEventKind Kind() const noexcept override { return TEventKind::AddAnt; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;

 private:
  int32_t HillIndex_;
  TPoint Position_;
};

// Something the ant AntIndex did.
class TAntEvent : public TGameEvent {
 public:
  int32_t AntIndex() const noexcept { return AntIndex_; }

 protected:
  explicit TAntEvent(int32_t AntIndex) noexcept : AntIndex_(AntIndex) {}

 private:
  int32_t AntIndex_;
};

// An ant's action towards one of the four neighbouring cells. Line "%s %d %s": the
// class's code, AntIndex and the direction letter (U, D, L, R).
class TDirectionedEvent : public TAntEvent {
 public:
  int32_t Dx() const noexcept { return Dx_; }
  int32_t Dy() const noexcept { return Dy_; }

  // The one-letter code of the class ("M" or "B"), its line's first word.
  std::string_view Code() const noexcept { return FirstWord(Kind()); }

  char* WriteShortText(char* Out) const final;

 protected:
  // Raises EZuviranException "Некорректное направление (%d, %d)" unless (Dx, Dy) is a
  // single step along one axis; then no event is made.
  TDirectionedEvent(int32_t Dx, int32_t Dy, int32_t AntIndex);
  // Reads AntIndex and a direction word, of which only the first letter counts.
  explicit TDirectionedEvent(TTokenizer& Tokenizer);

 private:
  int32_t Dy_;
  int32_t Dx_;
};

// The ant moves by (Dx, Dy). Line "M %d %s".
class TMoveEvent final : public TDirectionedEvent {
 public:
  TMoveEvent(int32_t Dx, int32_t Dy, int32_t AntIndex) : TDirectionedEvent(Dx, Dy, AntIndex) {}
  explicit TMoveEvent(TTokenizer& Tokenizer) : TDirectionedEvent(Tokenizer) {}
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::Move; }
  void Apply(IGameListener& Listener) const override;
};

// The ant bites at the neighbouring cell (Dx, Dy). Line "B %d %s".
class TBiteEvent final : public TDirectionedEvent {
 public:
  TBiteEvent(int32_t Dx, int32_t Dy, int32_t AntIndex) : TDirectionedEvent(Dx, Dy, AntIndex) {}
  explicit TBiteEvent(TTokenizer& Tokenizer) : TDirectionedEvent(Tokenizer) {}
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::Bite; }
  void Apply(IGameListener& Listener) const override;
};

// The ant picks up or puts down food. Line "%s %d": the class's code and AntIndex.
class TFoodEvent : public TAntEvent {
 public:
  // The one-letter code of the class ("G" or "P"), its line's first word.
  std::string_view Code() const noexcept { return FirstWord(Kind()); }

  char* WriteShortText(char* Out) const final;

 protected:
  explicit TFoodEvent(int32_t AntIndex) noexcept : TAntEvent(AntIndex) {}
  // Reads AntIndex.
  explicit TFoodEvent(TTokenizer& Tokenizer);
};

// The ant picks up food in its cell. Line "G %d".
class TGetEvent final : public TFoodEvent {
 public:
  explicit TGetEvent(int32_t AntIndex) noexcept : TFoodEvent(AntIndex) {}
  explicit TGetEvent(TTokenizer& Tokenizer) : TFoodEvent(Tokenizer) {}
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::Get; }
  void Apply(IGameListener& Listener) const override;
};

// The ant puts down the food it carries. Line "P %d".
class TPutEvent final : public TFoodEvent {
 public:
  explicit TPutEvent(int32_t AntIndex) noexcept : TFoodEvent(AntIndex) {}
  explicit TPutEvent(TTokenizer& Tokenizer) : TFoodEvent(Tokenizer) {}
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::Put; }
  void Apply(IGameListener& Listener) const override;
};

// The ant marks its cell with SmellValue. Line "S %d %d" (AntIndex, SmellValue).
class TSmellEvent final : public TAntEvent {
 public:
  TSmellEvent(int32_t AntIndex, int32_t SmellValue) noexcept
      : TAntEvent(AntIndex), SmellValue_(SmellValue) {}
  explicit TSmellEvent(TTokenizer& Tokenizer);
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  int32_t SmellValue() const noexcept { return SmellValue_; }

  TEventKind Kind() const noexcept override { return TEventKind::Smell; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;

 private:
  int32_t SmellValue_;
};

// The end of a turn. Line "EndTurn".
class TEndTurnEvent : public TGameEvent {
 public:
  TEndTurnEvent() noexcept = default;
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::EndTurn; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;
};

// The end of the game; it also ends a turn wherever turns are counted. Line "EndGame".
class TEndGameEvent final : public TEndTurnEvent {
 public:
  TEndGameEvent() noexcept = default;
  static std::unique_ptr<TGameEvent> CreateFrom(TTokenizer& Tokenizer);

  TEventKind Kind() const noexcept override { return TEventKind::EndGame; }
  char* WriteShortText(char* Out) const override;
  void Apply(IGameListener& Listener) const override;
};

}  // namespace zv
