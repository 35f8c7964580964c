// The exit codes of zuviran-cli, one list for every command and every game a tournament
// or a match runs. A command returns nothing outside this list; `--help` and the manual
// say which command returns which.
#pragma once

namespace zv {

enum TExitCode : int {
  kExitDone = 0,        // the command did what it was asked
  kExitFailed = 1,      // the game, the log or a write failed; the message says why
  kExitBadInput = 2,    // a bad command line or input: an option, a player, a file
  kExitDifferent = 3,   // a check found a difference (verify, diff, check)
  kExitUndecided = 4,   // a test ended without a decision
  kExitSignalBase = 128 // stopped by a signal: 128 plus its number (130 SIGINT, 143 SIGTERM)
};

}  // namespace zv
