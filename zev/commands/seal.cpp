// zev seal: a dictionary file made acceptable, in place or to another file.
#include <memory>
#include <string>

#include "command.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "maintenance.h"
#include "options.h"
#include "sealing.h"
#include "status.h"

namespace zev {

namespace {

int run_seal(const SealOptions& options)
{
    std::unique_ptr<Reading> reading;
    if (!read_or_report(options.file, reading))
        return kExitUsage;
    Sealed sealed;
    int exit_status = kExitOk;
    std::string what = input_name(options.file);
    if (!seal_text(what, *reading, options.force, sealed, exit_status))
        return exit_status;
    const std::string& target = options.out.empty() ? options.file : options.out;
    if (options.out.empty() && options.file != "-" && sealed.bytes == reading->bytes())
        return finish(options.file + ": already sealed, left as it was\n", kExitOk);
    return write_sealed(target, sealed, target + ": sealed, ");
}


}  // namespace

Run declare_seal(CLI::App& command)
{
    auto a = std::make_shared<SealOptions>();
    add_input(command, "FILE", a->file, "Dictionary file");
    command.add_option("-o,--output", a->out, "Write the sealed file here instead (-: standard output)")
        ->type_name("OUT")
        ->check(kFileName);
    command.add_flag("--force", a->force, kForceHelp);
    set_help(command,
             std::string(
                 "Every length column becomes its label's length (an empty one is filled in);\n"
                 "every Checksum line of G999 is dropped and one, with the digest of all the\n"
                 "lines before it, ends the file. The result is written beside the target, loaded\n"
                 "to prove it is accepted, and renamed over the target (a symbolic link stays\n"
                 "one: the file it points to is replaced). Refused, with nothing written and\n"
                 "every line at fault named: a line over ") +
                 std::to_string(veltorix::kLineMax) +
                 " characters, a line whose length\n"
                 "column is missing or not a number; and, unless --force, what check warns of as\n"
                 "unreachable.",
             {"zev seal DICO-FR.ZEV", "zev seal edited.ZEV -o DICO-FR.ZEV"});
    return [a] { return run_seal(*a); };
}

}  // namespace zev
