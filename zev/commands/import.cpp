// zev import: a sealed dictionary file from UTF-8 tab-separated text.
#include <memory>
#include <string>

#include "checking/maintenance.h"
#include "checking/reading.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "dictionary/record_reader.h"
#include "fhir_io/fhir.h"
#include "writing/conversion.h"
#include "writing/files.h"
#include "writing/sealing.h"
#include "writing/version_label.h"

namespace zev {

namespace {

// Rebuilds a sealed dictionary from tab-separated text, or passes a FHIR release on to
// run_fhir_import. declare_import binds the options to a shared Arguments, and its lambda settles
// the format, the version label and the encoding before calling run_import. That converts the
// input, seals the result in memory and writes only when conversion, sealing and completeness all
// hold. Conversion errors do not stop the sealing, so one run can tell both kinds of problem, but
// they decide the exit status.
int run_import(const SealOptions& options, Encoding encoding)
{
    // Done before the input is opened, and without regard to --force.
    if (std::string why = output_is_input(options.file, options.out); !why.empty()) {
        report(why);
        return kExitNotFound;
    }
    Input input;
    std::string error;
    if (!input.open(options.file, error)) {
        report(error);
        return kExitUsage;
    }
    Converted converted = convert(input, options.file, encoding);
    // A read error shows only once convert has consumed the input. It is tested before the
    // converted text is judged, since that text may then be cut short.
    if (input.failed()) {
        report("cannot read " + input.name());
        return kExitUsage;
    }
    // Each error is told here, but the return they cause waits until sealing has had its say.
    for (const std::string& e : converted.errors)
        report(e);
    // Zero means no such line. Otherwise the rest of the line was never read, so there is no whole
    // text to seal and the run ends here, with kExitUsage if there were conversion errors too.
    if (converted.endless_line != 0) {
        report(input.name() + " cannot be sealed: line " + num(converted.endless_line) +
               " is longer than " + num(veltorix::kLineMax) + " characters (" +
               num(converted.endless_read) + " read, the rest was not); a line holds at most " +
               num(veltorix::kLineMax) + ", its line end included: is it tab-separated text?");
        return converted.errors.empty() ? kExitNotFound : kExitUsage;
    }
    Sealed sealed;
    int exit_status = kExitOk;
    // What sealing would find is told even when conversion failed.
    auto reading = std::make_unique<Reading>(std::move(converted.text));
    // Must come before seal_text, which takes the reading over: the label has to be in the text
    // that is sealed.
    if (!set_version_label(options.version_label, reading))
        return kExitUsage;
    // The answer is kept rather than tested at once, so that conversion errors can be weighed
    // first.
    bool sealable = seal_text(options.file, std::move(reading), options.force,
                              replaces_a_file(options.out), sealed, exit_status);
    // Comes before the sealing result: a text with both a bad character and a sealing refusal
    // exits with kExitUsage, not with the status seal_text set.
    if (!converted.errors.empty())
        return kExitUsage;
    if (!sealable)
        return exit_status;
    if (converted.byte_order_mark)
        sealed.notes.push_back("the byte order mark (EF BB BF) at the start of " + input.name() +
                               " dropped: a dictionary file has none");
    // The text may have sealed well and still be only the start of the input. Writing it would
    // silently lose the rest, so it is refused, with --force too.
    if (!converted.complete) {
        report(options.file + " goes on past what a load would read; nothing written");
        return kExitNotFound;
    }
    SealTarget target{options.out, {options.force, options.backup}, nullptr};
    return write_sealed(target, sealed,
                        options.out + ": written from " + input.name() + " and sealed, ");
}

}  // namespace

struct Arguments {
    SealOptions seal;
    // The lambda compares only with the second name, so this default leads to UTF-8.
    std::string encoding = kEncodingNames[0];
    FhirImportOptions fhir;
};

Run declare_import(CLI::App& command)
{
    auto arguments = std::make_shared<Arguments>();
    SealOptions* a = &arguments->seal;
    add_input(command, "TSV", a->file, "Tab-separated text, or with --format fhir the release");
    // The check ignores case, which is why the lambda lowers the value before comparing:
    // Windows-1252 is accepted and becomes windows-1252.
    command.add_option("--encoding", arguments->encoding, "utf-8 (the default), or windows-1252")
        ->type_name("ENCODING")
        ->check(CLI::IsMember({kEncodingNames[0], kEncodingNames[1]}, CLI::ignore_case));
    command.add_option("-o,--output", a->out, "The dictionary file to write (-: standard output)")
        ->type_name("FILE")
        ->required()
        ->check(kFileName);
    command.add_flag("--force", a->force, kForceHelp);
    command.add_flag("--backup", a->backup, kBackupHelp);
    add_fhir_import_options(command, arguments->fhir);
    set_help(command,
             "The reverse of export: UTF-8 back to ISO 8859-1 (\xE2\x80\x99 to 0x92), CR LF line\n"
             "ends, then sealed as zev seal does, refused as it refuses. A character without\n"
             "a byte is an error naming its line and column; a text that is not UTF-8 is\n"
             "named once, with its first lines and their count. With --encoding\n"
             "windows-1252 the text is read as Windows-1252 (as some spreadsheets save it).\n"
             "With --format fhir: the CodeSystem's concepts (nested ones in order) replace the\n"
             "records of table T (--table, default the CodeSystem's id) in --into, and the\n"
             "result is sealed to -o; a table --into does not have is refused unless\n"
             "--new-table, which gives it NOM_TABLE and NOM_CHAMP lines from title and\n"
             "description; a release that would empty a table needs --allow-empty. A concept\n"
             "no longer in use (status retired, inactive, a dateFin before today) is left out\n"
             "unless --include-inactive. The change is told as zev diff counts it.",
             {"zev import dico.tsv -o DICO-FR.ZEV",
              "zev import --encoding windows-1252 saved.tsv -o DICO-FR.ZEV",
              "zev import --format fhir G12.json --into DICO-FR.ZEV --version-label "
              "\"Version : 01.08 - 02/03/2026\" -o NEW.ZEV"});
    return [arguments, &command] {
        if (arguments->fhir.format == "fhir") {
            // The count tells an option given from its default, so even an explicit --encoding
            // utf-8 is refused with a FHIR release.
            if (command.count("--encoding") != 0) {
                report("--encoding goes with --format tsv: a FHIR release is UTF-8 JSON");
                return static_cast<int>(kExitUsage);
            }
            return run_fhir_import(arguments->seal, arguments->fhir);
        }
        // --version-label is not in this list because it serves the text format as well.
        if (!fhir_options_unused(command,
                                 {"--into", "--table", "--include-inactive", "--new-table",
                                  "--allow-empty"}))
            return static_cast<int>(kExitUsage);
        // The label is parsed among the FHIR options and has to be carried over for run_import,
        // which reads it from the seal options.
        if (arguments->fhir.has_version_label)
            arguments->seal.version_label = arguments->fhir.version_label;
        Encoding encoding = CLI::detail::to_lower(arguments->encoding) == kEncodingNames[1]
                                ? Encoding::kWindows1252
                                : Encoding::kUtf8;
        return run_import(arguments->seal, encoding);
    };
}

}  // namespace zev
