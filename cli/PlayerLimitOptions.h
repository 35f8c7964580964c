// The options of the players' limits and isolation that a tournament and a match pass on
// to every game they play: --call-timeout, --player-time, --player-memory, --in-process.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>

#include "tournament/ChildGame.h"

namespace zv {

class TPlayerLimitOptions {
 public:
  // Declares the options on Sub, which must outlive this object's use.
  void Add(CLI::App& Sub);
  // The limits given on the command line; false, with a Russian message on Err, when one
  // is not above zero.
  bool Take(TChildGameLimits& Limits, std::ostream& Err) const;

 private:
  CLI::Option* CallTimeout_ = nullptr;
  CLI::Option* PlayerTime_ = nullptr;
  CLI::Option* PlayerMemory_ = nullptr;
  int64_t CallTimeoutValue_ = 0, PlayerTimeValue_ = 0, PlayerMemoryValue_ = 0;
  bool InProcess_ = false;
};

}  // namespace zv
