// Slips on the command line: a misspelled command or option is named with
// the nearest one, and zev help [COMMAND] stands for zev [COMMAND] --help.
#ifndef VELTORIX_TOOLS_ZEV_USAGE_H
#define VELTORIX_TOOLS_ZEV_USAGE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zev {

// Before the parse: rewrites `args` (argv, the program's name first) from
// help [COMMAND] to [COMMAND] --help, `help` being the help command; then
// reports an unknown command, or an unknown option before the command. The
// exit status when the command line is refused (the message written), or
// -1 to go on and parse `args`.
int screen_command_line(const CLI::App& app, const CLI::App& help, std::vector<char*>& args);

// What a parse that failed with `error` says: for arguments it did not
// expect, the options among them alone when some are (an unknown option
// makes the parse take the word after it for an argument, and leave over a
// file that is right), else every one.
std::string parse_error_text(const CLI::App& app, const CLI::ParseError& error);

// After a parse that found arguments it did not expect: "Did you mean ...?"
// with the nearest option of the command parsed (or of zev itself), if one
// is near enough.
void suggest_option(CLI::App& app);

}  // namespace zev

#endif
