// zev export: a dictionary file as UTF-8 tab-separated text.
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "dictionary/charset.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "findings.h"
#include "maintenance.h"
#include "options.h"
#include "status.h"

namespace zev {

namespace {

struct Arguments {
    std::string file, out;
};

int run_export(const std::string& file, const std::string& out)
{
    std::unique_ptr<Reading> reading;
    if (!read_or_report(file, reading))
        return kExitUsage;
    if (!reading->complete()) {
        for (const std::string& reason : stop_reasons(*reading))
            report(file + ": " + reason);
        report(file + ": not a dictionary text that a load could read; nothing written");
        return kExitNotFound;
    }
    std::string text;
    text.reserve(reading->bytes().size() + reading->bytes().size() / 16);
    for (const Line& line : reading->lines()) {
        if (line.too_long)
            std::fprintf(stderr,
                         "zev: warning: line %zu is %zu characters long, its line end "
                         "included: a load rejects a line over %zu\n",
                         line.number, line.size, veltorix::kLineMax);
        if (!line.ended)
            std::fprintf(stderr, "zev: note: line %zu has no line end\n", line.number);
        text += veltorix::to_utf8(reading->content(line));
        text += '\n';
    }
    if (out.empty() || out == "-")
        return finish(text, kExitOk);
    return write_output(out, text, false) ? kExitOk : kExitUsage;
}

}  // namespace

Run declare_export(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    add_input(command, "FILE", a->file, "Dictionary file");
    command.add_option("-o,--output", a->out, "Write here instead of standard output")
        ->type_name("OUT")
        ->check(kFileName);
    set_help(command,
             "One line a line of the file, its columns as they are, LF-ended. ISO 8859-1\n"
             "becomes UTF-8, and the byte 0x92 the quotation mark \xE2\x80\x99 (Windows-1252).",
             {"zev export DICO-FR.ZEV -o dico.tsv"});
    return [a] { return run_export(a->file, a->out); };
}

}  // namespace zev
