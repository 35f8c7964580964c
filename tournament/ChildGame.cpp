/*
 * Turns a game and its limits into the argument list of a play process, and reads back whole a
 * file that such a process may have left. The words stay separate and unquoted here.
 */
#include "tournament/ChildGame.h"

#include <fstream>
#include <sstream>

namespace zv {

std::vector<std::string> PlayArgv(const std::string& Program, const TChildGame& Game,
                                  const TChildGameLimits& Limits) {
  std::vector<std::string> Argv = {Program,    "play",
                                   "--size",   std::to_string(Game.Size),
                                   "--ants",   std::to_string(Game.Ants),
                                   "--turns",  std::to_string(Game.Turns),
                                   "--map",    Game.Map.Text(),
                                   "--result", Game.ResultPath,
                                   "--log",    Game.LogPath};
  // Presence is tested, not value: a limit set to 0 is still passed on, while an unset one leaves
  // its option out.
  if (Limits.CallTimeoutMs)
    Argv.insert(Argv.end(), {"--call-timeout", std::to_string(*Limits.CallTimeoutMs)});
  if (Limits.PlayerTimeS)
    Argv.insert(Argv.end(), {"--player-time", std::to_string(*Limits.PlayerTimeS)});
  if (Limits.PlayerMemoryMb)
    Argv.insert(Argv.end(), {"--player-memory", std::to_string(*Limits.PlayerMemoryMb)});
  if (Limits.InProcess) Argv.push_back("--in-process");
  // A game a player's error stopped is played all the same: its job exits 0, as
  // GNU parallel and Slurm are to count it done.
  Argv.push_back("--tournament-game");
  // A seat is told by position alone, so the order of Game.Players must be kept.
  Argv.insert(Argv.end(), Game.Players.begin(), Game.Players.end());
  return Argv;
}

std::string ReadWholeFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return {};
  std::ostringstream Text;
  // An empty file inserts no characters, which sets failbit on Text; str() still gives the empty
  // text, the same answer as for a file that did not open.
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace zv
