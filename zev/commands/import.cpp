// zev import: a sealed dictionary file from UTF-8 tab-separated text.
#include <memory>
#include <string>

#include "command.h"
#include "conversion.h"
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

Run declare_import(CLI::App& command)
{
    auto a = std::make_shared<SealOptions>();
    add_input(command, "TSV", a->file, "Tab-separated text");
    command.add_option("-o,--output", a->out, "The dictionary file to write (-: standard output)")
        ->type_name("FILE")
        ->required()
        ->check(kFileName);
    command.add_flag("--force", a->force, kForceHelp);
    set_help(command,
             "The reverse of export: UTF-8 back to ISO 8859-1 (\xE2\x80\x99 to 0x92), CR LF line\n"
             "ends, then sealed as zev seal does, refused as it refuses. A character without\n"
             "a byte is an error naming its line and column.",
             {"zev import dico.tsv -o DICO-FR.ZEV"});
    return [a] { return run_import(*a); };
}

}  // namespace zev
