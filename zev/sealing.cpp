// Sealing: the length columns rewritten and the Checksum line replaced, so
// that the library accepts the file; refused when that would lose or hide
// what the maintainer wrote.
#include "sealing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "changes.h"
#include "dictionary/checksum_line.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "maintenance.h"
#include "os.h"
#include "status.h"

namespace zev {

const char kForceHelp[] =
    "Write even when a record or table would be unreachable, or when the file has other names "
    "(hard links: they keep the old content)";
const char kBackupHelp[] = "Keep the file replaced as FILE.bak";
const char kVersionLabelHelp[] =
    "The label of G999's Version record (added as G999's first line when it has none)";

namespace {

// An empty string passes, since the loop has nothing to refuse: a line with an empty length column
// is therefore given its length, while "+5", "5 " or "12a" makes seal() refuse the line.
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
    // The first line that is ended decides for the whole text. Only what sealing adds uses it, the
    // end of an unended last line and the Checksum line; the other lines keep their own ends, even
    // where the two kinds are mixed.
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
        // `count` may exceed the lines given, and " and " is used only before the last of a
        // complete list. Three of three give "3, 8 and 12"; with 12 counted and 10 named, i + 1
        // stops at 10, so commas separate them all and " and 2 more" follows.
        if (i != 0)
            s += i + 1 == count ? " and " : ", ";
        s += num(lines[i]);
    }
    if (count > lines.size())
        s += " and " + num(count - lines.size()) + " more";
    return s + ")";
}

// The line count leaves out the old Checksum lines, which seal() passes over before it counts, and
// the new one is named apart from it.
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

// `owned`, when given, holds `input`: its store is let go of once its
// records' label lengths are taken, and it is emptied once the sealed text
// is made.
bool seal(const std::string& what, const Reading& input, std::unique_ptr<Reading>* owned,
          bool force, bool answers, Sealed& sealed, int& exit_status)
{
    // Set first, so that each early return below already carries the failure status; only the end
    // of the function changes it to kExitOk.
    exit_status = kExitNotFound;
    // A text whose reading stopped early is refused at once: the lines after the stop are unknown,
    // and sealing the rest would lose them.
    if (input.end() != veltorix::kEndOfText) {
        print_problems(what, stop_reasons(input));
        return false;
    }
    const std::string line_end = line_end_of(input);
    FindingList problems;                   // never written, whatever the options
    std::vector<bool> problem_lines(input.lines().size() + 1);   // by line number
    FindingList unreachable;                // written only with --force
    FindingList dropped;                    // with --force: Checksum lines of other tables
    Origins origins;
    std::size_t old_seals = 0;
    std::size_t moved_seal = 0;   // its line number

    // What each line needs of its record: the length of its label, or that
    // the line is left out (a Checksum line). The store is let go of once
    // these are known, before the sealed text is made.
    constexpr std::uint16_t kLeftOut = 0xFFFF, kNoRecord = 0xFFFE;
    static_assert(veltorix::kLineMax < kNoRecord, "a label length is told from the marks");
    std::vector<std::uint16_t> lengths;
    lengths.reserve(input.lines().size());
    for (const Line& line : input.lines()) {
        const veltorix::Record* record = input.record(line);
        bool checksum = line.checksum;
        std::unique_ptr<Reading> ended;   // the last line once it has a line end
        if (!line.ended) {
            // An unended last line is read again alone with its end added, so that its label
            // length and Checksum mark are those it will have once sealed. `ended` is declared
            // outside this block because `record` comes from it and is still used when the label
            // is measured.
            ended = std::make_unique<Reading>(std::string(input.raw(line)) + line_end);
            record = ended->record(ended->lines().front());
            checksum = record != nullptr && ended->lines().front().checksum;
        }
        lengths.push_back(record == nullptr
                              ? kNoRecord
                              : static_cast<std::uint16_t>(std::strlen(record->label)));
        if (!checksum)
            continue;
        // The mark replaces the length just pushed rather than skipping the push: `lengths` must
        // keep one element for each line, as the second loop looks them up by line number minus 1.
        lengths.back() = kLeftOut;
        origins.skip(line.number);
        // Such a line is left out of the sealed text either way. Without `force` it joins the
        // findings that make the seal fail at the end; with it, the loss becomes a note.
        if (input.table(line) != veltorix::kInformationTable) {
            Finding f{line.number,
                      "the line has the code Checksum in table " + quoted(input.table(line)) +
                          ": seal drops every Checksum line but its own, the last line of "
                          "G999",
                      "give it another code", true, "Checksum lines of other tables"};
            (force ? dropped : unreachable).add(std::move(f));
        } else {
            ++old_seals;
            if (line.number != input.lines().size())
                moved_seal = line.number;
        }
    }
    // Record pointers from the first loop must not be followed after this; `lengths` holds all
    // that is still needed of them.
    if (owned != nullptr)
        owned->get()->release_store();   // only the lines' text is used from here on

    // `out` is sealed.bytes itself. It is moved into `result` further down and put back only on
    // success, so a caller must not use sealed.bytes after a false return.
    std::string& out = sealed.bytes;
    out.reserve(input.bytes().size() + veltorix::kChecksumLineSize);
    std::vector<std::string_view> cols;
    for (const Line& line : input.lines()) {
        std::size_t label_length = lengths[line.number - 1];
        if (label_length == kLeftOut)
            continue;
        auto at = [&] { return "line " + num(line.number); };
        std::string_view whole = input.raw(line);
        std::string last_ended;   // the last line once it has a line end
        if (!line.ended) {
            // `whole` views this string from here on, so it has to live until the iteration ends,
            // which is why it is declared outside the block.
            last_ended = std::string(whole) + line_end;
            whole = last_ended;
        }
        ++sealed.lines;
        if (!line.ended)
            sealed.notes.push_back(at() + " had no line end: " +
                                   (line_end == "\n" ? "LF" : "CR LF") + " added");
        // The content is cut from `whole` and not taken from input.content(), so that the columns
        // point into `whole`; the offset worked out for the rewrite depends on that, above all for
        // a last line that was just given its end.
        std::string_view content = whole.substr(0, input.content(line).size());
        if (content.empty()) {   // blank: a finding of the sealed text
            out += whole;
            continue;
        }
        split_columns(content, cols);
        if (cols.size() <= veltorix::kLengthColumn) {
            if (!problems.counted("lines without a length column", false))
                problems.add(Finding{line.number,
                                     at() + " has " + num(cols.size()) +
                                         " columns: it has no length column, so which column is "
                                         "the label cannot be told; give it 6 columns (table, "
                                         "code, two qualifiers, length, label)" +
                                         spaces_for_tabs(content, cols.size()),
                                     "", false, "lines without a length column"});
            // A marked line is copied unchanged, which keeps the line numbers in step, and
            // findings of the sealed text on it are skipped later, so that it is not reported
            // twice. The loop goes on, so one run names the problems of later lines too.
            problem_lines[line.number] = true;
            out += whole;
            continue;
        }
        if (!is_number(cols[veltorix::kLengthColumn])) {
            if (!problems.counted("length columns that are not a number", false))
                problems.add(Finding{line.number,
                                     at() + ": the length column holds " +
                                         quoted(cols[veltorix::kLengthColumn]) +
                                         ", not a number: a column is missing or one too many "
                                         "before it; give the line 6 columns (table, code, two "
                                         "qualifiers, length, label)" +
                                         spaces_for_tabs(content, cols.size()),
                                     "", false, "length columns that are not a number"});
            problem_lines[line.number] = true;
            out += whole;
            continue;
        }
        // This test has to follow the column tests: a line with a missing or wrong length column
        // has been refused by then with a message that fits it, which leaves the length limit as
        // the reason given here.
        if (label_length == kNoRecord) {
            problems.add(Finding{line.number,
                                 at() + " is " + num(whole.size()) +
                                     " characters long once it has a line end; a line holds "
                                     "at most " + num(veltorix::kLineMax) + ": shorten it",
                                 "", false, "lines too long once they have a line end"});
            problem_lines[line.number] = true;
            out += whole;
            continue;
        }
        if (is_num(cols[veltorix::kLengthColumn], label_length)) {
            out += whole;
            continue;
        }
        std::string length = num(label_length);
        // Every rewrite is counted, but only the first kLinesNamed line numbers are kept, so a
        // text with millions of rewrites does not store them all.
        if (++sealed.rewritten <= kLinesNamed)
            sealed.rewritten_lines.push_back(line.number);
        // Only the digits of the length column are replaced. In "G10", "A", "", "", "3", "Hello"
        // joined by tabs, the fifth column starts at offset 8; the 8 characters before it and
        // everything after the "3" are kept, and "5" goes between them.
        std::size_t start = static_cast<std::size_t>(cols[veltorix::kLengthColumn].data() - whole.data());
        std::string rewritten = std::string(whole.substr(0, start)) + length +
                                std::string(whole.substr(start + cols[veltorix::kLengthColumn].size()));
        // The right length can have more digits than the wrong one: "9" becoming "10" adds a
        // character, which can push a line already at the limit over it. The size compared
        // includes the line end.
        if (rewritten.size() > veltorix::kLineMax) {
            problems.add(Finding{line.number,
                                 at() + " is " + num(rewritten.size()) +
                                     " characters long once its length column says " + length +
                                     "; a line holds at most " + num(veltorix::kLineMax) +
                                     ": shorten its label",
                                 "", false, "lines too long once their length column is right"});
            problem_lines[line.number] = true;
            out += whole;
            continue;
        }
        out += rewritten;
    }
    for (const Finding& f : dropped.take())
        sealed.notes.push_back(finding_text(f) + (f.line != 0 ? " (dropped)" : ""));
    // The order of the cases matters: moved_seal may also be set when there are several old lines,
    // and its note is true only when there was exactly one.
    if (old_seals == 0)
        sealed.notes.push_back("there was no Checksum line: one added at the end, in table G999");
    else if (old_seals > 1)
        sealed.notes.push_back(num(old_seals) + " Checksum lines replaced by one at the end");
    else if (moved_seal != 0)
        sealed.notes.push_back("the Checksum line (line " + num(moved_seal) +
                               ") moved to the end");
    char checksum[veltorix::kChecksumLineSize];
    // The checksum is taken over all that `out` holds at this moment, so every kept line must be
    // in it already, and nothing before the Checksum line may change afterwards.
    std::size_t size = veltorix::write_checksum_line(out.data(), out.size(), line_end.c_str(),
                                                     checksum);
    out.append(checksum, size);
    origins.end(sealed.lines);
    // Compared while `input` still exists: the reset below destroys it when the caller handed it
    // over.
    sealed.unchanged = out == input.bytes();
    if (owned != nullptr)
        owned->reset();   // `input` is not used from here on
    // The label is what follows the last tab once the line end is cut off.
    std::string_view label(checksum, size - line_end.size());
    sealed.checksum_label = std::string(label.substr(label.rfind('\t') + 1));

    // The sealed text is read without a copy of it, and taken back at the end.
    Reading result(std::move(out));
    std::vector<Finding> refusals = problems.take();
    // When lines were already refused, a reading that stops early is not reported by itself: those
    // lines were copied uncorrected and may be what stopped it. Its findings are then left out
    // too, and the refusals are listed alone.
    if (result.end() != veltorix::kEndOfText && refusals.empty()) {
        print_problems(what, stop_reasons(result));
        return false;
    }
    if (result.end() == veltorix::kEndOfText) {
        for (Finding& f : findings(result, origins)) {
            // The size test comes first because a finding can name a line beyond those of the text
            // given, and that must not index the vector.
            if (f.line < problem_lines.size() && problem_lines[f.line])
                continue;   // named above
            if (f.unreachable && !force)
                unreachable.add(std::move(f));
            else
                sealed.findings.push_back(std::move(f));
        }
    }
    std::size_t unreachable_count = unreachable.total();
    std::vector<Problem> listed;
    for (const Finding& f : refusals)
        listed.push_back({f.line, f.what});
    for (const Finding& f : unreachable.take())
        listed.push_back({f.line, finding_text(f)});
    if (!listed.empty()) {
        print_in_line_order(what, listed);
        // The hint about --force is printed only when every problem is one that the option lifts;
        // with a refusal in the list, the option would not get the text written.
        if (refusals.empty())
            print_problems(what, {num(unreachable_count) + " finding" +
                                  (unreachable_count == 1 ? "" : "s") +
                                  " above would leave records or tables that no query finds; "
                                  "nothing was written (--force writes it anyway)"});
        return false;
    }
    // The answers are taken before take_bytes(), while `result` still holds its text.
    if (answers)
        take_answers(result, sealed.answers.emplace());
    out = result.take_bytes();
    exit_status = kExitOk;
    return true;
}

}  // namespace

// With no owner passed, `input` stays whole, store included, for the caller to use afterwards.
bool seal_text(const std::string& what, const Reading& input, bool force, bool answers,
               Sealed& sealed, int& exit_status)
{
    return seal(what, input, nullptr, force, answers, sealed, exit_status);
}

// `input` must not be null. `text` refers to the object that seal() destroys through the pointer,
// so nothing here may touch it once the call returns.
bool seal_text(const std::string& what, std::unique_ptr<Reading> input, bool force,
               bool answers, Sealed& sealed, int& exit_status)
{
    const Reading& text = *input;
    return seal(what, text, &input, force, answers, sealed, exit_status);
}

bool replaces_a_file(const std::string& out)
{
    // "-" is standard output even if a file has that name, and a path that exists but is no
    // regular file, such as a device, counts as nothing replaced.
    return out != "-" && os::is_regular_file(out);
}

int write_sealed(const SealTarget& target, const Sealed& sealed, const std::string& heading)
{
    if (target.path == "-") {
        veltorix::Result status;
        if (!load_status_of(target.path, sealed.bytes, status) || status != veltorix::kOk) {
            report("the sealed text is not accepted: nothing written");
            return kExitNotFound;
        }
        if (int written = write_output(target.path, sealed.bytes, true); written != kExitOk)
            return written;
        std::fprintf(stderr, "zev: %s", (heading + summary(sealed)).c_str());
        return kExitOk;
    }
    NewFile file(target.path, target.options);
    std::string error;
    if (!file.write(sealed.bytes, error)) {
        report(error);
        return file.refused() ? kExitNotFound : kExitUsage;
    }
    veltorix::Result status;
    if (!load_status_of(file.name(), sealed.bytes, status)) {
        report("out of memory");
        return kExitUsage;
    }
    if (status != veltorix::kOk) {
        report("the sealed text is not accepted, load status " + status_text(status) + "; " +
               target.path + " is left as it was");
        return kExitNotFound;
    }
    // What the replaced dictionary becomes, as zev diff counts it.
    std::string changes;
    if (file.replaces()) {
        Answers read;
        const Answers* old = target.old;
        if (old == nullptr) {
            Input input;
            std::string ignored;
            if (input.open(file.target(), ignored)) {
                Reading reading(input);
                if (reading.end() == veltorix::kEndOfText) {
                    take_answers(reading, read);
                    old = &read;
                }
            }
        }
        if (old != nullptr && sealed.answers)
            changes = changes_text(count_changes(*old, *sealed.answers));
    }
    if (!changes.empty() && !target.compared.empty())
        changes += "note: " + target.compared + "\n";
    if (!file.commit(error)) {
        report(error);
        return file.refused() ? kExitNotFound : kExitUsage;
    }
    std::string notes;
    for (const std::string& note : file.notes())
        notes += "note: " + note + "\n";
    return finish(heading + summary(sealed) + changes + notes, kExitOk);
}

}  // namespace zev
