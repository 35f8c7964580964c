#include "cli/Command.h"
namespace zv {
std::unique_ptr<TCommand> MakeReportCommand(CLI::App&) { return nullptr; }
}  // namespace zv
