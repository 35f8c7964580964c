// zuviran-cli: plays games, scores and draws saved logs without a window.
#include <iostream>

#include "cli/Command.h"

int main(int argc, char** argv) {
  return zv::RunCli(argc, argv, std::cout, std::cerr);
}
