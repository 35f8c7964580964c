#include "sim/WorldMirror.h"

#include <array>

#include "base/Checked.h"
#include "base/Utf8.h"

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
    State_->AddHill(std::make_unique<TAntsHill>(State_->HillCount(), ShownText(Name), Position,
                                                &State_->Timer(), 0));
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
  // Three steps, each dropping its own errors: a drawing that fails (a debug-mode rebuild,
  // say) must not keep the mirrored world from advancing, or what is drawn would change
  // the replayed game itself (stun lengths, fading smells), and the finished turn still
  // reaches the screen.
  if (Observer_) DropErrors([&] { Observer_->TurnEnding(); });
  DropErrors([&] { State_->NextTurn(); });
  if (Observer_) DropErrors([&] { Observer_->TurnEnded(); });
}

void TWorldMirror::EndGame() {
  GameInProgress_ = false;
  if (Observer_) Observer_->GameEnded();
}

}  // namespace zv
