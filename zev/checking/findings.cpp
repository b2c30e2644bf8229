#include "checking/findings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "checking/answering.h"
#include "checking/column_findings.h"
#include "checking/maintenance.h"
#include "dictionary/call_frame.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/store.h"

namespace zev {

namespace {

using veltorix::kChecksumDigestStart;
using veltorix::kChecksumLabelSize;
using veltorix::kChecksumPrefix;
using veltorix::Store;

// The byte order mark of UTF-8, which some editors put first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string line_too_long(const Line& line, bool complete)
{
    if (!line.ended && !complete)
        return "line " + num(line.number) + " is over " + num(line.size) +
               " characters long (the rest was not read); a line holds at most " +
               num(veltorix::kLineMax) + ", its line end included: is it a dictionary file?";
    return "line " + num(line.number) + " is " + num(line.size) +
           " characters long, its line end included; a line holds at most " +
           num(veltorix::kLineMax) + ": shorten it";
}

// Whether every line of `reading` that has a line end ends with LF alone.
bool lf_only(const Reading& reading)
{
    bool any = false;
    for (const Line& line : reading.lines()) {
        if (line.ended && reading.ends_with_cr_lf(line))
            return false;
        any = any || line.ended;
    }
    return any;
}

// Why a text that reads to its end, with a well-formed Checksum record,
// gives another digest than the one `stated`: a byte order mark put before
// it, or its line ends converted to LF, when undoing that gives the digest
// back; an edit otherwise.
std::string edit_cause(const Reading& reading, const std::string& stated)
{
    std::string_view text = reading.bytes();
    bool marked = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    bool lf = lf_only(reading);
    if (marked || lf) {
        std::string undone;
        undone.reserve(text.size() + (lf ? reading.lines().size() : 0));
        for (char c : text.substr(marked ? kByteOrderMark.size() : 0)) {
            if (lf && c == '\n')
                undone += '\r';
            undone += c;
        }
        std::string what = marked && lf ? "the byte order mark at its start and LF line ends"
                           : marked     ? "the byte order mark at its start"
                                        : "LF line ends";
        std::string fix = marked && lf ? "remove the mark and put the CR LF line ends back"
                          : marked     ? "remove the mark"
                                       : "put the CR LF line ends back";
        if (Reading(std::move(undone)).digest_hex() == stated)
            return "the file is the sealed one but for " + what +
                   " (an editor's or a transfer's doing): " + fix +
                   ", and the digest matches";
    }
    return "the text reads and only the digest fails: the file was edited since it was sealed: "
           "run zev seal";
}

}  // namespace

std::vector<std::string> stop_reasons(const Reading& reading)
{
    std::vector<std::string> reasons;
    const Line* stop = reading.stopped_at();
    if (stop == nullptr)
        return reasons;
    if (stop->too_long) {
        for (const Line& line : reading.lines())
            if (line.too_long)
                reasons.push_back(line_too_long(line, reading.complete()));
    } else {
        std::string at = "line " + num(stop->number);
        std::string table = quoted(reading.table(*stop));
        switch (reading.limit()) {
        case StoreLimit::kTableName:
            reasons.push_back(at + ": the table name " + table + " is " +
                              num(reading.table(*stop).size()) +
                              " bytes long; a table name holds at most " +
                              num(Store::kMaxTableName));
            break;
        case StoreLimit::kRuns:
            reasons.push_back(at + " would begin run " + num(Store::kMaxEntries + 1) +
                              " of table lines; the store holds at most " +
                              num(Store::kMaxEntries) + " (keep the lines of each table together)");
            break;
        case StoreLimit::kRunRecords:
            reasons.push_back(at + " would be line " + num(Store::kMaxRunRecords + 1) +
                              " of one run of table " + table + "; a run holds at most " +
                              num(Store::kMaxRunRecords));
            break;
        case StoreLimit::kBlocks:
            reasons.push_back(at + " does not fit: all " + num(Store::kMaxBlocks) +
                              " text blocks of the store are full");
            break;
        case StoreLimit::kNone:
        case StoreLimit::kNotARecord:
            reasons.push_back(at + " cannot be stored");
            break;
        }
    }
    if (!reading.complete())
        reasons.push_back("the file goes on after byte " + num(reading.bytes().size()) +
                          ", which was not read: a load stops at line " + num(stop->number));
    return reasons;
}

std::vector<std::string> digest_reasons(const Reading& reading)
{
    std::vector<std::string> reasons;
    std::string label;
    if (!reading.checksum_label(label)) {
        reasons.push_back("no line has the code Checksum: there is no digest to compare with");
        return reasons;
    }
    std::string where = "the Checksum record (line " + num(reading.checksum_line()) + ")";
    std::string computed = reading.digest_hex();
    std::string stated;      // the digest the record states, when it has one
    bool case_only = false;  // which differs from the digest only by case
    std::string covered = "the first " + num(reading.covered()) + " bytes of the file";

    if (label.size() != kChecksumLabelSize) {
        reasons.push_back(where + " has a label of " + num(label.size()) + " characters; it must have " +
                          num(kChecksumLabelSize) + ": " + num(kChecksumDigestStart) + " (\"" +
                          kChecksumPrefix + "\") and the " + num(computed.size()) +
                          " digits of the digest, nothing after them");
    } else {
        stated = label.substr(kChecksumDigestStart);
        case_only = true;
        for (std::size_t i = 0; i < stated.size(); ++i)
            case_only = case_only && std::toupper(static_cast<unsigned char>(stated[i])) ==
                                         static_cast<unsigned char>(computed[i]);
        if (case_only)
            reasons.push_back(where + " writes the digest in lower case; it must be upper case");
        reasons.push_back(where + " states the digest " + escaped(stated));
    }
    reasons.push_back(covered + " give the digest " + computed);

    // The digest covers the first bytes of the file: a Checksum line with
    // other lines after it is among them, and the last lines are not.
    std::size_t first_checksum = 0;   // its line number
    for (const Line& line : reading.lines()) {
        if (reading.record(line) == nullptr)
            continue;
        if (line.checksum && first_checksum == 0) {
            first_checksum = line.number;
        } else if (!line.checksum && first_checksum != 0) {
            reasons.push_back("the Checksum line (line " + num(first_checksum) +
                              ") is not the last line: " + covered +
                              " then hold it and miss the end of the file");
            return reasons;
        }
    }
    if (!stated.empty() && !case_only)
        reasons.push_back(edit_cause(reading, stated));
    return reasons;
}

std::string spaces_for_tabs(std::string_view content, std::size_t columns)
{
    if (columns >= veltorix::kColumnCount)
        return "";
    // Spaces that an editor put for TABs: a run of two or more, or, in a
    // line with no TAB at all, single spaces between every column.
    bool runs = content.find("  ") != std::string_view::npos;
    std::size_t spaces = 0;
    for (char c : content)
        spaces += c == ' ';
    if (!runs && !(columns == 1 && spaces >= 4))
        return "";
    return "; it has spaces where TABs belong (an editor may have turned its TABs into "
           "spaces): separate its columns with TABs";
}

namespace {

// The findings of a text read to its end: one check for each thing a load
// accepts but a query would not return as meant, in the order they run.
class TextFindings {
public:
    TextFindings(const Reading& reading, const Origins& origins);
    std::vector<Finding> take();

private:
    void byte_order_mark();
    void line_findings(const Line& line);
    void line_end(const Line& line);
    void blank_line(const Line& line);
    void columns(const Line& line, std::string_view content);
    void table_name(const Line& line);
    void checksum_line(const Line& line);
    void split_tables();
    void catalogues();
    void field_catalogue();
    void hidden_records(std::size_t entry);
    void information();

    // Line numbers as the maintainer wrote them, and how a line is named.
    std::size_t number(const Line& line) const { return origins_.of(line.number); }
    std::string where(const Line& line) const;
    // Line `n` (0 for the first) of the run of directory entry `e`.
    Line run_line(std::size_t e, std::size_t n) const
    {
        return reading_.lines()[run_lines_[e].first + n];
    }
    // The lines of the run of entry `e`: "line 3", "lines 3-9".
    std::string span(std::size_t e) const;
    // The run after the blank lines at entry `e` when they split a table
    // (the runs on either side of a run of blank lines, each a record of a
    // table without a name, are of one table); 0 otherwise.
    std::size_t splits(std::size_t e) const;
    // Whether `name` is the first table name, which a byte order mark
    // begins, or that name without the mark: both named with the mark.
    bool marked(const std::string& name) const;
    void add(FindingKind kind, std::size_t line, std::string what, std::string todo = "")
    {
        out_.add(Finding{kind, line, std::move(what), std::move(todo)});
    }

    const Reading& reading_;
    const Store& store_;
    const Origins& origins_;
    FindingList out_;
    // The lines of each run, which follow one another: where they start in
    // the text's lines, and how many there are.
    struct Run {
        std::size_t first = 0, count = 0;
    };
    std::vector<Run> run_lines_;
    std::optional<Line> seal_;   // the Checksum line that seals the file: its last, in G999
    std::string marked_name_;    // the first table name, when a byte order mark begins it
    // Each table's runs, and the tables in the order of their first run.
    std::map<std::string, std::vector<std::size_t>> runs_;
    std::vector<std::string> order_;
    // Along the lines.
    std::optional<Line> first_ended_;
    bool first_crlf_ = false;
    std::vector<std::string_view> cols_;
    std::size_t trimmed_entry_ = SIZE_MAX;   // the run whose table name the trim shortens, or not
    bool table_trimmed_ = false;
};

TextFindings::TextFindings(const Reading& reading, const Origins& origins)
    : reading_(reading), store_(reading.store()), origins_(origins),
      run_lines_(store_.directory_count())
{
    if (!reading.lines().empty()) {
        Line last = reading.lines().back();
        if (reading.record(last) != nullptr && last.checksum &&
            reading.table(last) == veltorix::kInformationTable)
            seal_ = last;
    }
    for (std::size_t e = 0; e < run_lines_.size(); ++e)
        run_lines_[e] = {reading.run_start(e), store_.entry(e).count};
    if (reading.bytes().substr(0, kByteOrderMark.size()) == kByteOrderMark &&
        !reading.lines().empty())
        marked_name_ = reading.table(reading.lines().front());
    for (std::size_t e = 0; e < store_.directory_count(); ++e) {
        std::string name = store_.entry(e).table;
        if (name.empty())
            continue;   // blank lines, named with them
        if (runs_[name].empty())
            order_.push_back(name);
        runs_[name].push_back(e);
    }
}

std::vector<Finding> TextFindings::take()
{
    byte_order_mark();
    for (const Line& line : reading_.lines())
        line_findings(line);
    split_tables();
    catalogues();
    for (std::size_t e = 0; e < store_.directory_count(); ++e)
        hidden_records(e);
    information();
    std::vector<Finding> all = out_.take();
    std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
        return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    return all;
}

std::string TextFindings::where(const Line& line) const
{
    std::size_t n = number(line);
    return n != 0 ? "line " + num(n) : std::string("the Checksum line added at the end");
}

std::string TextFindings::span(std::size_t e) const
{
    const std::size_t count = run_lines_[e].count;
    if (count == 0)
        return std::string("no lines");
    std::size_t first = number(run_line(e, 0)), last = number(run_line(e, count - 1));
    if (count == 1)
        return where(run_line(e, 0));
    if (last == 0)
        return "lines " + num(first) + "-" + num(number(run_line(e, count - 2))) +
               " and the Checksum line added at the end";
    return "lines " + num(first) + "-" + num(last);
}

std::size_t TextFindings::splits(std::size_t e) const
{
    std::size_t before = e, after = e;
    while (before > 0 && store_.entry(before).table[0] == '\0')
        --before;
    while (after + 1 < store_.directory_count() && store_.entry(after).table[0] == '\0')
        ++after;
    if (store_.entry(before).table[0] == '\0' || store_.entry(after).table[0] == '\0' ||
        std::strcmp(store_.entry(before).table, store_.entry(after).table) != 0)
        return 0;
    return after;
}

bool TextFindings::marked(const std::string& name) const
{
    return !marked_name_.empty() &&
           (name == marked_name_ || name == marked_name_.substr(kByteOrderMark.size()));
}

// A byte order mark: a UTF-8 editor's, read as the start of the first
// table name.
void TextFindings::byte_order_mark()
{
    if (marked_name_.empty())
        return;
    add(FindingKind::kByteOrderMark, number(reading_.lines().front()),
        "the file begins with a byte order mark (the bytes EF BB BF, which a UTF-8 editor "
        "writes), read as the start of the first table name, " +
            quoted(marked_name_),
        "remove those 3 bytes (zev import drops them from a tab-separated text)");
}

void TextFindings::line_findings(const Line& line)
{
    if (!line.ended) {
        add(FindingKind::kLineWithoutEnd, number(line),
            "the last line has no line end: the load ignores it", "end it");
        return;
    }
    if (reading_.record(line) == nullptr)
        return;
    line_end(line);
    std::string_view content = reading_.content(line);
    if (content.empty()) {
        blank_line(line);
        return;
    }
    columns(line, content);
    table_name(line);
    content_findings(cols_, *reading_.record(line), number(line), out_);
    checksum_line(line);
}

void TextFindings::line_end(const Line& line)
{
    bool crlf = reading_.ends_with_cr_lf(line);
    if (!first_ended_) {
        first_ended_ = line;
        first_crlf_ = crlf;
    } else if (crlf != first_crlf_ && !out_.counted(FindingKind::kOtherLineEnd)) {
        add(FindingKind::kOtherLineEnd, number(line),
            std::string("ends with ") + (crlf ? "CR LF" : "LF") + ", " + where(*first_ended_) +
                " with " + (first_crlf_ ? "CR LF" : "LF") + ": the file mixes line ends",
            "end every line the same way");
    }
}

void TextFindings::blank_line(const Line& line)
{
    std::size_t after = splits(line.entry);
    if (out_.counted(FindingKind::kBlankLine))
        return;
    add(FindingKind::kBlankLine, number(line),
        "the line is blank: a load makes it a record of a table without a name, "
        "which splits the table it stands in" +
            (after == 0 ? std::string()
                        : " (the lines of " + quoted(store_.entry(after).table) + " after it, " +
                              span(after) + ", are never found)"),
        "remove it");
}

// The number of columns, and the length column against the label.
void TextFindings::columns(const Line& line, std::string_view content)
{
    split_columns(content, cols_);
    if (cols_.size() != veltorix::kColumnCount && !out_.counted(FindingKind::kColumnCount))
        add(FindingKind::kColumnCount, number(line),
            "the line has " + num(cols_.size()) +
                " columns; a line has 6 (table, code, two qualifiers, length, label)" +
                spaces_for_tabs(content, cols_.size()),
            cols_.size() > veltorix::kColumnCount
                ? "a TAB in the label hides what follows it: replace it"
                : "add the missing columns");
    const veltorix::Record& record = *reading_.record(line);
    if (cols_.size() <= veltorix::kLengthColumn)
        return;
    std::size_t length = std::strlen(record.label);
    if (!is_num(cols_[veltorix::kLengthColumn], length) &&
        !out_.counted(FindingKind::kLengthDisagrees))
        add(FindingKind::kLengthDisagrees, number(line),
            "the length column of " + escaped(reading_.table(line)) + " " + escaped(record.code) +
                " says " + quoted(cols_[veltorix::kLengthColumn]) + ", the label is " +
                num(length) + " bytes long",
            "zev seal rewrites it");
}

void TextFindings::table_name(const Line& line)
{
    const char* table = store_.entry(line.entry).table;
    if (line.entry != trimmed_entry_) {
        trimmed_entry_ = line.entry;
        table_trimmed_ = Trimmed(table).shorter();
    }
    if (table_trimmed_)
        add(FindingKind::kTrailingSpaceTable, number(line),
            "the table name " + quoted(table) +
                " ends with a space: queries drop the trailing spaces of what they are "
                "asked, so it can never be asked for",
            "remove the space");
}

void TextFindings::checksum_line(const Line& line)
{
    if (!line.checksum || (seal_ && line.number == seal_->number))
        return;
    add(FindingKind::kChecksumNotLast, number(line),
        "the line has the code Checksum but is not the file's last line in G999: "
        "lines with that code are left out of the digest, so it would be loaded "
        "unverified",
        std::string_view(store_.entry(line.entry).table) == veltorix::kInformationTable
            ? "keep one Checksum line, the last (zev seal writes it)"
            : "give it another code");
}

// Tables in more than one run, but for a split that blank lines make (named
// with them).
void TextFindings::split_tables()
{
    for (const std::string& name : order_) {
        const std::vector<std::size_t>& entries = runs_[name];
        if (entries.size() < 2)
            continue;
        bool by_blank_lines = true;
        for (std::size_t k = 1; k < entries.size(); ++k)
            by_blank_lines = by_blank_lines && splits(entries[k] - 1) == entries[k];
        if (by_blank_lines)
            continue;
        std::string spans;
        for (std::size_t e : entries)
            spans += (spans.empty() ? "" : ", ") + span(e);
        std::size_t at = number(run_line(entries[1], 0));
        add(FindingKind::kSplitTable, at != 0 ? at : number(run_line(entries[0], 0)),
            "table " + quoted(name) + " is split into " + num(entries.size()) + " runs (" +
                spans + "): only the first is found, and the table count counts every run",
            name == veltorix::kInformationTable ? "keep its lines together, at the end"
                                                : "keep the lines of each table together");
    }
}

// NOM_TABLE against the tables that have lines.
void TextFindings::catalogues()
{
    const veltorix::DirectoryEntry* catalogue = store_.catalogue();
    if (catalogue == nullptr) {
        add(FindingKind::kNoCatalogue, 0, "there is no NOM_TABLE table: no table can be found",
            "add one");
        return;
    }
    for (const std::string& name : order_) {
        if (store_.find_table(name.c_str()) != nullptr || marked(name))
            continue;
        std::size_t first = runs_[name][0];
        add(FindingKind::kNotInCatalogue, number(run_line(first, 0)),
            "table " + quoted(name) +
                (run_lines_[first].count > 1 ? " (" + span(first) + ")" : std::string()) +
                " is not listed in NOM_TABLE: it cannot be found",
            "add a NOM_TABLE line for it");
    }
    const veltorix::Record* record = catalogue->first;
    for (std::size_t n = 0; n < catalogue->count; ++n, record = record->next)
        if (runs_.find(record->code) == runs_.end())
            add(FindingKind::kListedWithoutLines, 0,
                "NOM_TABLE lists " + quoted(record->code) + " but no line belongs to that table");
    field_catalogue();
}

// NOM_CHAMP, and the NOM_TABLE lines that the table information query asks.
void TextFindings::field_catalogue()
{
    const veltorix::DirectoryEntry* catalogue = store_.catalogue();
    const veltorix::DirectoryEntry* fields = store_.find_table(veltorix::kFieldCatalogue);
    if (fields == nullptr)
        add(FindingKind::kNoFieldCatalogue, 0,
            "there is no NOM_CHAMP table that can be found: the table information query "
            "answers 12 for every table",
            "add one, listed in NOM_TABLE");
    for (const std::string& name : order_) {
        if (store_.find_table(name.c_str()) == nullptr)
            continue;
        if (Store::find_record(*catalogue, name.c_str(), "", "") == nullptr)
            add(FindingKind::kListedWithQualifiers, 0,
                "NOM_TABLE lists " + quoted(name) +
                    " only with qualifiers: the table information query answers 255 for it");
        else if (fields != nullptr && Store::find_record(*fields, name.c_str(), "", "") == nullptr)
            add(FindingKind::kNotInFieldCatalogue, 0,
                "NOM_CHAMP has no line for " + quoted(name) +
                    ": the table information query answers 255 for it",
                "add a NOM_CHAMP line for it");
    }
}

// Lines that an earlier line of their run hides: the lookup takes the
// first line whose code is asked for and whose qualifiers match.
void TextFindings::hidden_records(std::size_t e)
{
    if (store_.entry(e).table[0] == '\0')
        return;   // blank lines, named with them
    const char* table = store_.entry(e).table;
    std::vector<std::uint32_t> answering = answering_positions(store_.entry(e));
    for (std::size_t n = 0; n < run_lines_[e].count; ++n) {
        if (answering[n] == n)
            continue;
        const Line line = run_line(e, n);
        const veltorix::Record& r = *reading_.record(line);
        const Line hider = run_line(e, answering[n]);
        const veltorix::Record* first = reading_.record(hider);
        bool repeated = std::strcmp(first->qualifier1, r.qualifier1) == 0 &&
                        std::strcmp(first->qualifier2, r.qualifier2) == 0;
        std::string what = repeated ? "the line repeats code " + quoted(r.code) + " of table " +
                                          quoted(table) + " (" + where(hider) + ")"
                                    : "code " + quoted(r.code) + " of table " + quoted(table) +
                                          " is hidden by " + where(hider) +
                                          ", whose qualifiers match every query for this line";
        add(FindingKind::kHiddenRecord, number(line),
            what + ": only " + where(hider) + " is returned",
            repeated ? "remove one of them" : "put this line before " + where(hider));
    }
}

// The information table and the Checksum record's label.
void TextFindings::information()
{
    const veltorix::DirectoryEntry* info = store_.find_table(veltorix::kInformationTable);
    if (info == nullptr)
        add(FindingKind::kNoInformationTable, 0,
            "there is no G999 table that can be found: the version query returns no labels");
    else if (Store::find_record(*info, veltorix::kVersionCode, "", "") == nullptr)
        add(FindingKind::kNoVersion, 0,
            "G999 has no Version record: the version query returns an empty label");
    if (seal_ &&
        std::strncmp(reading_.record(*seal_)->label, kChecksumPrefix, kChecksumDigestStart) != 0)
        add(FindingKind::kChecksumPrefix, number(*seal_),
            std::string("the Checksum record does not begin with \"") + kChecksumPrefix + "\"");
}

}  // namespace

std::vector<Finding> findings(const Reading& reading, const Origins& origins)
{
    return TextFindings(reading, origins).take();
}

}  // namespace zev
