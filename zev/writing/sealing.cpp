// Sealing: the length columns rewritten and the Checksum line replaced, so
// that the library accepts the file; refused when that would lose or hide
// what the maintainer wrote.
#include "writing/sealing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "checking/changes.h"
#include "checking/maintenance.h"
#include "cli/exit_status.h"
#include "dictionary/checksum_line.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "programs/status.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

const char kForceHelp[] =
    "Write even when a record or table would be unreachable, or when the file has other names "
    "(hard links: they keep the old content)";
const char kBackupHelp[] = "Keep the file replaced as FILE.bak";
const char kVersionLabelHelp[] =
    "The label of G999's Version record (added as G999's first line when it has none)";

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
    return s + notes_and_warnings(sealed.notes, sealed.findings);
}

// A seal, step by step. `owned`, when given, holds `input`: its store is let
// go of once its records' label lengths are taken, and it is emptied once
// the sealed text is made.
class Sealer {
public:
    Sealer(const std::string& what, const Reading& input, std::unique_ptr<Reading>* owned,
           bool force, Sealed& sealed)
        : what_(what), input_(input), owned_(owned), force_(force), sealed_(sealed),
          line_end_(line_end_of(input)), problem_lines_(input.lines().size() + 1)
    {
    }
    // Seals the text, as seal_text() says.
    bool seal(bool answers, int& exit_status);

private:
    // What each line needs of its record: the length of its label, or that
    // the line is left out (a Checksum line).
    static constexpr std::uint16_t kLeftOut = 0xFFFF, kNoRecord = 0xFFFE;
    static_assert(veltorix::kLineMax < kNoRecord, "a label length is told from the marks");

    void take_lengths();
    void note_checksum_line(const Line& line);
    void write_line(const Line& line);
    // Keeps `whole` as it is, its line refused with what `text()` says (not
    // made for a line only counted).
    template <typename Text>
    void refuse(const Line& line, std::string_view whole, FindingKind kind, const Text& text)
    {
        if (!problems_.counted(kind))
            problems_.add(Finding{kind, line.number, text(), ""});
        problem_lines_[line.number] = true;
        sealed_.bytes += whole;
    }
    void write_checksum_line();
    bool check_sealed(const Reading& result);

    const std::string& what_;
    const Reading& input_;
    std::unique_ptr<Reading>* owned_;
    const bool force_;
    Sealed& sealed_;
    const std::string line_end_;
    std::vector<std::uint16_t> lengths_;   // by line
    FindingList problems_;                 // never written, whatever the options
    std::vector<bool> problem_lines_;      // by line number
    FindingList unreachable_;              // written only with --force
    FindingList dropped_;                  // with --force: Checksum lines of other tables
    Origins origins_;
    std::size_t old_seals_ = 0;
    std::size_t moved_seal_ = 0;   // its line number
    std::vector<std::string_view> cols_;
};

bool Sealer::seal(bool answers, int& exit_status)
{
    exit_status = kExitNotFound;
    if (input_.end() != veltorix::kEndOfText) {
        print_problems(what_, stop_reasons(input_));
        return false;
    }
    // The store is let go of once the lengths are known, before the sealed
    // text is made.
    take_lengths();
    if (owned_ != nullptr)
        owned_->get()->release_store();   // only the lines' text is used from here on
    sealed_.bytes.reserve(input_.bytes().size() + veltorix::kChecksumLineSize);
    for (const Line& line : input_.lines())
        write_line(line);
    write_checksum_line();
    if (owned_ != nullptr)
        owned_->reset();   // `input` is not used from here on

    // The sealed text is read without a copy of it, and taken back at the end.
    Reading result(std::move(sealed_.bytes));
    if (!check_sealed(result))
        return false;
    if (answers)
        take_label_answers(result, sealed_.answers.emplace());
    sealed_.bytes = result.take_bytes();
    exit_status = kExitOk;
    return true;
}

void Sealer::take_lengths()
{
    lengths_.reserve(input_.lines().size());
    for (const Line& line : input_.lines()) {
        const veltorix::Record* record = input_.record(line);
        bool checksum = line.checksum;
        std::unique_ptr<Reading> ended;   // the last line once it has a line end
        if (!line.ended) {
            ended = std::make_unique<Reading>(std::string(input_.raw(line)) + line_end_);
            record = ended->record(ended->lines().front());
            checksum = record != nullptr && ended->lines().front().checksum;
        }
        lengths_.push_back(record == nullptr
                               ? kNoRecord
                               : static_cast<std::uint16_t>(std::strlen(record->label)));
        if (checksum)
            note_checksum_line(line);
    }
}

// A Checksum line, left out: an old seal, or one of another table.
void Sealer::note_checksum_line(const Line& line)
{
    lengths_.back() = kLeftOut;
    origins_.skip(line.number);
    if (input_.table(line) != veltorix::kInformationTable) {
        Finding f{FindingKind::kChecksumOtherTable, line.number,
                  "the line has the code Checksum in table " + quoted(input_.table(line)) +
                      ": seal drops every Checksum line but its own, the last line of G999",
                  "give it another code"};
        (force_ ? dropped_ : unreachable_).add(std::move(f));
    } else {
        ++old_seals_;
        if (line.number != input_.lines().size())
            moved_seal_ = line.number;
    }
}

// The line as it goes into the sealed text: its length column rewritten.
void Sealer::write_line(const Line& line)
{
    std::size_t label_length = lengths_[line.number - 1];
    if (label_length == kLeftOut)
        return;
    auto at = [&] { return "line " + num(line.number); };   // made only for a message
    std::string_view whole = input_.raw(line);
    std::string last_ended;   // the last line once it has a line end
    if (!line.ended) {
        last_ended = std::string(whole) + line_end_;
        whole = last_ended;
        sealed_.notes.push_back(at() + " had no line end: " +
                                (line_end_ == "\n" ? "LF" : "CR LF") + " added");
    }
    ++sealed_.lines;
    std::string& out = sealed_.bytes;
    std::string_view content = whole.substr(0, input_.content(line).size());
    if (content.empty()) {   // blank: a finding of the sealed text
        out += whole;
        return;
    }
    split_columns(content, cols_);
    const char* const six = "6 columns (table, code, two qualifiers, length, label)";
    if (cols_.size() <= veltorix::kLengthColumn)
        return refuse(line, whole, FindingKind::kNoLengthColumn, [&] {
            return at() + " has " + num(cols_.size()) +
                   " columns: it has no length column, so which column is the label cannot be "
                   "told; give it " + six + spaces_for_tabs(content, cols_.size());
        });
    std::string_view column = cols_[veltorix::kLengthColumn];
    if (!is_number(column))
        return refuse(line, whole, FindingKind::kLengthNotNumber, [&] {
            return at() + ": the length column holds " + quoted(column) +
                   ", not a number: a column is missing or one too many before it; give the "
                   "line " + six + spaces_for_tabs(content, cols_.size());
        });
    if (label_length == kNoRecord)
        return refuse(line, whole, FindingKind::kTooLongEnded, [&] {
            return at() + " is " + num(whole.size()) +
                   " characters long once it has a line end; a line holds at most " +
                   num(veltorix::kLineMax) + ": shorten it";
        });
    if (is_num(column, label_length)) {
        out += whole;
        return;
    }
    std::string length = num(label_length);
    if (++sealed_.rewritten <= kLinesNamed)
        sealed_.rewritten_lines.push_back(line.number);
    std::size_t start = static_cast<std::size_t>(column.data() - whole.data());
    std::string rewritten = std::string(whole.substr(0, start)) + length +
                            std::string(whole.substr(start + column.size()));
    if (rewritten.size() > veltorix::kLineMax)
        return refuse(line, whole, FindingKind::kTooLongRewritten, [&] {
            return at() + " is " + num(rewritten.size()) +
                   " characters long once its length column says " + length +
                   "; a line holds at most " + num(veltorix::kLineMax) + ": shorten its label";
        });
    out += rewritten;
}

// The notes on what became of the Checksum lines, and the new one.
void Sealer::write_checksum_line()
{
    for (const Finding& f : dropped_.take())
        sealed_.notes.push_back(finding_text(f) + (f.line != 0 ? " (dropped)" : ""));
    if (old_seals_ == 0)
        sealed_.notes.push_back("there was no Checksum line: one added at the end, in table G999");
    else if (old_seals_ > 1)
        sealed_.notes.push_back(num(old_seals_) + " Checksum lines replaced by one at the end");
    else if (moved_seal_ != 0)
        sealed_.notes.push_back("the Checksum line (line " + num(moved_seal_) +
                                ") moved to the end");
    std::string& out = sealed_.bytes;
    char checksum[veltorix::kChecksumLineSize];
    std::size_t size = veltorix::write_checksum_line(out.data(), out.size(), line_end_.c_str(),
                                                     checksum);
    out.append(checksum, size);
    origins_.end(sealed_.lines);
    sealed_.unchanged = out == input_.bytes();
    std::string_view label(checksum, size - line_end_.size());
    sealed_.checksum_label = std::string(label.substr(label.rfind('\t') + 1));
}

// What the sealed text's findings and the refused lines leave: false, with
// every problem written, when it cannot be written.
bool Sealer::check_sealed(const Reading& result)
{
    std::vector<Finding> refusals = problems_.take();
    if (result.end() != veltorix::kEndOfText && refusals.empty()) {
        print_problems(what_, stop_reasons(result));
        return false;
    }
    if (result.end() == veltorix::kEndOfText) {
        for (Finding& f : findings(result, origins_)) {
            if (f.line < problem_lines_.size() && problem_lines_[f.line])
                continue;   // named above
            if (f.unreachable() && !force_)
                unreachable_.add(std::move(f));
            else
                sealed_.findings.push_back(std::move(f));
        }
    }
    std::size_t unreachable_count = unreachable_.total();
    std::vector<Problem> listed;
    for (const Finding& f : refusals)
        listed.push_back({f.line, f.what});
    for (const Finding& f : unreachable_.take())
        listed.push_back({f.line, finding_text(f)});
    if (listed.empty())
        return true;
    print_in_line_order(what_, listed);
    if (refusals.empty())
        print_problems(what_, {num(unreachable_count) + " finding" +
                               (unreachable_count == 1 ? "" : "s") +
                               " above would leave records or tables that no query finds; "
                               "nothing was written (--force writes it anyway)"});
    return false;
}

bool seal(const std::string& what, const Reading& input, std::unique_ptr<Reading>* owned,
          bool force, bool answers, Sealed& sealed, int& exit_status)
{
    return Sealer(what, input, owned, force, sealed).seal(answers, exit_status);
}

}  // namespace

bool seal_text(const std::string& what, const Reading& input, bool force, bool answers,
               Sealed& sealed, int& exit_status)
{
    return seal(what, input, nullptr, force, answers, sealed, exit_status);
}

bool seal_text(const std::string& what, std::unique_ptr<Reading> input, bool force,
               bool answers, Sealed& sealed, int& exit_status)
{
    const Reading& text = *input;
    return seal(what, text, &input, force, answers, sealed, exit_status);
}

bool replaces_a_file(const std::string& out)
{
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
        report("the sealed text is not accepted, load status " + veltorix::status_text(status) + "; " +
               target.path + " is left as it was");
        return kExitNotFound;
    }
    // What the replaced dictionary becomes, as zev diff counts it.
    std::string changes;
    if (file.replaces()) {
        LabelAnswers read;
        const LabelAnswers* old = target.old;
        if (old == nullptr) {
            Input input;
            std::string ignored;
            if (input.open(file.target(), ignored)) {
                Reading reading(input);
                if (reading.end() == veltorix::kEndOfText) {
                    take_label_answers(reading, read);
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
