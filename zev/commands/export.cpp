// zev export: a dictionary file as UTF-8 tab-separated text.
#include <cstdio>
#include <memory>
#include <string>

#include "checking/findings.h"
#include "checking/maintenance.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "dictionary/library.h"
#include "dictionary/record_reader.h"
#include "fhir_io/fhir.h"
#include "programs/charset.h"
#include "writing/files.h"

namespace zev {

namespace {

// Turns a dictionary file, or the text built into the library, into UTF-8 lines, or hands the work
// to the FHIR export when that format is asked for. declare_export binds the options to one shared
// Arguments, and the lambda it returns picks the path after the parse. Both paths pass
// output_usable before the input is read. The text path then reads, requires a complete reading,
// converts line by line into one string and writes it last, so that a refused input leaves no
// partial output.
struct Arguments {
    std::string file, out;   // out "" for standard output
    bool builtin = false;
    bool force = false;      // over a sealed dictionary, or a file with other names
    FhirExportOptions fhir;
};

// What is exported: FILE, or the built-in text with --builtin; false, with
// the message written, when it cannot be read.
bool read_input(const Arguments& a, std::unique_ptr<Reading>& reading)
{
    // Tested before the file name, which is empty with --builtin and would otherwise be refused
    // below.
    if (a.builtin) {
        const veltorix::Text& text = veltorix::kBuiltinText;
        reading = std::make_unique<Reading>(
            std::string(reinterpret_cast<const char*>(text.data), text.size));
        return true;
    }
    // The parser cannot require FILE, since --builtin stands in for it, so its absence is caught
    // here.
    if (a.file.empty()) {
        report("export takes a FILE, or --builtin for the built-in dictionary");
        return false;
    }
    return read_or_report(a.file, reading);
}

// Whether the export may be written to `a.out`: never over its input, nor
// over a dictionary that a load accepts unless asked for; false, with the
// message written, when not.
bool output_usable(const Arguments& a, const char* what)
{
    const std::string& out = a.out;
    if (out.empty() || out == "-")
        return true;
    // Without a FILE, or with --builtin, there is no input file to compare, and the empty string
    // means no objection. --force is not consulted: it cannot lift this refusal.
    if (std::string why = a.file.empty() || a.builtin ? "" : output_is_input(a.file, out);
        !why.empty()) {
        report(why);
        return false;
    }
    veltorix::Result status;
    // --force is tested first, so the load is not even tried with it. Only a status of kOk stops
    // the write: a file that fails to load is not protected here.
    if (!a.force && load_status_of(out, std::string(), status) && status == veltorix::kOk) {
        report(out + " holds a sealed dictionary, which export would replace by " + what +
               "; nothing written (--force writes it anyway)");
        return false;
    }
    return true;
}

int run_export(const Arguments& a)
{
    const std::string file = a.builtin ? "the built-in text" : a.file;
    const std::string& out = a.out;
    if (!output_usable(a, "tab-separated text"))
        return kExitNotFound;
    std::unique_ptr<Reading> reading;
    if (!read_input(a, reading))
        return kExitUsage;
    // A partial reading is refused whole, even if many of its lines were read. The status differs
    // from that of an unreadable input, which gives kExitUsage above.
    if (!reading->complete()) {
        for (const std::string& reason : stop_reasons(*reading))
            report(file + ": " + reason);
        report(file + ": not a dictionary text that a load could read; nothing written");
        return kExitNotFound;
    }
    reading->release_store();   // only the lines' text is exported
    std::string text;
    // A sixteenth is added because accented letters grow in UTF-8: 1,600,000 bytes reserve
    // 1,700,000. It is only a first guess, and the string grows past it if need be.
    text.reserve(reading->bytes().size() + reading->bytes().size() / 16);
    for (const Line& line : reading->lines()) {
        // Told but not refused: the line is still exported whole. The message goes to standard
        // error, so that it cannot mix with text written to standard output.
        if (line.too_long)
            std::fprintf(stderr,
                         "zev: warning: line %zu is %zu characters long, its line end "
                         "included: a load rejects a line over %zu\n",
                         std::size_t{line.number}, std::size_t{line.size}, veltorix::kLineMax);
        if (!line.ended)
            std::fprintf(stderr, "zev: note: line %zu has no line end\n", std::size_t{line.number});
        // The LF is added here for each line, so a last line without an end gains one in the
        // export.
        text += veltorix::to_utf8(reading->content(line));
        text += '\n';
    }
    if (out.empty() || out == "-")
        return finish(text, kExitOk);
    return write_output(out, text, false, {a.force, false});
}

}  // namespace

Run declare_export(CLI::App& command)
{
    // The parser keeps references to these fields and the lambda runs after this function has
    // returned: the copy it captures keeps them alive.
    auto a = std::make_shared<Arguments>();
    CLI::Option* file =
        command.add_option("FILE", a->file, "Dictionary file (-: standard input)")->check(kFileName);
    command.add_flag("--builtin", a->builtin, "Export the built-in dictionary instead of a FILE")
        ->excludes(file);
    command.add_option("-o,--output", a->out, "Write here instead of standard output")
        ->type_name("OUT")
        ->check(kFileName);
    command.add_flag("--force", a->force,
                     "Write over a sealed dictionary, or a file with other names (hard links: "
                     "they keep the old content)");
    add_fhir_export_options(command, a->fhir);
    set_help(command,
             "One line a line of the file, its columns as they are, LF-ended. ISO 8859-1\n"
             "becomes UTF-8, and the byte 0x92 the quotation mark \xE2\x80\x99 (Windows-1252).\n"
             "With --format fhir: one FHIR R4 (4.0.1) JSON Bundle of type collection, a\n"
             "CodeSystem per code table (every table NOM_TABLE lists but NOM_TABLE, NOM_CHAMP\n"
             "and G999, or those given with --table), as the library answers from FILE, the\n"
             "built-in text (--builtin) or, with neither, the installed dictionary. A table\n"
             "FHIR cannot carry is refused, naming it and its record; nothing is written.",
             {"zev export DICO-FR.ZEV -o dico.tsv",
              "zev export --builtin -o dico.tsv",
              "zev export --format fhir --builtin --table G09 -o G09.json"});
    return [a, &command] {
        // The output test is repeated for this path because run_export is not reached. A missing
        // FILE is no error here, as the installed dictionary then serves.
        if (a->fhir.format == "fhir")
            return output_usable(*a, "FHIR JSON")
                       ? run_fhir_export(a->file, a->builtin, a->out, a->force, a->fhir)
                       : static_cast<int>(kExitNotFound);
        if (!fhir_options_unused(command, {"--table", "--canonical"}))
            return static_cast<int>(kExitUsage);
        return run_export(*a);
    };
}

}  // namespace zev
