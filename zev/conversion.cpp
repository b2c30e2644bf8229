// zev export and zev import: dictionary text as UTF-8 tab-separated text,
// and back, sealed.
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/charset.h"
#include "commands.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "maintenance.h"
#include "os.h"
#include "seal.h"
#include "status.h"

namespace zev {

namespace {

// The lines of a UTF-8 text as dictionary bytes, CR LF ended, read from
// `input` only as far as a load of the result would read it (a bounded
// stretch past the first line over the limit).
struct Converted {
    std::string text;
    std::vector<std::string> errors;
    bool complete = true;
};

Converted convert(Input& input, const std::string& what)
{
    Converted c;
    std::string pending;
    std::size_t number = 1;
    std::size_t read_after_stop = 0;
    bool stopped = false;   // a converted line was over the limit
    bool at_start = true;
    auto take = [&](std::string_view line) {
        if (at_start && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);   // the byte order mark of some editors
        at_start = false;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string bytes;
        veltorix::CharsetError bad;
        if (!veltorix::from_utf8(line, bytes, bad)) {
            c.errors.push_back(what + ": line " + num(number) + ", column " + num(bad.column) +
                               ": " + bad.message);
            bytes = line;   // as it is, so that the rest of its findings still hold
        }
        c.text += bytes;
        c.text += "\r\n";
        stopped = stopped || bytes.size() + 2 > veltorix::kLineMax;
        ++number;
    };
    for (;;) {
        std::size_t got = input.read(pending, 65536);
        if (stopped)
            read_after_stop += got;
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            take(std::string_view(pending).substr(start, lf - start));
        pending.erase(0, start);
        if (got == 0)
            break;
        if ((stopped && read_after_stop > Reading::kLookAhead) ||
            pending.size() > Reading::kLookAhead) {
            c.complete = false;   // the rest is not read: the text is refused anyway
            take(pending.substr(0, veltorix::kLineMax + 1));
            pending.clear();
            break;
        }
    }
    if (!pending.empty())
        take(pending);
    return c;
}

}  // namespace

int run_export(const ExportOptions& options)
{
    const std::string& file = options.file;
    const std::string& out = options.out;
    if (!out.empty() && out != "-") {
        if (std::string why = output_is_input(file, out); !why.empty()) {
            report(why);
            return kExitNotFound;
        }
        // Tab-separated text never takes the place of a dictionary that a
        // load accepts, unless asked for.
        veltorix::Result status;
        if (!options.force &&
            load_status_of(out, std::string(), status) && status == veltorix::kOk) {
            report(out + " holds a sealed dictionary, which export would replace by "
                         "tab-separated text; nothing written (--force writes it anyway)");
            return kExitNotFound;
        }
    }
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
    return write_output(out, text, false, {options.force, false});
}

int run_import(const SealOptions& options)
{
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
    SealTarget target{options.out, {options.force, options.backup}, nullptr};
    return write_sealed(target, sealed,
                        options.out + ": written from " + input.name() + " and sealed, ");
}

}  // namespace zev
