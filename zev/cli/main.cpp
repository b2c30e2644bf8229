// zev: the dictionary as the library sees it, and the checks and repairs
// that a new dictionary file needs before it is shipped.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "writing/os.h"

namespace {

int run(int argc, char** argv)
{
    CLI::App app("zev: what the VELTORIX dictionary answers on this machine, and the checks "
                 "and repairs of dictionary files.",
                 "zev");
    app.footer(zev::kFooter);
    app.require_subcommand(0, 1);
    // Options are -x and --name on every system: an argument such as
    // /var/lib/DICO-FR.ZEV is a file, never a Windows-style option.
    app.allow_windows_style_options(false);
    bool version = false;
    bool version_json = false;
    app.add_flag("--version", version,
                 "Print the library's version and the installed dictionary's version label");
    zev::add_format_option(app, version_json, zev::kAboutKeys);
    app.get_option("--format")->description("With --version: text, or json: one JSON object (see below)");

    std::vector<std::pair<CLI::App*, zev::Run>> commands;
    CLI::App* help = nullptr;
    for (const zev::Command& command : zev::commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        commands.emplace_back(sub, command.declare(*sub));
        if (command.declare == zev::declare_help)
            help = sub;
    }

    std::vector<char*> args(argv, argv + argc);
    if (int refused = zev::screen_command_line(app, *help, args); refused >= 0)
        return refused;

    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cout.flush();
        std::fprintf(stderr, "zev: %s\n", zev::parse_error_text(app, e).c_str());
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
            zev::suggest_option(app);
        std::fprintf(stderr, "Run \"zev --help\" or \"zev COMMAND --help\" for more.\n");
        return zev::kExitUsage;
    }

    if (version)
        return zev::run_about(version_json);
    if (app.count("--format") == 0)
        for (const auto& [sub, run_command] : commands)
            if (sub->parsed())
                return run_command();
    std::fprintf(stderr, "zev: %s\n",
                 app.count("--format") != 0 ? "--format goes with --version or after a command"
                                            : "a command is required (a subcommand is required)");
    std::fprintf(stderr, "Run \"zev --help\" for the commands.\n");
    return zev::kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    zev::os::prepare_streams();
    argv = zev::os::utf8_arguments(argc, argv);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zev: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zev: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zev: unexpected error\n");
    }
    return zev::kExitUsage;
}
