#include "cli/command.h"

namespace zev {

namespace {

constexpr Command kCommands[] = {
#define COMMAND(name, summary) {#name, summary, declare_##name},
#include "cli/commands.def"
#undef COMMAND
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace zev
