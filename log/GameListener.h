// IGameListener: the eleven operations through which log events are applied to a
// mirror of the world (the world view, the headless mirror). A plain abstract class:
// the replay holds listeners by plain pointers and never owns or counts them.
#pragma once

#include <cstdint>
#include <string>

#include "base/Point.h"

namespace zv {

class IGameListener {
 public:
  virtual ~IGameListener() = default;

  // A new, empty world of Size x Size cells begins.
  virtual void InitMap(int32_t Size) = 0;
  // The next anthill (numbered from 0) stands at Position with the display name Name.
  virtual void AddHill(const TPoint& Position, const std::string& Name) = 0;
  // Amount food units are added to the cell at Position.
  virtual void AddFood(const TPoint& Position, int32_t Amount) = 0;
  // A new ant, numbered after all earlier ants, is born in the cell of hill HillIndex.
  virtual void AddAnt(int32_t HillIndex) = 0;
  // The ant's move by (Dx, Dy), as TGameState::MoveAnt.
  virtual void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) = 0;
  // The ant's bite at the neighbouring cell (Dx, Dy), as TGameState::BiteAt.
  virtual void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) = 0;
  // The ant picks up food in its cell, as TGameState::GetFood.
  virtual void Get(int32_t AntIndex) = 0;
  // The ant puts down the food it carries, as TGameState::PutFood.
  virtual void Put(int32_t AntIndex) = 0;
  // The ant marks its cell with SmellValue, as TGameState::SetSmell.
  virtual void Smell(int32_t AntIndex, int32_t SmellValue) = 0;
  // The end of a turn, as TGameState::NextTurn.
  virtual void EndTurn() = 0;
  // The end of the game.
  virtual void EndGame() = 0;

 protected:
  IGameListener() = default;
  IGameListener(const IGameListener&) = default;
  IGameListener& operator=(const IGameListener&) = default;
};

}  // namespace zv
