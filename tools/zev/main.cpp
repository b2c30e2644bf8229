// zev: the dictionary as the library sees it, and the checks and repairs
// that a new dictionary file needs before it is shipped.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "commands.h"
#include "dictionary/record_reader.h"
#include "os.h"
#include "status.h"

namespace {

// Set on the app before the commands are added, since a command inherits the footer its parent has
// at that moment. A command that sets a footer of its own replaces the inherited one, which is why
// those texts end by appending this one again.
constexpr char kFooter[] =
    "Strings are printed in UTF-8; with --raw, as stored (ISO 8859-1 bytes).\n"
    "Exit status: 0 found, accepted or done; 1 not found, not accepted or cannot be\n"
    "sealed; 2 bad usage, or input that cannot be read or converted.";

// One object receives the values of every command. CLI11 keeps references to these members, so the
// object has to live until the parse is over. Commands share members (label, record, info and dump
// all fill table; seal and import both fill seal), which works because a run accepts a single
// command.
struct Arguments {
    zev::QueryOptions query;
    std::string table, code, qualifier1, qualifier2;
    std::uint32_t position = 0;
    std::string file, out;
    zev::CheckOptions check;
    zev::SealOptions seal;
    std::string check_format = "text";
};

// A file name: never empty ("-" names standard input or output).
const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name is empty") : std::string(); },
    "", "FILE");

// Gives a command the options that choose and print the dictionary. They all write to the same
// a.query, so the handlers called at the end of run receive it whichever command was given.
void add_query_options(CLI::App* command, Arguments& a)
{
    command->add_option("--file", a.query.file,
                        "Answer from this dictionary file instead of the installed one")
        ->type_name("FILE")
        ->check(kFileName);
    command->add_flag("--raw", a.query.raw,
                      "Strings as stored (ISO 8859-1), in the arguments and the output");
}

// Declares the commands, rejects an unknown first word, parses, then calls the handler of the
// command that was given and returns its exit status. Exceptions other than the parser's own pass
// through to main.
int run(int argc, char** argv)
{
    Arguments a;
    CLI::App app("zev: what the VELTORIX dictionary answers on this machine, and the checks "
                 "and repairs of dictionary files.",
                 "zev");
    app.footer(kFooter);
    // Exactly one command: none or two is a parse error. The chain of tests at the end of run
    // relies on this when it takes import as the only case left.
    app.require_subcommand(1);
    // Options are -x and --name on every system: an argument such as
    // /var/lib/DICO-FR.ZEV is a file, never a Windows-style option.
    app.allow_windows_style_options(false);

    CLI::App* label = app.add_subcommand("label", "Print the label of CODE in TABLE");
    label->add_option("TABLE", a.table, "Table name, such as G09")->required();
    label->add_option("CODE", a.code, "Code in the table, such as 75")->required();
    label->add_option("Q1", a.qualifier1, "First qualifier (none: empty)");
    label->add_option("Q2", a.qualifier2, "Second qualifier (none: empty)");
    add_query_options(label, a);
    label->footer(std::string(
        "A stored qualifier that begins with * matches any qualifier asked for.\n") + kFooter);

    CLI::App* record = app.add_subcommand(
        "record", "Print the record at POSITION of TABLE: code, qualifiers, label");
    record->add_option("TABLE", a.table, "Table name")->required();
    // The range includes both ends: 0 and 65535 are passed on to run_record, while 65536 is
    // refused by the parser and ends with kExitUsage.
    record->add_option("POSITION", a.position, "1 for the table's first record")
        ->required()
        ->check(CLI::Range(0u, 65535u));
    add_query_options(record, a);

    CLI::App* info = app.add_subcommand(
        "info", "Print a table's description, field, record count and largest record size");
    info->add_option("TABLE", a.table, "Table name")->required();
    add_query_options(info, a);

    CLI::App* tables = app.add_subcommand(
        "tables", "List the tables: name, records, largest record size, description");
    add_query_options(tables, a);

    CLI::App* dump = app.add_subcommand(
        "dump", "Print every record of TABLE, or of every table, in dictionary order");
    // Not required, unlike the TABLE of label, record and info: when it is left out, a.table stays
    // empty and run_dump is called with the empty name.
    dump->add_option("TABLE", a.table, "Table name (none: every table)");
    add_query_options(dump, a);
    dump->footer(std::string(
        "One line a record: table, code, first and second qualifier, label. Lines of a\n"
        "table that no query returns (later runs, tables NOM_TABLE does not list) are\n"
        "named on standard error.\n") + kFooter);

    CLI::App* version = app.add_subcommand(
        "version", "Print the version, checksum, table count, load status and file used");
    add_query_options(version, a);
    version->footer(std::string(
        "The load status tells where the answers come from: 0, the dictionary file;\n"
        "otherwise the built-in text, and why the file was not used.\n") + kFooter);

    CLI::App* check = app.add_subcommand(
        "check", "Say whether a dictionary file would be accepted, and if not why");
    check->add_option("FILE", a.check.file, "Dictionary file (-: standard input)")
        ->required()
        ->check(kFileName);
    check->add_flag("--strict", a.check.strict,
                    "Not accepted either when a warning names a record or table that no "
                    "query finds");
    // Parsed as text so that the parser can refuse other words; it becomes the boolean
    // a.check.json only after the parse. Without the option the initial value "text" of Arguments
    // stands.
    check->add_option("--format", a.check_format, "text (the default) or json")
        ->check(CLI::IsMember({"text", "json"}));
    check->footer(std::string(
        "The file is read by the library's own load: accepted means load status 0.\n"
        "Otherwise the reasons say which line or record is at fault. Warnings name\n"
        "what a load accepts but no query would return as meant, each with its line\n"
        "and what to do: a blank or short line, a table split into runs, a table\n"
        "NOM_TABLE or NOM_CHAMP does not list, a code hidden by an earlier line, a\n"
        "trailing space in a table name or code, a Checksum line other than the last,\n"
        "mixed line ends, a length column that disagrees with its label, a missing\n"
        "Version record. With --strict, those that leave a record or table unreachable\n"
        "make the exit status 1.\n") + kFooter);

    const char* kForce = "Write even when a record or table would be unreachable";
    CLI::App* seal = app.add_subcommand(
        "seal", "Rewrite the length columns and the Checksum line: the file is accepted");
    seal->add_option("FILE", a.seal.file, "Dictionary file (-: standard input)")
        ->required()
        ->check(kFileName);
    seal->add_option("-o,--output", a.seal.out, "Write the sealed file here instead (-: standard output)")
        ->type_name("OUT")
        ->check(kFileName);
    seal->add_flag("--force", a.seal.force, kForce);
    seal->footer(std::string(
        "Every length column becomes its label's length (an empty one is filled in);\n"
        "every Checksum line of G999 is dropped and one, with the digest of all the\n"
        "lines before it, ends the file. The result is written beside the target, loaded\n"
        "to prove it is accepted, and renamed over the target (a symbolic link stays\n"
        "one: the file it points to is replaced). Refused, with nothing written and\n"
        "every line at fault named: a line over ") + std::to_string(veltorix::kLineMax) +
        " characters, a line whose length\n"
        "column is missing or not a number; and, unless --force, what check warns of as\n"
        "unreachable.\n" + kFooter);

    CLI::App* exporter = app.add_subcommand(
        "export", "Write a dictionary file as UTF-8 tab-separated text");
    exporter->add_option("FILE", a.file, "Dictionary file (-: standard input)")
        ->required()
        ->check(kFileName);
    exporter->add_option("-o,--output", a.out, "Write here instead of standard output")
        ->type_name("OUT")
        ->check(kFileName);

    CLI::App* importer = app.add_subcommand(
        "import", "Write a sealed dictionary file from UTF-8 tab-separated text");
    importer->add_option("TSV", a.seal.file, "Tab-separated text (-: standard input)")
        ->required()
        ->check(kFileName);
    // Required here but optional for seal: the input is tab-separated text, so there is no
    // dictionary file to fall back on as the target.
    importer->add_option("-o,--output", a.seal.out, "The dictionary file to write (-: standard output)")
        ->type_name("FILE")
        ->required()
        ->check(kFileName);
    importer->add_flag("--force", a.seal.force, kForce);
    exporter->footer(std::string(
        "One line a line of the file, its columns as they are, LF-ended. ISO 8859-1\n"
        "becomes UTF-8, and the byte 0x92 the quotation mark \xE2\x80\x99 (Windows-1252).\n") +
                     kFooter);
    importer->footer(std::string(
        "The reverse of export: UTF-8 back to ISO 8859-1 (\xE2\x80\x99 to 0x92), CR LF line\n"
        "ends, then sealed as zev seal does, refused as it refuses. A character without\n"
        "a byte is an error naming its line and column.\n") + kFooter);

    // An unknown command is named as such, not taken for a stray argument.
    if (argc > 1 && argv[1][0] != '-') {
        // Looks only at the first argument, and only if it does not begin with a dash. For example
        // "zev lable G09 75" stops here with the word "lable" in the message, before the parser
        // sees the rest; "zev --help" goes straight to the parser.
        bool known = false;
        // The overload with a filter goes through the declared commands. The one without arguments
        // gives the commands already parsed, and none is at this point.
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
            known = known || command->check_name(argv[1]);
        if (!known) {
            std::fprintf(stderr, "zev: unknown command \"%s\"\nRun \"zev --help\" for the "
                                 "commands.\n", argv[1]);
            return zev::kExitUsage;
        }
    }

    try {
        // The order of the handlers matters: both help exceptions derive from ParseError, so the
        // general handler would take a request for help as bad usage if it came first. For help,
        // app.exit prints the text and returns the exit status.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Anything already waiting in std::cout goes out first, so that the message on standard
        // error comes after it.
        std::cout.flush();
        std::fprintf(stderr, "zev: %s\nRun \"zev --help\" or \"zev COMMAND --help\" for more.\n",
                     e.what());
        return zev::kExitUsage;
    }

    // A successful parse has marked one command, so at most one of these tests holds, and import
    // is what remains when none does. A new command needs its test before the last return.
    if (label->parsed())
        return zev::run_label(a.query, a.table, a.code, a.qualifier1, a.qualifier2);
    if (record->parsed())
        return zev::run_record(a.query, a.table, a.position);
    if (info->parsed())
        return zev::run_info(a.query, a.table);
    if (tables->parsed())
        return zev::run_tables(a.query);
    if (dump->parsed())
        return zev::run_dump(a.query, a.table);
    if (version->parsed())
        return zev::run_version(a.query);
    if (check->parsed()) {
        a.check.json = a.check_format == "json";
        return zev::run_check(a.check);
    }
    if (seal->parsed())
        return zev::run_seal(a.seal);
    if (exporter->parsed())
        return zev::run_export(a.file, a.out);
    return zev::run_import(a.seal);
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before run, because the parser and the handlers already use the standard streams.
    zev::os::prepare_streams();
    try {
        // bad_alloc derives from std::exception and so has to be caught first to get its own
        // message. Each handler only prints; control then falls to the return below, so that a
        // failure by exception ends with the same status as bad usage.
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
