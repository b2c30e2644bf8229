// The command table: every command of zev, each declared in a file of its
// own (commands/NAME.cpp) with its arguments, its options, its help and the
// function that runs it.
#ifndef VELTORIX_ZEV_COMMAND_H
#define VELTORIX_ZEV_COMMAND_H

#include <CLI/CLI.hpp>

#include <functional>
#include <span>

namespace zev {

// Runs a parsed command and returns zev's exit status (exit_status.h).
using Run = std::function<int()>;

struct Command {
    const char* name;
    const char* summary;   // one line, for zev --help
    // Declares the command's arguments and options on `command`, bound to
    // values of the command's own, and its help; returns what runs it with
    // those values once the command line is parsed.
    Run (*declare)(CLI::App& command);
};

// The commands, in the order zev --help lists them.
std::span<const Command> commands();

// Each command's declaration, in its own file.
#define COMMAND(name, summary) Run declare_##name(CLI::App& command);
#include "cli/commands.def"
#undef COMMAND

// zev --version: the library's version and the installed dictionary's;
// `json`: as one JSON object.
int run_about(bool json);

// The keys of zev --version --format json.
constexpr char kAboutKeys[] =
    "library, dictionary (the installed dictionary's version\n"
    "label, null when it has none), load_status, load_status_meaning.";

}  // namespace zev

#endif
