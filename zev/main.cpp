// zev: the dictionary as the library sees it, and the checks and repairs
// that a new dictionary file needs before it is shipped.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "dictionary/record_reader.h"
#include "os.h"
#include "status.h"
#include "usage.h"

namespace {

// Builds the command line of zev, parses it and hands it to one run_ function whose return value
// is the exit status. The parser stores what it reads straight into one Arguments object, which
// run() completes after the parse (JSON or not) and passes on piece by piece. Control goes from
// main() to run(), then through the declarations, the screening of the arguments, the parse and a
// chain of tests for the subcommand given. Settings on the root app come before the subcommands,
// which copy some of them when created. Errors that no command handles end in main() with the
// status for bad usage.
constexpr char kFooter[] =
    "Strings are printed in UTF-8; with --raw, as stored (ISO 8859-1 bytes).\n"
    "Exit status: 0 found, accepted or done; 1 not found, not accepted or cannot be\n"
    "sealed; 2 bad usage, or input that cannot be read or converted.";

// Where the parser puts every value, for all the commands at once. Exactly one command runs, so
// commands may share a field: `table` serves six of them, and `seal` both seal and import. A new
// command can reuse a field as long as its default suits both.
struct Arguments {
    zev::QueryOptions query;
    std::string table, code, qualifier1, qualifier2;
    // Wider than the accepted range of 0 to 65535, which the option's own check enforces: 70000 is
    // refused at the parse and does not reach run_record.
    std::uint32_t position = 0;
    std::string file, out;
    zev::CheckOptions check;
    zev::SealOptions seal;
    zev::ExportOptions exporter;
    // The default matters for the commands that have no --format: it stays "text" for them, so the
    // JSON flag worked out after the parse is false.
    std::string format = "text";
    std::string text, new_file, topic;
};

// A file name: never empty ("-" names standard input or output).
const CLI::Validator kFileName(
    [](std::string& name) { return name.empty() ? std::string("a file name is empty") : std::string(); },
    "", "FILE");

// A file that the command reads, "-" for standard input.
void add_input(CLI::App* command, const char* name, std::string& file, const char* description)
{
    // The parser keeps a reference to `file` and writes through it during the parse, so the string
    // has to outlive the App. The check refuses an empty operand, as in zev check "", since a
    // validator that returns a text fails with that text; "-" passes as it is.
    command->add_option(name, file, std::string(description) + " (-: standard input)")
        ->required()
        ->check(kFileName);
}

// The options shared by the commands that query a dictionary. Each command gets its own --file and
// --raw, bound to the same two fields of `a.query`, so the run_ functions need not know which
// command set them.
void add_query_options(CLI::App* command, Arguments& a)
{
    command->add_option("--file", a.query.file,
                        "Answer from this dictionary file instead of the installed one")
        ->type_name("FILE")
        ->check(kFileName);
    command->add_flag("--raw", a.query.raw,
                      "Strings as stored (ISO 8859-1), in the arguments and the output");
}

// --format: text (the default) or json, whose keys the help lists first.
void add_format_option(CLI::App* command, Arguments& a, const char* keys)
{
    // IsMember compares exactly: "json" passes, "JSON" is a usage error. The later test for "json"
    // can therefore treat everything else as text.
    command->add_option("--format", a.format, "text, or json: one JSON object (see below)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}));
    // A footer given as a function is kept apart from one given as a string, and the help prints
    // the function's text first. So a command may call footer() with a string afterwards without
    // losing the keys. The lambda copies only the pointer, so `keys` must be a string literal or
    // live as long as the command.
    command->footer([keys] { return std::string("With --format json, the keys: ") + keys; });
}

// Returns the exit status. Declaring the options happens outside the try around the parse, so a
// mistake in the declarations, such as two options of one name in a command, is thrown past it to
// main().
int run(int argc, char** argv)
{
    // Declared before `app`, which holds references into it, and so destroyed after it.
    Arguments a;
    CLI::App app("zev: what the VELTORIX dictionary answers on this machine, and the checks "
                 "and repairs of dictionary files.",
                 "zev");
    // Must precede every add_subcommand: a subcommand copies the footer of its parent when it is
    // created. record, info and tables show this text by that copy alone; a command that sets its
    // own footer string replaces the copy, which is why most of them append kFooter again.
    app.footer(kFooter);
    // Exactly one subcommand. The dispatch at the end of run() relies on it: when no earlier test
    // matches, the command can only be import.
    app.require_subcommand(1);
    // Options are -x and --name on every system: an argument such as
    // /var/lib/DICO-FR.ZEV is a file, never a Windows-style option.
    app.allow_windows_style_options(false);
    // The version text is empty because it is not what gets printed: the flag makes the parse
    // throw CallForVersion, and the handler below calls run_about() instead.
    app.set_version_flag("--version", "",
                      "Print the library's version and the installed dictionary's version label");

    CLI::App* label = app.add_subcommand("label", "Print the label of CODE in TABLE");
    label->add_option("TABLE", a.table, "Table name, such as G09")->required();
    label->add_option("CODE", a.code, "Code in the table, such as 75")->required();
    // Positional arguments are filled in the order they are declared, so Q2 can be given only
    // after Q1. To ask for a second qualifier alone, pass an empty first one: zev label G09 75 ""
    // X.
    label->add_option("Q1", a.qualifier1, "First qualifier (none: empty)");
    label->add_option("Q2", a.qualifier2, "Second qualifier (none: empty)");
    add_query_options(label, a);
    add_format_option(
        label, a,
        "table, code, qualifier1, qualifier2 (as asked,\n"
        "trimmed), label, load_status.");
    label->footer(std::string(
        "A stored qualifier that begins with * matches any qualifier asked for.\n") + kFooter);

    CLI::App* record = app.add_subcommand(
        "record", "Print the record at POSITION of TABLE: code, qualifiers, label");
    record->add_option("TABLE", a.table, "Table name")->required();
    record->add_option("POSITION", a.position, "1 for the table's first record")
        ->required()
        ->check(CLI::Range(0u, 65535u));
    add_query_options(record, a);

    CLI::App* info = app.add_subcommand(
        "info", "Print a table's description, field, record count and largest record size");
    info->add_option("TABLE", a.table, "Table name")->required();
    add_query_options(info, a);
    add_format_option(
        info, a,
        "table, description, field, records,\n"
        "largest_record_size, load_status; null for what the query cannot tell.");

    CLI::App* tables = app.add_subcommand(
        "tables", "List the tables: name, records, largest record size, description");
    add_query_options(tables, a);
    add_format_option(
        tables, a,
        "load_status, tables: a list of objects with\n"
        "table, records, largest_record_size (null when the table query cannot tell)\n"
        "and description.");

    CLI::App* dump = app.add_subcommand(
        "dump", "Print every record of TABLE, or of every table, in dictionary order");
    // Not required: without it `a.table` stays empty, which stands for every table. search uses
    // the same convention.
    dump->add_option("TABLE", a.table, "Table name (none: every table)");
    add_query_options(dump, a);
    dump->footer(std::string(
        "One line a record: table, code, first and second qualifier, label. Lines of a\n"
        "table that no query returns (later runs, tables NOM_TABLE does not list) are\n"
        "named on standard error.\n") + kFooter);

    CLI::App* version = app.add_subcommand(
        "version", "Print the version, checksum, table count, load status and file used");
    add_query_options(version, a);
    add_format_option(
        version, a,
        "version, checksum (null when there is none),\n"
        "tables, load_status, load_status_meaning, dictionary_file (null when no path is\n"
        "formed), dictionary_file_note (where the path comes from or why there is none;\n"
        "or null).");
    version->footer(std::string(
        "The load status tells where the answers come from: 0, the dictionary file;\n"
        "otherwise the built-in text, and why the file was not used.\n") + kFooter);

    CLI::App* check = app.add_subcommand(
        "check", "Say whether a dictionary file would be accepted, and if not why");
    add_input(check, "FILE", a.check.file, "Dictionary file");
    check->add_flag("--strict", a.check.strict,
                    "Not accepted either when a warning names a record or table that no "
                    "query finds");
    add_format_option(
        check, a,
        "file, accepted, load_status, load_status_meaning,\n"
        "lines, tables, covered_bytes, reasons and notes (lists of texts), warnings (a\n"
        "list of objects with line, null when the finding has none, message, todo and\n"
        "unreachable), strict_failed.");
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

    // One text for seal and import, which write through the same options and refuse for the same
    // reasons. export has its own wording, because its --force overrides a different refusal.
    const char* kForce = "Write even when a record or table would be unreachable, or when "
                         "the file has other names (hard links: they keep the old content)";
    const char* kBackup = "Keep the file replaced as FILE.bak";
    CLI::App* seal = app.add_subcommand(
        "seal", "Rewrite the length columns and the Checksum line: the file is accepted");
    add_input(seal, "FILE", a.seal.file, "Dictionary file");
    // Optional here, where an absent OUT leaves `a.seal.out` empty and the target is the file
    // itself. import binds the same field but requires it, its input being text and not a
    // dictionary.
    seal->add_option("-o,--output", a.seal.out, "Write the sealed file here instead (-: standard output)")
        ->type_name("OUT")
        ->check(kFileName);
    seal->add_flag("--force", a.seal.force, kForce);
    seal->add_flag("--backup", a.seal.backup, kBackup);
    // The leading std::string makes the + signs join strings, as two literals cannot be added. The
    // limit comes from kLineMax, so the help follows when the constant changes.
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
    add_input(exporter, "FILE", a.exporter.file, "Dictionary file");
    exporter->add_option("-o,--output", a.exporter.out, "Write here instead of standard output")
        ->type_name("OUT")
        ->check(kFileName);
    exporter->add_flag("--force", a.exporter.force,
                       "Write over a sealed dictionary, or a file with other names (hard links: "
                       "they keep the old content)");

    CLI::App* importer = app.add_subcommand(
        "import", "Write a sealed dictionary file from UTF-8 tab-separated text");
    add_input(importer, "TSV", a.seal.file, "Tab-separated text");
    importer->add_option("-o,--output", a.seal.out, "The dictionary file to write (-: standard output)")
        ->type_name("FILE")
        ->required()
        ->check(kFileName);
    importer->add_flag("--force", a.seal.force, kForce);
    importer->add_flag("--backup", a.seal.backup, kBackup);
    exporter->footer(std::string(
        "One line a line of the file, its columns as they are, LF-ended. ISO 8859-1\n"
        "becomes UTF-8, and the byte 0x92 the quotation mark \xE2\x80\x99 (Windows-1252).\n") +
                     kFooter);
    importer->footer(std::string(
        "The reverse of export: UTF-8 back to ISO 8859-1 (\xE2\x80\x99 to 0x92), CR LF line\n"
        "ends, then sealed as zev seal does, refused as it refuses. A character without\n"
        "a byte is an error naming its line and column.\n") + kFooter);

    CLI::App* search = app.add_subcommand(
        "search", "Print the records whose label holds TEXT, case and accents aside");
    search->add_option("TEXT", a.text, "Text to look for, such as ardeche")->required();
    search->add_option("TABLE", a.table, "Table name (none: every table)");
    add_query_options(search, a);
    // The accented letters are written as UTF-8 bytes, whatever the encoding of the source. A hex
    // escape takes in every hex digit that follows it, so the character after one must not be 0-9
    // or a-f; split the literal there if the text needs such a character.
    search->footer(std::string(
        "One line a record, as dump prints it: table, code, first and second qualifier,\n"
        "label; exit status 1 when no label holds TEXT. Upper and lower case are the\n"
        "same, and so are the letters with and without their accents (e, "
        "\xC3\xA9, \xC3\xA8, \xC3\x8A...;\n"
        "\xC3\xA6 is ae, \xC3\x9F ss) and the quotation marks \xE2\x80\x99 and '. "
        "Only the records that the\n"
        "queries return are searched.\n") + kFooter);

    CLI::App* differ = app.add_subcommand(
        "diff", "Print the records added, removed and changed from OLD to NEW");
    add_input(differ, "OLD", a.file, "Dictionary file");
    add_input(differ, "NEW", a.new_file, "Dictionary file");
    // Declared by hand, not with add_query_options, because diff reads two named files and a
    // --file option would have no meaning. Only this flag of `a.query` is passed to run_diff.
    differ->add_flag("--raw", a.query.raw, "Strings as stored (ISO 8859-1)");
    // kFooter is left out on purpose of its statuses: for diff, 1 means that the files differ, not
    // that something was not found.
    differ->footer(std::string(
        "Both files are read as a load reads them; a file that a load would not accept\n"
        "is named on standard error and compared as it stands, and one whose read stops\n"
        "(a line over ") + std::to_string(veltorix::kLineMax) +
        " characters, more than the store holds) is not compared.\n"
        "Records are compared as the label query sees them: by table, code and\n"
        "qualifiers, with the label that a lookup of them returns. A key repeated in a\n"
        "table counts once, with the label of its first record; a record behind an\n"
        "earlier wildcard record has that record's label; the records that no query\n"
        "returns (later runs of a table, tables NOM_TABLE does not list) are left out.\n"
        "Lines, TAB-separated: \"version OLD NEW\" and \"checksum OLD NEW\" when those\n"
        "labels differ; then, in the order of table, code and qualifiers, \"added\" or\n"
        "\"removed\" with the table, code, qualifiers and label, \"changed\" with the\n"
        "table, code, qualifiers, old label and new label.\n"
        "Strings are printed in UTF-8; with --raw, as stored (ISO 8859-1 bytes).\n"
        "Exit status: 0 the same; 1 different; 2 bad usage, or a file that cannot be\n"
        "read or compared.");

    CLI::App* help = app.add_subcommand("help", "Print the help of COMMAND (none: of zev)");
    // Bound so that the parser accepts a COMMAND and the help shows it; run() does not read
    // `a.topic`.
    help->add_option("COMMAND", a.topic, "A command, such as label");

    std::vector<char*> args(argv, argv + argc);
    // Looks at the arguments before the parser does. A result of 0 or more is an exit status and
    // ends the run; a negative one lets the parse go on.
    if (int refused = zev::screen_command_line(app, *help, args); refused >= 0)
        return refused;

    try {
        // Reads `args`, the vector that was screened, and not argv. The handlers below go from the
        // particular to the general: the help and version exceptions derive from ParseError, so
        // placed after it they would be reported as usage errors.
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::CallForHelp& e) {
        // Prints the help on standard output and returns 0. Called on the root app, it still shows
        // the help of the subcommand given, as in zev label --help.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion&) {
        return zev::run_about();
    } catch (const CLI::ParseError& e) {
        // Sends out what std::cout still holds before the message, so that the two streams appear
        // in order on a terminal.
        std::cout.flush();
        std::fprintf(stderr, "zev: %s\n", e.what());
        // ExtrasError means that arguments were left over which no option or operand took, such as
        // a mistyped option; a suggestion makes sense only then.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
            zev::suggest_option(app);
        std::fprintf(stderr, "Run \"zev --help\" or \"zev COMMAND --help\" for more.\n");
        return zev::kExitUsage;
    }

    // Set once for all the commands, before any of them runs.
    a.query.json = a.format == "json";
    // Checked here since each option is valid alone. --raw gives ISO 8859-1 bytes, where é is the
    // single byte 0xE9, and that is not valid UTF-8 in a JSON text.
    if (a.query.json && a.query.raw) {
        std::fprintf(stderr, "zev: --raw and --format json do not go together: JSON is UTF-8\n");
        return zev::kExitUsage;
    }

    // A parse that ends with help selected is a usage error, whatever the topic.
    if (help->parsed()) {
        std::fprintf(stderr, "zev: help takes a COMMAND, such as: zev help label\n");
        return zev::kExitUsage;
    }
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
        // check takes its own options type, so the JSON choice, worked out in `a.query`, has to be
        // copied over.
        a.check.json = a.query.json;
        return zev::run_check(a.check);
    }
    if (seal->parsed())
        return zev::run_seal(a.seal);
    if (exporter->parsed())
        return zev::run_export(a.exporter);
    if (search->parsed())
        return zev::run_search(a.query, a.text, a.table);
    if (differ->parsed())
        return zev::run_diff(a.file, a.new_file, a.query.raw);
    // The last command needs no test. A new subcommand needs its own test above this line, or it
    // would run as import.
    return zev::run_import(a.seal);
}

}  // namespace

// Turns every exception that leaves run() into one line on standard error and an exit status.
int main(int argc, char** argv)
{
    // Comes before run(), so that the streams are set up before anything is read or printed.
    zev::os::prepare_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Stands before the std::exception handler, which would otherwise catch it, bad_alloc
        // being derived from that class. The message is a fixed text, so printing it builds no
        // string.
        std::fprintf(stderr, "zev: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zev: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zev: unexpected error\n");
    }
    // Reached only from the handlers, as a normal run returns from inside the try. Failures thus
    // share the status of bad usage and cannot be taken for "not found" or "different", which are
    // 1.
    return zev::kExitUsage;
}
