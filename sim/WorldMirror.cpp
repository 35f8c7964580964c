#include "sim/WorldMirror.h"

#include <array>

#include "log/Tokenizer.h"
#include "log/Checked.h"

namespace zv {

namespace {

// Each listener operation drops its own errors: a damaged log or a drawing failure must
// not stop the replay of the rest of the game, and the mirror shows whatever it managed
// to apply. A template, not a std::function, so the replay of long logs stays cheap.
template <typename TBody>
void DropErrors(TBody&& Body) noexcept {
  try {
    Body();
  } catch (...) {
  }
}

}  // namespace

void TWorldMirror::InitMap(int32_t Size) {
  GameInProgress_ = true;
  DropErrors([&] {
    // Built aside first, so a size the state refuses keeps the old world.
    auto Fresh = std::make_unique<TGameState>(Size);
    State_ = std::move(Fresh);
    if (Observer_) Observer_->LayoutChanged();
  });
}

void TWorldMirror::Adopt(std::unique_ptr<TGameState> State) {
  State_ = std::move(State);
  GameInProgress_ = true;
  if (Observer_ && State_) Observer_->LayoutChanged();
}

void TWorldMirror::AddHill(const TPoint& Position, const std::string& Name) {
  if (!State_) return;
  DropErrors([&] {
    // Mirror hills never give birth: every ant arrives through its own AddAnt event.
    State_->AddHill(std::make_unique<TAntsHill>(State_->HillCount(), HillNameForDisplay(Name),
                                                Position, &State_->Timer(), 0));
    if (Observer_) Observer_->LayoutChanged();
  });
}

void TWorldMirror::AddFood(const TPoint& Position, int32_t Amount) {
  if (!State_) return;
  DropErrors([&] {
    State_->AddFood(Position, Amount);
    if (Observer_) Observer_->CellChanged(Position);
  });
}

void TWorldMirror::AddAnt(int32_t HillIndex) {
  if (!State_) return;
  DropErrors([&] {
    const TPoint Home = State_->GetHill(HillIndex).Position();
    State_->AddAnt(std::make_unique<TAnt>(State_->AntCount(), HillIndex, Home, &State_->Timer()));
    if (Observer_) Observer_->CellChanged(Home);
  });
}

void TWorldMirror::Move(int32_t AntIndex, int32_t Dx, int32_t Dy) {
  if (!State_) return;
  DropErrors([&] {
    const TAnt& Ant = State_->GetAnt(AntIndex);
    const TPoint From = Ant.Position();
    State_->MoveAnt(AntIndex, Dx, Dy);
    if (Observer_) {
      Observer_->CellChanged(From);
      Observer_->CellChanged(Ant.Position());
    }
  });
}

void TWorldMirror::Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) {
  if (!State_) return;
  DropErrors([&] {
    State_->BiteAt(AntIndex, Dx, Dy);
    const TAnt& Ant = State_->GetAnt(AntIndex);
    const TPoint Target{CheckedAdd(Ant.X(), Dx), CheckedAdd(Ant.Y(), Dy)};
    if (Observer_ && State_->IsInside(Target)) Observer_->CellChanged(Target);
  });
}

void TWorldMirror::Get(int32_t AntIndex) {
  if (!State_) return;
  DropErrors([&] {
    State_->GetFood(AntIndex);
    if (Observer_) {
      Observer_->CellChanged(State_->GetAnt(AntIndex).Position());
      Observer_->LabelsChanged();
    }
  });
}

void TWorldMirror::Put(int32_t AntIndex) {
  if (!State_) return;
  DropErrors([&] {
    State_->PutFood(AntIndex);
    if (Observer_) {
      Observer_->CellChanged(State_->GetAnt(AntIndex).Position());
      Observer_->LabelsChanged();
    }
  });
}

void TWorldMirror::Smell(int32_t AntIndex, int32_t SmellValue) {
  if (!State_) return;
  DropErrors([&] { State_->SetSmell(AntIndex, SmellValue); });
}

void TWorldMirror::EndTurn() {
  if (!State_) return;
  DropErrors([&] {
    if (Observer_) Observer_->TurnEnding();
    State_->NextTurn();
    if (Observer_) Observer_->TurnEnded();
  });
}

void TWorldMirror::EndGame() {
  GameInProgress_ = false;
  if (Observer_) Observer_->GameEnded();
}

namespace {

// Windows-1251, bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order. The one
// unassigned byte (0x98) becomes the replacement character.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Every character whole: a lone byte from 0x80 up is not UTF-8.
bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const std::string_view Character = TTokenizer::CharacterAt(s, i);
    if (Character.size() == 1 && static_cast<unsigned char>(Character[0]) >= 0x80) return false;
    i += Character.size();
  }
  return true;
}

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0u | (Code >> 6));
    Out += static_cast<char>(0x80u | (Code & 0x3Fu));
  } else {
    Out += static_cast<char>(0xE0u | (Code >> 12));
    Out += static_cast<char>(0x80u | ((Code >> 6) & 0x3Fu));
    Out += static_cast<char>(0x80u | (Code & 0x3Fu));
  }
}

}  // namespace

std::string HillNameForDisplay(std::string_view Bytes) {
  if (IsValidUtf8(Bytes)) return std::string(Bytes);
  std::string Out;
  Out.reserve(Bytes.size() * 2);
  for (const char Byte : Bytes) {
    const auto c = static_cast<unsigned char>(Byte);
    if (c < 0x80)
      AppendUtf8(Out, c);
    else if (c < 0xC0)
      AppendUtf8(Out, kCp1251High[c - 0x80u]);
    else
      AppendUtf8(Out, char32_t{0x0410} + (c - 0xC0u));
  }
  return Out;
}

}  // namespace zv
