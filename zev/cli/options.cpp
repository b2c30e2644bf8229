#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace zev {

const char kFooter[] =
    "Strings are printed in UTF-8; with --raw, as stored (ISO 8859-1 bytes).\n"
    "Exit status: 0 found, accepted or done; 1 not found, not accepted or cannot be\n"
    "sealed; 2 bad usage, or input that cannot be read or converted; 3 the table\n"
    "asked for is not in the dictionary.";

const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name is empty") : std::string(); },
    "", "FILE");

void add_input(CLI::App& command, const char* name, std::string& file, const char* description)
{
    command.add_option(name, file, std::string(description) + " (-: standard input)")
        ->required()
        ->check(kFileName);
}

void add_query_options(CLI::App& command, QueryOptions& options)
{
    command.add_option("--file", options.file,
                       "Answer from this dictionary file instead of the installed one")
        ->type_name("FILE")
        ->check(kFileName);
    command.add_flag("--strict", options.strict,
                     "Answer nothing, exit status 1, unless the dictionary file (given with "
                     "--file, or the installed one) is what answers");
    command.add_flag("--raw", options.raw,
                     "Strings as stored (ISO 8859-1), in the arguments and the output");
}

void add_builtin_option(CLI::App& command, bool& builtin)
{
    CLI::Option* option = command.add_flag(
        "--builtin", builtin, "The built-in dictionary, whatever dictionary file is installed");
    for (const char* other : {"--file", "--strict"})
        if (CLI::Option* excluded = command.get_option_no_throw(other))
            option->excludes(excluded);
}

void add_format_option(CLI::App& command, bool& json, const char* keys)
{
    // The option's text lives as long as the command: the help reads it
    // after the parse.
    auto format = std::make_shared<std::string>("text");
    command.add_option("--format", *format, "text, or json: one JSON object (see below)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}))
        ->each([format, &json](const std::string& value) { json = value == "json"; });
    // Printed before the footer that set_help() gives.
    command.footer([keys] { return std::string("With --format json, the keys: ") + keys; });
}

void set_help(CLI::App& command, const std::string& text,
              std::initializer_list<const char*> examples, const char* footer)
{
    std::string help = text;
    if (!help.empty() && help.back() != '\n')
        help += '\n';
    if (examples.size() != 0) {
        help += examples.size() == 1 ? "Example:\n" : "Examples:\n";
        for (const char* example : examples)
            help += std::string("  ") + example + "\n";
    }
    // The first line of the footer names --raw: not for a command without it.
    if (footer == kFooter && command.get_option_no_throw("--raw") == nullptr)
        help += std::string("Strings are printed in UTF-8.\n") + (std::strchr(kFooter, '\n') + 1);
    else
        help += footer;
    command.footer(help);
}

bool raw_and_json_usable(bool raw, bool json)
{
    if (json && raw) {
        std::fprintf(stderr, "zev: --raw and --format json do not go together: JSON is UTF-8\n");
        return false;
    }
    return true;
}

}  // namespace zev
