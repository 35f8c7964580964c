// The host's model of one batch: the cells its ants see, played on as the engine plays a
// hill's turn, so that the host shows each ant of the batch the view the engine will build
// at that ant's step. Built from what the batch says only; both the host program and the
// tests compile it.
//
// An ant's action changes only its own cell and at most one neighbour, all in its view,
// and no ant of the hill whose turn it is can be bitten in that turn: from the start views,
// the ants' places relative to one another and the answers, every later view follows,
// except where it shows a cell whose food depends on what no view shows (after a pick-up
// from a cell with food, after a bite into a cell with an enemy and no visible food).
#pragma once

#include <cstdint>

#include "host/HostProtocol.h"

namespace zv::host {

class TTurnModel {
 public:
  // Starts on Batch, which must hold its counts within kBatchAnts and kBatchOthers and
  // stay unchanged while the model is used.
  void Start(const TBatch& Batch);
  // The view of the batch's ant Index once the ants before it have acted (each applied
  // by Apply): false when it shows a cell whose food the model cannot know, or when the
  // view of this ant or of one before it did not pack.
  bool ViewOf(uint32_t Index, TAntView& View);
  // What the answer Action of the ant Index, shown View, does to the model. The caller
  // applies nothing after a failed call or a code outside 0..9.
  void Apply(uint32_t Index, const TAntView& View, const TAntAction& Action);

 private:
  // A cell: how many of the hill's ants stand there, and, once an ant's action changed
  // it, its record as it is now (OwnAnt aside, which depends on the viewer).
  struct TCell {
    uint32_t Key;
    uint32_t Generation;
    int32_t OwnAnts;
    uint8_t Changed;
    uint8_t FoodUnknown;
    TCellView Record;
  };
  static constexpr uint32_t kTableSize = 8192;  // over twice the cells a batch can name
  static uint32_t KeyOf(int32_t Dx, int32_t Dy) {
    return (static_cast<uint32_t>(Dx) & 0xffffu) << 16 | (static_cast<uint32_t>(Dy) & 0xffffu);
  }
  // Counts the hill's ants in their cells, and notes the batch's ants' places.
  void Count();
  TCell* Find(uint32_t Key) const;
  TCell& Insert(uint32_t Key);
  // The cell at Key, now changed, its record from Current (as Index was shown it).
  TCell& Change(uint32_t Key, const TCellView& Current);

  const TBatch* Batch_ = nullptr;
  uint32_t Generation_ = 0;
  uint32_t Changed_ = 0;  // cells changed so far in this batch
  bool Counted_ = false;
  uint32_t Copied_ = 0;  // start views copied into Views_
  uint32_t Apart_ = 0;   // the first ant whose view did not pack (kBatchAnts: none)
  int32_t X_[kBatchAnts] = {};
  int32_t Y_[kBatchAnts] = {};
  mutable TCell Table_[kTableSize] = {};
  TAntView Views_[kBatchAnts] = {};  // the start views, the model's own copy
};

}  // namespace zv::host
