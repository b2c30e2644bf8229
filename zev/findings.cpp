/*
 * Turns a dictionary text that has been read into sentences a person can act on: why a load stops,
 * why the digest does not match, and what is wrong in its lines or tables. The findings function
 * passes over one Reading several times, first by line, then by run, catalogue and hidden record.
 * A FindingList keeps the first kKept of each named kind and counts the rest, while Origins turns
 * line numbers back into those of the source text. The result is sorted by line at the end.
 */
#include "findings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "answering.h"
#include "dictionary/call_frame.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/store.h"
#include "maintenance.h"
#include "unreachable.h"

namespace zev {

namespace {

using veltorix::kChecksumDigestStart;
using veltorix::kChecksumLabelSize;
using veltorix::kChecksumPrefix;
using veltorix::Store;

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

}  // namespace

// The limit is per kind, so a flood of one mistake does not push out another. A finding with an
// empty kind has no limit and no summary. Past kKept the text is dropped, but its count and its
// unreachable flag stay for the summary that take makes.
void FindingList::add(Finding finding)
{
    ++total_;
    if (finding.kind[0] != '\0') {
        Kind* kind = nullptr;
        for (Kind& k : kinds_)
            if (std::strcmp(k.name, finding.kind) == 0)
                kind = &k;
        if (kind == nullptr)
            kind = &kinds_.emplace_back(Kind{finding.kind});
        if (++kind->count > kKept) {
            kind->unreachable = kind->unreachable || finding.unreachable;
            return;
        }
    }
    kept_.push_back(std::move(finding));
}

// Returns true only when the kind is already full, and has then counted the finding itself, so the
// caller must not add it as well. On false, which a kind not yet seen also gives, nothing was
// counted and the caller must call add.
bool FindingList::counted(const char* kind, bool unreachable)
{
    for (Kind& k : kinds_) {
        if (k.count < kKept || std::strcmp(k.name, kind) != 0)
            continue;
        ++k.count;
        ++total_;
        k.unreachable = k.unreachable || unreachable;
        return true;
    }
    return false;
}

std::vector<Finding> FindingList::take()
{
    std::vector<Finding> all = std::move(kept_);
    for (const Kind& k : kinds_)
        if (k.count > kKept)
            all.push_back(Finding{0,
                                  num(k.count - kKept) + " more " + k.name +
                                      " are not listed (" + num(k.count) + " in all, the first " +
                                      num(kKept) + " above)",
                                  "", k.unreachable});
    kinds_.clear();
    return all;
}

std::size_t Origins::of(std::size_t n) const
{
    if (n > kept_)
        return 0;
    // Line n comes after the lines left out before it in the text written.
    return n + static_cast<std::size_t>(std::upper_bound(after_.begin(), after_.end(), n) -
                                        after_.begin());
}

// Must be called with rising numbers, since the binary search in Origins::of needs after_ sorted.
// Skipping 3 and then 4 stores 3 - 0 and 4 - 1, both 3.
void Origins::skip(std::size_t number)
{
    // Lines before it kept: number - 1 - after_.size(); the next kept one is
    // the one after them.
    after_.push_back(static_cast<std::uint32_t>(number - after_.size()));
}

std::string finding_text(const Finding& finding)
{
    std::string s = finding.line != 0 ? "line " + num(finding.line) + ": " : std::string();
    s += finding.what;
    if (!finding.todo.empty())
        s += "; " + finding.todo;
    return s;
}

// Empty when the load did not stop. If a line was too long, each such line that was read is named,
// not just the one at the stop, so that they can be shortened together. A limit of the store gives
// one reason, for the stopping line.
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

// Call it once the digest is known not to match: the case_only test holds for an identical digest
// too and would then blame its letter case. The reasons add up, from the label's length or digits
// to the place of the line, but without a Checksum line there is nothing to compare and it returns
// at once.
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
    std::string covered = "the first " + num(reading.covered()) + " bytes of the file";

    if (label.size() != kChecksumLabelSize) {
        reasons.push_back(where + " has a label of " + num(label.size()) + " characters; it must have " +
                          num(kChecksumLabelSize) + ": " + num(kChecksumDigestStart) + " (\"" +
                          kChecksumPrefix + "\") and the " + num(computed.size()) +
                          " digits of the digest, nothing after them");
    } else {
        std::string stated = label.substr(kChecksumDigestStart);
        bool case_only = true;
        for (std::size_t i = 0; i < stated.size(); ++i)
            case_only = case_only && std::toupper(static_cast<unsigned char>(stated[i])) ==
                                         static_cast<unsigned char>(computed[i]);
        if (case_only)
            reasons.push_back(where + " writes the digest in lower case; it must be upper case");
        reasons.push_back(where + " states the digest " + shown(stated));
    }
    reasons.push_back(covered + " give the digest " + computed);

    // The digest covers the first bytes of the file: a Checksum line with
    // other lines after it is among them, and the last lines are not.
    std::size_t first_checksum = 0;   // its line number
    for (const Line& line : reading.lines()) {
        if (reading.record(line) == nullptr)
            continue;
        // A record that follows a Checksum line is what makes that line misplaced; further
        // Checksum lines in a row do not.
        if (line.checksum && first_checksum == 0) {
            first_checksum = line.number;
        } else if (!line.checksum && first_checksum != 0) {
            reasons.push_back("the Checksum line (line " + num(first_checksum) +
                              ") is not the last line: " + covered +
                              " then hold it and miss the end of the file");
            break;
        }
    }
    return reasons;
}

std::string spaces_for_tabs(std::string_view content, std::size_t columns)
{
    if (columns >= veltorix::kColumnCount)
        return "";
    // Spaces that an editor put for TABs: a run of two or more, or, in a
    // line with no TAB at all, single spaces between every column.
    bool runs = content.find("  ") != std::string_view::npos;
    // A line with no TAB is one column. "T C A B 5 name" has 5 spaces, enough for the hint, while
    // "T C" has 1 and gets none. Once there is a TAB, only doubled spaces count, as single ones
    // are ordinary in a label.
    std::size_t spaces = 0;
    for (char c : content)
        spaces += c == ' ';
    if (!runs && !(columns == 1 && spaces >= 4))
        return "";
    return "; it has spaces where TABs belong (an editor may have turned its TABs into "
           "spaces): separate its columns with TABs";
}

std::vector<Finding> findings(const Reading& reading, const Origins& origins)
{
    FindingList out;
    const Store& store = reading.store();
    // Findings give line numbers of the source, so each number goes through origins first. A 0
    // marks the line that has no source, and the where lambda then names it in words.
    auto number = [&](const Line& line) {
        return origins.of(line.number);
    };
    auto where = [&](const Line& line) {
        std::size_t n = number(line);
        return n != 0 ? "line " + num(n) : std::string("the Checksum line added at the end");
    };
    auto add = [&](const char* kind, std::size_t line, std::string what, std::string todo,
                   bool unreachable) {
        out.add(Finding{line, std::move(what), std::move(todo), unreachable, kind});
    };
    // Whether a finding of `kind` is only counted: its text need not be made.
    auto counted = [&](const char* kind, bool unreachable) {
        return out.counted(kind, unreachable);
    };

    // The Checksum line that seals the file: its last line, in G999.
    std::optional<Line> seal;
    // A last line that is not stored, or has the Checksum code in another table, leaves seal
    // empty. Checksum lines met in the loop below are then all reported as out of place, and the
    // test of the label's prefix is skipped.
    if (!reading.lines().empty()) {
        Line last = reading.lines().back();
        if (reading.record(last) != nullptr && last.checksum &&
            reading.table(last) == veltorix::kInformationTable)
            seal = last;
    }

    // The lines of each run, which follow one another: where they start in
    // the text's lines, and how many there are.
    struct Run {
        std::size_t first = 0, count = 0;
    };
    // Indexed like the store's directory. The values are positions from 0, not line numbers: a run
    // with first 10 and count 3 is lines()[10] to lines()[12].
    std::vector<Run> run_lines(store.directory_count());
    for (std::size_t e = 0; e < run_lines.size(); ++e)
        run_lines[e] = {reading.run_start(e), store.entry(e).count};
    auto run_line = [&](std::size_t e, std::size_t n) -> Line {
        return reading.lines()[run_lines[e].first + n];
    };
    auto span = [&](std::size_t e) {
        const std::size_t count = run_lines[e].count;
        if (count == 0)
            return std::string("no lines");
        std::size_t first = number(run_line(e, 0)), last = number(run_line(e, count - 1));
        if (count == 1)
            return where(run_line(e, 0));
        if (last == 0)
            return "lines " + num(first) + "-" + num(number(run_line(e, count - 2))) +
                   " and the Checksum line added at the end";
        return "lines " + num(first) + "-" + num(last);
    };
    // The table that blank lines split: the runs on either side of a run of
    // blank lines (each a record of the table without a name) are of one
    // table. The split is named with the blank line that causes it.
    auto splits = [&](std::size_t e) -> std::size_t {   // the run after the blank ones, or 0
        // Walks out from e to the nearest named run on each side. For runs A, blank, A, splits(1)
        // gives 2; for A, blank, B it gives 0. A named e stops both walks at once and gives
        // itself, which the by_blank_lines test relies on. 0 can mean none because a run after
        // blank ones is never the first.
        std::size_t before = e, after = e;
        while (before > 0 && store.entry(before).table[0] == '\0')
            --before;
        while (after + 1 < store.directory_count() && store.entry(after).table[0] == '\0')
            ++after;
        if (store.entry(before).table[0] == '\0' || store.entry(after).table[0] == '\0' ||
            std::strcmp(store.entry(before).table, store.entry(after).table) != 0)
            return 0;
        return after;
    };

    // The first stored line with an end sets what the others are held to, even if it is the odd
    // one: with 1 LF line and then 99 CR LF lines, the 99 are reported.
    std::optional<Line> first_ended;
    bool first_crlf = false;
    std::vector<std::string_view> cols;
    std::size_t trimmed_entry = SIZE_MAX;   // the run whose table name the trim shortens, or not
    bool table_trimmed = false;
    for (const Line& line : reading.lines()) {
        std::size_t at = number(line);
        if (!line.ended) {
            add("lines without a line end", at, "the last line has no line end: the load ignores it", "end it", true);
            continue;
        }
        if (reading.record(line) == nullptr)
            continue;
        bool crlf = reading.ends_with_cr_lf(line);
        if (!first_ended) {
            first_ended = line;
            first_crlf = crlf;
        } else if (crlf != first_crlf && !counted("lines with the other line end", true)) {
            add("lines with the other line end", at, std::string("ends with ") + (crlf ? "CR LF" : "LF") + ", " +
                        where(*first_ended) + " with " + (first_crlf ? "CR LF" : "LF") +
                        ": the file mixes line ends",
                "end every line the same way", true);
        }
        std::string_view content = reading.content(line);
        if (content.empty()) {
            // A blank line would fail the column tests too, so its checks end here. Lines after it
            // are named as lost only if splits finds the same table on both sides.
            std::size_t after = splits(line.entry);
            if (!counted("blank lines", true))
                add("blank lines", at,
                    "the line is blank: a load makes it a record of a table without a name, "
                    "which splits the table it stands in" +
                        (after == 0 ? std::string()
                                    : " (the lines of " + quoted(store.entry(after).table) +
                                          " after it, " + span(after) + ", are never found)"),
                "remove it", true);
            continue;
        }
        split_columns(content, cols);
        if (cols.size() != veltorix::kColumnCount && !counted("lines without 6 columns", true))
            add("lines without 6 columns", at,
                "the line has " + num(cols.size()) +
                    " columns; a line has 6 (table, code, two qualifiers, length, label)" +
                    spaces_for_tabs(content, cols.size()),
                cols.size() > veltorix::kColumnCount ? "a TAB in the label hides what follows it: replace it"
                                : "add the missing columns",
                true);
        const veltorix::Record& record = *reading.record(line);
        // Short lines were reported above and have no such column, so this test keeps the index in
        // range. The length is that of the stored label in bytes: 5 for Paris, so a column saying
        // 6 disagrees.
        if (cols.size() > veltorix::kLengthColumn) {
            std::size_t length = std::strlen(record.label);
            if (!is_num(cols[veltorix::kLengthColumn], length) &&
                !counted("length columns that disagree with their label", false))
                add("length columns that disagree with their label", at,
                    "the length column of " + shown(reading.table(line)) + " " +
                            shown(record.code) + " says " + quoted(cols[veltorix::kLengthColumn]) +
                            ", the label is " + num(length) + " bytes long",
                    "zev seal rewrites it", false);
        }
        const char* table = store.entry(line.entry).table;
        // The lines of a run share one table name, so the trim is worked out once per run.
        // SIZE_MAX matches no entry and forces it for the first line that gets here.
        if (line.entry != trimmed_entry) {
            trimmed_entry = line.entry;
            table_trimmed = Trimmed(table).shorter();
        }
        if (table_trimmed)
            add("table names that end with a space", at, "the table name " + quoted(table) +
                        " ends with a space: queries drop the trailing spaces of what they are "
                        "asked, so it can never be asked for",
                "remove the space", true);
        content_findings(cols, record, at, out);
        // seal holds a copy of the line, so the two are matched by number.
        if (line.checksum && !(seal && line.number == seal->number))
            add("Checksum lines other than the last", at, "the line has the code Checksum but is not the file's last line in G999: "
                    "lines with that code are left out of the digest, so it would be loaded "
                    "unverified",
                std::string_view(table) == veltorix::kInformationTable
                    ? "keep one Checksum line, the last (zev seal writes it)"
                    : "give it another code",
                true);
    }

    std::map<std::string, std::vector<std::size_t>> runs;   // table -> its entries
    // The map sorts by name, so this keeps the names in order of first appearance and the later
    // passes follow the file. A list still empty in runs marks a name as new.
    std::vector<std::string> order;
    for (std::size_t e = 0; e < store.directory_count(); ++e) {
        std::string name = store.entry(e).table;
        if (name.empty())
            continue;   // blank lines, named above
        if (runs[name].empty())
            order.push_back(name);
        runs[name].push_back(e);
    }
    for (const std::string& name : order) {
        const std::vector<std::size_t>& entries = runs[name];
        if (entries.size() < 2)
            continue;
        // Split only by blank lines: named with them.
        bool by_blank_lines = true;
        // Run k is split off by blank lines alone if splits, asked about the run just before it,
        // leads to it. For A, blank, A, B, A the entries are 0, 2 and 4: splits(1) is 2, but
        // splits(3) is 3 and not 4, so the table is reported.
        for (std::size_t k = 1; k < entries.size(); ++k)
            by_blank_lines = by_blank_lines && splits(entries[k] - 1) == entries[k];
        if (by_blank_lines)
            continue;
        std::string spans;
        for (std::size_t e : entries)
            spans += (spans.empty() ? "" : ", ") + span(e);
        // The finding is placed at the second run, the first that a lookup misses. If that run
        // begins with the added Checksum line, which has no number, it goes to the first run
        // instead.
        std::size_t at = number(run_line(entries[1], 0));
        add("tables split into runs", at != 0 ? at : number(run_line(entries[0], 0)),
            "table " + quoted(name) + " is split into " + num(entries.size()) + " runs (" + spans +
                "): only the first is found, and the table count counts every run",
            name == veltorix::kInformationTable ? "keep its lines together, at the end"
                                                : "keep the lines of each table together",
            true);
    }

    const veltorix::DirectoryEntry* catalogue = store.catalogue();
    // This one finding stands for all tables: the checks in the other branch need the catalogue
    // and would repeat it for each name.
    if (catalogue == nullptr) {
        add("", 0, "there is no NOM_TABLE table: no table can be found", "add one", true);
    } else {
        for (const std::string& name : order)
            if (store.find_table(name.c_str()) == nullptr)
                add("tables that NOM_TABLE does not list", number(run_line(runs[name][0], 0)),
                    "table " + quoted(name) +
                        (run_lines[runs[name][0]].count > 1 ? " (" + span(runs[name][0]) + ")"
                                                             : std::string()) +
                        " is not listed in NOM_TABLE: it cannot be found",
                    "add a NOM_TABLE line for it", true);
        // The reverse check, from the catalogue to the lines. The count ends the walk, not a null
        // next, and a code listed several times with different qualifiers is reported each time.
        const veltorix::Record* record = catalogue->first;
        for (std::size_t n = 0; n < catalogue->count; ++n, record = record->next)
            if (runs.find(record->code) == runs.end())
                add("tables listed without lines", 0, "NOM_TABLE lists " + quoted(record->code) +
                           " but no line belongs to that table", "", false);

        const veltorix::DirectoryEntry* fields = store.find_table(veltorix::kFieldCatalogue);
        if (fields == nullptr)
            add("", 0, "there is no NOM_CHAMP table that can be found: the table information query "
                   "answers 12 for every table",
                "add one, listed in NOM_TABLE", true);
        // Tables that cannot be found were reported above and are passed over. The rest get at
        // most one of the two findings, a gap in NOM_TABLE before one in NOM_CHAMP. A missing
        // NOM_CHAMP was told once for all tables, so fields is tested before use.
        for (const std::string& name : order) {
            if (store.find_table(name.c_str()) == nullptr)
                continue;
            if (Store::find_record(*catalogue, name.c_str(), "", "") == nullptr)
                add("tables listed only with qualifiers", 0, "NOM_TABLE lists " + quoted(name) +
                           " only with qualifiers: the table information query answers 255 "
                           "for it", "", false);
            else if (fields != nullptr &&
                     Store::find_record(*fields, name.c_str(), "", "") == nullptr)
                add("tables that NOM_CHAMP does not list", 0, "NOM_CHAMP has no line for " + quoted(name) +
                           ": the table information query answers 255 for it",
                    "add a NOM_CHAMP line for it", true);
        }
    }

    // Lines that an earlier line of their run hides: the lookup takes the
    // first line whose code is asked for and whose qualifiers match.
    for (std::size_t e = 0; e < store.directory_count(); ++e) {
        if (store.entry(e).table[0] == '\0')
            continue;   // blank lines, named above
        // answering[n] is the position, from 0 within the run, of the line that answers a query
        // for line n. With {0, 1, 0} the third line is hidden by the first, and the other two
        // answer for themselves.
        std::vector<std::uint32_t> answering = answering_positions(store.entry(e));
        for (std::size_t n = 0; n < run_lines[e].count; ++n) {
            if (answering[n] == n)
                continue;
            const Line line = run_line(e, n);
            const veltorix::Record& r = *reading.record(line);
            const Line hider = run_line(e, answering[n]);
            const veltorix::Record* first = reading.record(hider);
            // Equal qualifiers make the line a repeat that no reordering can help, so one of the
            // two must go. With different ones the order is at fault: the earlier line takes the
            // queries, and putting this one ahead of it lets it answer first.
            bool repeated = std::strcmp(first->qualifier1, r.qualifier1) == 0 &&
                            std::strcmp(first->qualifier2, r.qualifier2) == 0;
            std::string what =
                repeated ? "the line repeats code " + quoted(r.code) + " of table " +
                               quoted(store.entry(e).table) + " (" + where(hider) + ")"
                         : "code " + quoted(r.code) + " of table " + quoted(store.entry(e).table) +
                               " is hidden by " + where(hider) +
                               ", whose qualifiers match every query for this line";
            add("records that an earlier one hides", number(line),
                what + ": only " + where(hider) + " is returned",
                repeated ? "remove one of them" : "put this line before " + where(hider), true);
        }
    }

    // The information table.
    const veltorix::DirectoryEntry* info = store.find_table(veltorix::kInformationTable);
    if (info == nullptr)
        add("", 0, "there is no G999 table that can be found: the version query returns no labels",
            "", false);
    else if (Store::find_record(*info, veltorix::kVersionCode, "", "") == nullptr)
        add("", 0, "G999 has no Version record: the version query returns an empty label", "",
            false);
    if (seal &&
        std::strncmp(reading.record(*seal)->label, kChecksumPrefix, kChecksumDigestStart) != 0)
        add("", number(*seal), std::string("the Checksum record does not begin with \"") +
                               kChecksumPrefix + "\"", "", false);

    std::vector<Finding> all = out.take();
    std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
        return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    return all;
}

}  // namespace zev
