// Sealing: the length columns rewritten and the Checksum line replaced, so
// that the library accepts the file; refused when that would lose or hide
// what the maintainer wrote.
#include "sealing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dictionary/checksum_line.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "maintenance.h"
#include "status.h"

namespace zev {

const char kForceHelp[] = "Write even when a record or table would be unreachable";

namespace {

bool is_number(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The line end of the text's first line: CR LF when there is none.
std::string line_end_of(const Reading& reading)
{
    for (const Line& line : reading.lines())
        if (line.ended)
            return reading.ends_with_cr_lf(line) ? "\r\n" : "\n";
    return "\r\n";
}

// How many line numbers a summary names.
constexpr std::size_t kLinesNamed = 10;

void print_problems(const std::string& what, const std::vector<std::string>& problems)
{
    for (const std::string& p : problems)
        std::fprintf(stderr, "zev: %s cannot be sealed: %s\n", what.c_str(), p.c_str());
}

// A problem of a line (0 for none), for a list in line order.
struct Problem {
    std::size_t line;
    std::string text;
};

void print_in_line_order(const std::string& what, std::vector<Problem>& problems)
{
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    std::vector<std::string> texts;
    for (const Problem& p : problems)
        texts.push_back(p.text);
    print_problems(what, texts);
}

// " (lines 3, 8 and 12)", " (lines 3, 8, ... and 40 more)".
std::string lines_named(const std::vector<std::size_t>& lines, std::size_t count)
{
    if (count == 0)
        return "";
    std::string s = count == 1 ? " (line " : " (lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            s += i + 1 == count ? " and " : ", ";
        s += num(lines[i]);
    }
    if (count > lines.size())
        s += " and " + num(count - lines.size()) + " more";
    return s + ")";
}

std::string summary(const Sealed& sealed)
{
    std::string s = num(sealed.lines) + " lines and the Checksum line, " +
                    num(sealed.rewritten) + " length column" +
                    (sealed.rewritten == 1 ? "" : "s") + " rewritten" +
                    lines_named(sealed.rewritten_lines, sealed.rewritten) + ", " +
                    sealed.checksum_label + "\n";
    for (const std::string& note : sealed.notes)
        s += "note: " + note + "\n";
    for (const Finding& finding : sealed.findings)
        s += "warning: " + finding_text(finding) + "\n";
    return s;
}

}  // namespace

bool seal_text(const std::string& what, const Reading& input, bool force, Sealed& sealed,
               int& exit_status)
{
    exit_status = kExitNotFound;
    if (input.end() != veltorix::kEndOfText) {
        print_problems(what, stop_reasons(input));
        return false;
    }
    const std::string line_end = line_end_of(input);
    std::vector<Problem> problems;          // never written, whatever the options
    std::vector<std::size_t> problem_lines;
    std::vector<Finding> unreachable;       // written only with --force
    Origins origins;
    std::string& out = sealed.bytes;
    out.reserve(input.bytes().size() + veltorix::kChecksumLineSize);
    std::size_t old_seals = 0;
    const Line* moved_seal = nullptr;
    for (const Line& line : input.lines()) {
        std::string at = "line " + num(line.number);
        std::string whole(input.raw(line));
        const veltorix::Record* record = line.record;
        bool checksum = line.checksum;
        std::unique_ptr<Reading> ended;   // the last line once it has a line end
        if (!line.ended) {
            whole += line_end;
            ended = std::make_unique<Reading>(whole);
            record = ended->lines().front().record;
            checksum = ended->lines().front().checksum;
        }
        if (checksum) {
            if (input.table(line) != veltorix::kInformationTable) {
                Finding f{line.number,
                          "the line has the code Checksum in table " + quoted(input.table(line)) +
                              ": seal drops every Checksum line but its own, the last line of "
                              "G999",
                          "give it another code", true};
                if (force)
                    sealed.notes.push_back(finding_text(f) + " (dropped)");
                else
                    unreachable.push_back(f);
            } else {
                ++old_seals;
                if (&line != &input.lines().back())
                    moved_seal = &line;
            }
            continue;
        }
        ++sealed.lines;
        origins.push_back(line.number);
        if (!line.ended)
            sealed.notes.push_back(at + " had no line end: " +
                                   (line_end == "\n" ? "LF" : "CR LF") + " added");
        std::string_view content = std::string_view(whole).substr(0, input.content(line).size());
        if (content.empty()) {   // blank: a finding of the sealed text
            out += whole;
            continue;
        }
        std::vector<std::string_view> cols = columns(content);
        if (cols.size() <= veltorix::kLengthColumn) {
            problems.push_back({line.number, at + " has " + num(cols.size()) +
                               " columns: it has no length column, so which column is the label "
                               "cannot be told; give it 6 columns (table, code, two qualifiers, "
                               "length, label)" + spaces_for_tabs(content, cols.size())});
            problem_lines.push_back(line.number);
            out += whole;
            continue;
        }
        if (!is_number(cols[veltorix::kLengthColumn])) {
            problems.push_back({line.number, at + ": the length column holds " + quoted(cols[veltorix::kLengthColumn]) +
                               ", not a number: a column is missing or one too many before it; "
                               "give the line 6 columns (table, code, two qualifiers, length, "
                               "label)" + spaces_for_tabs(content, cols.size())});
            problem_lines.push_back(line.number);
            out += whole;
            continue;
        }
        std::string length = num(std::strlen(record->label));
        if (cols[veltorix::kLengthColumn] == length) {
            out += whole;
            continue;
        }
        if (++sealed.rewritten <= kLinesNamed)
            sealed.rewritten_lines.push_back(line.number);
        std::size_t start = static_cast<std::size_t>(cols[veltorix::kLengthColumn].data() - whole.data());
        std::string rewritten = whole.substr(0, start) + length + whole.substr(start + cols[veltorix::kLengthColumn].size());
        if (rewritten.size() > veltorix::kLineMax) {
            problems.push_back({line.number, at + " is " + num(rewritten.size()) +
                               " characters long once its length column says " + length +
                               "; a line holds at most " + num(veltorix::kLineMax) +
                               ": shorten its label"});
            problem_lines.push_back(line.number);
            out += whole;
            continue;
        }
        out += rewritten;
    }
    if (old_seals == 0)
        sealed.notes.push_back("there was no Checksum line: one added at the end, in table G999");
    else if (old_seals > 1)
        sealed.notes.push_back(num(old_seals) + " Checksum lines replaced by one at the end");
    else if (moved_seal != nullptr)
        sealed.notes.push_back("the Checksum line (line " + num(moved_seal->number) +
                               ") moved to the end");

    char checksum[veltorix::kChecksumLineSize];
    std::size_t size = veltorix::write_checksum_line(out.data(), out.size(), line_end.c_str(),
                                                     checksum);
    out.append(checksum, size);
    origins.push_back(0);
    std::string_view label(checksum, size - line_end.size());
    sealed.checksum_label = std::string(label.substr(label.rfind('\t') + 1));

    Reading result(out);
    if (result.end() != veltorix::kEndOfText && problems.empty()) {
        print_problems(what, stop_reasons(result));
        return false;
    }
    if (result.end() == veltorix::kEndOfText) {
        for (Finding& f : findings(result, origins)) {
            if (std::find(problem_lines.begin(), problem_lines.end(), f.line) !=
                problem_lines.end())
                continue;   // named above
            if (f.unreachable && !force)
                unreachable.push_back(f);
            else
                sealed.findings.push_back(f);
        }
    }
    if (!problems.empty() || !unreachable.empty()) {
        bool forcible = problems.empty();
        for (const Finding& f : unreachable)
            problems.push_back({f.line, finding_text(f)});
        print_in_line_order(what, problems);
        if (forcible)
            print_problems(what, {num(unreachable.size()) + " finding" +
                                  (unreachable.size() == 1 ? "" : "s") +
                                  " above would leave records or tables that no query finds; "
                                  "nothing was written (--force writes it anyway)"});
        return false;
    }
    exit_status = kExitOk;
    return true;
}

int write_sealed(const std::string& target, const Sealed& sealed, const std::string& heading)
{
    if (target == "-") {
        veltorix::Result status;
        if (!load_status_of(target, sealed.bytes, status) || status != veltorix::kOk) {
            report("the sealed text is not accepted: nothing written");
            return kExitNotFound;
        }
        if (!write_output(target, sealed.bytes, true))
            return kExitUsage;
        std::fprintf(stderr, "zev: %s", (heading + summary(sealed)).c_str());
        return kExitOk;
    }
    NewFile file(target);
    std::string error;
    if (!file.write(sealed.bytes, error)) {
        report(error);
        return kExitUsage;
    }
    veltorix::Result status;
    if (!load_status_of(file.name(), sealed.bytes, status)) {
        report("out of memory");
        return kExitUsage;
    }
    if (status != veltorix::kOk) {
        report("the sealed text is not accepted, load status " + status_text(status) + "; " +
               target + " is left as it was");
        return kExitNotFound;
    }
    if (!file.commit(error)) {
        report(error);
        return kExitUsage;
    }
    return finish(heading + summary(sealed), kExitOk);
}

}  // namespace zev
