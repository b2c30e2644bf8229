/*
 * Catches slips on the command line on both sides of the CLI11 parse. screen_command_line() comes
 * first: it may rewrite the argument vector, and may refuse the line with a message and an exit
 * status. After a parse that failed, parse_error_text() words the error and suggest_option() adds
 * a hint, both from the arguments left over by the command that the parse reached. Hints before
 * and after the parse share nearest(), so a word too far from the known names gets none.
 */
#include "cli/usage.h"

#include <cstdio>
#include <string>

#include "cli/exit_status.h"
#include "cli/suggest.h"

namespace zev {

namespace {

// The long names of a command's options, as typed ("--file").
std::vector<std::string> option_names(const CLI::App& command)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    }
    return names;
}

// An option as typed, without its "=value".
std::string option_word(const std::string& argument)
{
    return argument.substr(0, argument.find('='));
}

// "Did you mean ...?" when a name is near `word`; false when none is.
bool print_nearest(const std::string& word, const std::vector<std::string>& names)
{
    // The dashes count in the length: "--fiel" has six characters, so two edits are allowed, and
    // "--file" is one swap away.
    std::string near = nearest(word, names);
    if (!near.empty())
        std::fprintf(stderr, "Did you mean \"%s\"?\n", near.c_str());
    return !near.empty();
}

// The command that the parse reached: a subcommand, or zev itself.
const CLI::App& parsed_command(const CLI::App& app)
{
    const CLI::App* command = &app;
    // Without a filter, get_subcommands() gives the subcommands that the parse met; when there are
    // none, the app itself stays.
    for (const CLI::App* parsed : app.get_subcommands())
        command = parsed;
    return *command;
}

}  // namespace

int screen_command_line(const CLI::App& app, const CLI::App& help, std::vector<char*>& args)
{
    // Static because `args` still points to it after the return.
    static char help_flag[] = "--help";
    // "zev help check" becomes "zev check --help", and "zev help" alone "zev --help"; help
    // followed by an option is not rewritten.
    if (args.size() >= 2 && help.check_name(args[1]) && (args.size() == 2 || args[2][0] != '-')) {
        if (args.size() > 3) {
            std::fprintf(stderr, "zev: help takes one COMMAND, not %zu\n", args.size() - 2);
            return kExitUsage;
        }
        args.erase(args.begin() + 1);
        args.push_back(help_flag);
    }
    if (args.size() < 2)
        return -1;

    std::string first = args[1];
    if (first[0] == '-') {
        if (app.get_option_no_throw(first) != nullptr)
            return -1;
        std::fprintf(stderr, "zev: unknown option \"%s\"\n", first.c_str());
        print_nearest(option_word(first), option_names(app));
        std::fprintf(stderr, "Run \"zev --help\" for the options and commands.\n");
        return kExitUsage;
    }

    // An unknown command is named as such, not taken for a stray argument.
    std::vector<std::string> names;
    // Nothing is parsed yet: the filter that accepts everything makes this list the declared
    // commands.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->check_name(first))
            return -1;
        names.push_back(command->get_name());
    }
    std::fprintf(stderr, "zev: unknown command \"%s\"\n", first.c_str());
    print_nearest(first, names);
    std::fprintf(stderr, "Run \"zev --help\" for the commands.\n");
    return kExitUsage;
}

std::string parse_error_text(const CLI::App& app, const CLI::ParseError& error)
{
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr)
        return error.what();
    std::vector<std::string> options;
    // A lone "-" is no option, since it stands for standard input.
    for (const std::string& argument : parsed_command(app).remaining())
        if (argument.size() > 1 && argument[0] == '-')
            options.push_back(argument);
    if (options.empty())
        return error.what();
    std::string text = options.size() == 1 ? "The following argument was not expected: "
                                           : "The following arguments were not expected: ";
    for (std::size_t i = 0; i < options.size(); ++i)
        text += (i == 0 ? "" : " ") + options[i];
    return text;
}

void suggest_option(CLI::App& app)
{
    const CLI::App* command = &parsed_command(app);
    for (const std::string& argument : command->remaining()) {
        std::string word = option_word(argument);
        if (word.empty())
            continue;
        // The first argument with a near name ends the search, so at most one hint is printed.
        if (word[0] == '-' && print_nearest(word, option_names(*command)))
            return;
    }
}

}  // namespace zev
