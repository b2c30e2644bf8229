// zev help COMMAND: the help of a command. zev help [COMMAND] is turned into
// zev [COMMAND] --help before the parse (usage.h), so that what runs here is
// only a help given an option instead of a command.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/exit_status.h"

namespace zev {

Run declare_help(CLI::App& command)
{
    auto topic = std::make_shared<std::string>();
    command.add_option("COMMAND", *topic, "A command, such as label");
    return [topic] {
        std::fprintf(stderr, "zev: help takes a COMMAND, such as: zev help label\n");
        return static_cast<int>(kExitUsage);
    };
}

}  // namespace zev
