// zuviran-cli: plays games, scores and draws saved logs without a window.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/Command.h"
#include "sim/FaultGuard.h"

int main(int argc, char** argv) {
  // A file that reaches the process's file size limit fails its write, which the command
  // reports (exit 1, the file named, the old one kept), instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const int Code = zv::RunCli(argc, argv, std::cout, std::cerr);
  if (zv::TFaultGuard::ProcessUnsound()) {
    // The exit handlers would wait for a lock a player's fault left held.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(Code);
  }
  return Code;
}
