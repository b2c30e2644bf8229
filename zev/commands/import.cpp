// zev import: a sealed dictionary file from UTF-8 tab-separated text.
#include <memory>
#include <string>

#include "command.h"
#include "conversion.h"
#include "fhir.h"
#include "files.h"
#include "maintenance.h"
#include "options.h"
#include "reading.h"
#include "sealing.h"
#include "status.h"

namespace zev {

namespace {

int run_import(const SealOptions& options)
{
    Input input;
    std::string error;
    if (!input.open(options.file, error)) {
        report(error);
        return kExitUsage;
    }
    Converted converted = convert(input, options.file);
    if (input.failed()) {
        report("cannot read " + input.name());
        return kExitUsage;
    }
    for (const std::string& e : converted.errors)
        report(e);
    Reading reading(std::move(converted.text));
    Sealed sealed;
    int exit_status = kExitOk;
    // What sealing would find is told even when conversion failed.
    bool sealable = seal_text(options.file, reading, options.force, sealed, exit_status);
    if (!converted.errors.empty())
        return kExitUsage;
    if (!sealable)
        return exit_status;
    if (!converted.complete) {
        report(options.file + " goes on past what a load would read; nothing written");
        return kExitNotFound;
    }
    return write_sealed(options.out, sealed,
                        options.out + ": written from " + input.name() + " and sealed, ");
}


}  // namespace

struct Arguments {
    SealOptions seal;
    FhirImportOptions fhir;
};
Run declare_import(CLI::App& command)
{
    auto arguments = std::make_shared<Arguments>();
    SealOptions* a = &arguments->seal;
    add_input(command, "TSV", a->file, "Tab-separated text, or with --format fhir the release");
    command.add_option("-o,--output", a->out, "The dictionary file to write (-: standard output)")
        ->type_name("FILE")
        ->required()
        ->check(kFileName);
    command.add_flag("--force", a->force, kForceHelp);
    add_fhir_import_options(command, arguments->fhir);
    set_help(command,
             "The reverse of export: UTF-8 back to ISO 8859-1 (\xE2\x80\x99 to 0x92), CR LF line\n"
             "ends, then sealed as zev seal does, refused as it refuses. A character without\n"
             "a byte is an error naming its line and column.\n"
             "With --format fhir: the CodeSystem's concepts (nested ones in order) replace the\n"
             "records of table T (--table, default the CodeSystem's id) in --into, and the\n"
             "result is sealed to -o; a new table gets its NOM_TABLE and NOM_CHAMP lines from\n"
             "title and description. A concept no longer in use (status retired, inactive,\n"
             "a dateFin before today) is left out unless --include-inactive. The change is\n"
             "told as zev diff counts it.",
             {"zev import dico.tsv -o DICO-FR.ZEV",
              "zev import --format fhir G12.json --into DICO-FR.ZEV --version-label "
              "\"Version : 01.08 - 02/03/2026\" -o NEW.ZEV"});
    return [arguments, &command] {
        if (arguments->fhir.format == "fhir")
            return run_fhir_import(arguments->seal, arguments->fhir);
        if (!fhir_options_unused(command,
                                 {"--into", "--table", "--include-inactive", "--version-label"}))
            return static_cast<int>(kExitUsage);
        return run_import(arguments->seal);
    };
}

}  // namespace zev
