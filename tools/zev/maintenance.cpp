// The maintainers' commands: check, seal, export and import.
//
// What decides whether a file is accepted is the library's own load of it
// (a Library whose platform opens that file), so "accepted" means load status
// 0 and nothing else. The reasons and warnings come from a Reading of the
// same bytes with the library's reader, store and digest. Warnings point at
// what a load accepts but an application would stumble on: a table split
// into runs, a table that NOM_TABLE or NOM_CHAMP does not list, a length
// column that disagrees with its label, repeated codes, a missing G999.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/library.h"
#include "charset.h"
#include "commands.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/store.h"
#include "file_platform.h"
#include "files.h"
#include "reading.h"
#include "status.h"

namespace zev {

namespace {

using veltorix::kChecksumLabelSize;
using veltorix::kChecksumPrefix;
using veltorix::Result;
using veltorix::Store;

std::string num(std::uint64_t n) { return std::to_string(n); }

// Dictionary bytes for a message: UTF-8, control characters escaped.
std::string shown(std::string_view s)
{
    // Control characters are escaped before the conversion, so a tab or line feed inside a name
    // cannot break a message into columns or lines: the byte 0x09 comes out as the four characters
    // \x09. Bytes from 0x80 up are left to to_utf8. Reading the bytes as unsigned char keeps those
    // from being negative and passing for control characters.
    std::string safe;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            safe += escape;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return to_utf8(safe);
}

std::string quoted(std::string_view s) { return "\"" + shown(s) + "\""; }

// The load status of `path`: a load by the library itself, with an empty
// text to fall back on. False when the load ran out of memory.
bool load_status_of(const std::string& path, Result& status)
{
    // FilePlatform opens this path whatever name the library asks for, so the library's usual load
    // runs on the file under test. It is declared before the library, which is given its address,
    // so that it is destroyed after it.
    FilePlatform platform(path);
    static const veltorix::Text kNothing = {nullptr, 0};
    auto library = std::make_unique<veltorix::Library>(&platform, nullptr, &kNothing);
    // Two results are kept apart: r says whether the load could run at all, status says what it
    // made of the file. A rejected file still returns true here, with the cause in status, which
    // is read before the unload.
    Result r = library->ensure_loaded();
    status = library->load_status();
    library->unload();
    return r == veltorix::kOk;
}

std::string line_too_long(const Line& line)
{
    return "line " + num(line.number) + " is " + num(line.size) +
           " characters long, its line end included; a line holds at most " +
           num(veltorix::kLineMax);
}

// Why the read of `reading` stopped before the end of the text, one
// sentence per line at fault.
std::vector<std::string> stop_reasons(const Reading& reading)
{
    std::vector<std::string> reasons;
    // A null stop means that nothing cut the reading short. The list is then empty, and run_check
    // falls back on the general meaning of the load status.
    const Line* stop = reading.stopped_at();
    if (stop == nullptr)
        return reasons;
    // Long lines are all named at once, so that one run shows everything to shorten. The limits of
    // the store, further down, are reported only for the line where the reading stopped.
    if (stop->too_long) {
        for (const Line& line : reading.lines())
            if (line.too_long)
                reasons.push_back(line_too_long(line));
        return reasons;
    }
    std::string at = "line " + num(stop->number);
    std::string table = quoted(reading.table(*stop));
    // The line at fault is the first that does not fit, hence the + 1 in the messages on runs:
    // with room for kMaxEntries runs, it would begin number kMaxEntries + 1.
    switch (reading.limit()) {
    case StoreLimit::kTableName:
        reasons.push_back(at + ": the table name " + table + " is " +
                          num(reading.table(*stop).size()) +
                          " bytes long; a table name holds at most " + num(Store::kMaxTableName));
        break;
    case StoreLimit::kRuns:
        reasons.push_back(at + " would begin run " + num(Store::kMaxEntries + 1) +
                          " of table lines; the store holds at most " + num(Store::kMaxEntries) +
                          " (keep the lines of each table together)");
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
    return reasons;
}

// Why the digest check fails on a text read to its end.
std::vector<std::string> digest_reasons(const Reading& reading)
{
    // Builds the explanation from the record's place, the digest it states and the digest computed
    // from the covered bytes. Without a Checksum record there is nothing to compare, so that one
    // reason is returned alone.
    std::vector<std::string> reasons;
    std::string label;
    if (!reading.checksum_label(label)) {
        reasons.push_back("no line has the code Checksum: there is no digest to compare with");
        return reasons;
    }
    const Line* at = reading.checksum_line();
    std::string where = "the Checksum record (line " + num(at != nullptr ? at->number : 0) + ")";
    std::string computed = reading.digest_hex();
    std::string covered = "the first " + num(reading.covered()) + " bytes of the file";

    // A wrong size is reported by itself, without looking at the digits. In the other branch the
    // label has its 48 characters, so cutting off the first 8 leaves 40, as many as the computed
    // digest has, and the loop can index both strings together.
    if (label.size() != kChecksumLabelSize) {
        reasons.push_back(where + " has a label of " + num(label.size()) +
                          " characters; it must have 48: eight (\"SHA-1 : \") and the 40 "
                          "digits of the digest, nothing after them");
    } else {
        std::string stated = label.substr(8);
        bool case_only = true;
        // Compares the digits with case ignored on the stated side: "ab12" against "AB12" keeps
        // case_only true, "ab13" clears it. The casts are needed because toupper is undefined for
        // negative values, which a plain char above 0x7F may be.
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
    const Line* first_checksum = nullptr;
    // Looks for a record of another code after the first Checksum line. Lines in the order A,
    // Checksum, B give the reason; A, Checksum, Checksum do not. One such line is enough to prove
    // the point, so the search ends there.
    for (const Line& line : reading.lines()) {
        if (line.record == nullptr)
            continue;
        if (line.checksum && first_checksum == nullptr) {
            first_checksum = &line;
        } else if (!line.checksum && first_checksum != nullptr) {
            reasons.push_back("the Checksum line (line " + num(first_checksum->number) +
                              ") is not the last line: " + covered +
                              " then hold it and miss the end of the file");
            break;
        }
    }
    return reasons;
}

// The first and last line of each directory entry.
std::vector<std::pair<std::size_t, std::size_t>> entry_lines(const Reading& reading)
{
    // One pair per directory entry, starting as 0 and 0, where a first of 0 means that no line was
    // seen yet. An entry whose lines are 5, 6 and 7 ends as 5 and 7. Lines without a record belong
    // to no entry and have to be skipped before line.entry is used as an index.
    std::vector<std::pair<std::size_t, std::size_t>> spans(reading.store().directory_count());
    for (const Line& line : reading.lines()) {
        if (line.record == nullptr)
            continue;
        auto& span = spans[line.entry];
        if (span.first == 0)
            span.first = line.number;
        span.second = line.number;
    }
    return spans;
}

std::string lines_text(const std::pair<std::size_t, std::size_t>& span)
{
    if (span.first == span.second)
        return "line " + num(span.first);
    return "lines " + num(span.first) + "-" + num(span.second);
}

// What a load accepts but an application would stumble on.
std::vector<std::string> warnings(const Reading& reading)
{
    // Works in four passes: each line alone, then runs and catalogues, then repeated codes, then
    // the information table. The callers give it a text that was read to its end; after an early
    // stop, tables not reached would be reported as missing.
    std::vector<std::string> out;
    const Store& store = reading.store();
    std::vector<const Line*> checksum_lines;

    for (const Line& line : reading.lines()) {
        std::string at = "line " + num(line.number);
        // Nothing else is checked on such a line: its columns and record do not matter to a load
        // that ignores it.
        if (!line.ended) {
            out.push_back(at + " has no line end: the load ignores it");
            continue;
        }
        if (line.record == nullptr)
            continue;
        if (line.checksum)
            checksum_lines.push_back(&line);
        std::vector<std::string_view> cols = columns(reading.content(line));
        if (cols.size() != 6)
            out.push_back(at + " has " + num(cols.size()) +
                          " columns; a line has 6 (table, code, two qualifiers, length, label)");
        // The length is compared as text with the size of the label as the library stored it. For
        // the label "Paris" the column has to be "5"; "05" is warned of as well. A line of exactly
        // five columns gets both this test and the warning above.
        if (cols.size() >= 5) {
            std::string length = num(std::strlen(line.record->label));
            if (cols[4] != length)
                out.push_back(at + " (" + shown(reading.table(line)) + " " +
                              shown(line.record->code) + "): the length column says " +
                              quoted(cols[4]) + ", the label is " + length + " bytes long");
        }
    }

    // Runs and the catalogues.
    std::vector<std::pair<std::size_t, std::size_t>> spans = entry_lines(reading);
    // The map groups the entries by table, while order keeps the tables as they first appear in
    // the file, so that warnings follow the file and not the alphabet. Entries A, B, A give runs A
    // = {0, 2} and B = {1}, and order A, B. Each name in order has at least one entry, which the
    // later uses of runs[name][0] depend on.
    std::map<std::string, std::vector<std::size_t>> runs;   // table -> its entries
    std::vector<std::string> order;
    for (std::size_t e = 0; e < store.directory_count(); ++e) {
        std::string name = store.entry(e).table;
        if (runs[name].empty())
            order.push_back(name);
        runs[name].push_back(e);
    }
    for (const std::string& name : order) {
        const std::vector<std::size_t>& entries = runs[name];
        if (entries.size() < 2)
            continue;
        std::string where;
        for (std::size_t e : entries)
            where += (where.empty() ? "" : ", ") + lines_text(spans[e]);
        out.push_back("table " + quoted(name) + " is split into " + num(entries.size()) +
                      " runs (" + where +
                      "): only the first is found, and the table count counts every run");
    }

    // Searched for in the directory itself, because find_table gives null for a table that
    // NOM_TABLE does not list, and that may be NOM_TABLE too. The loop stops at the first match,
    // so if the catalogue is split, its first run is the one used.
    const veltorix::DirectoryEntry* catalogue = nullptr;
    for (std::size_t e = 0; e < store.directory_count() && catalogue == nullptr; ++e)
        if (std::strcmp(store.entry(e).table, veltorix::kTableCatalogue) == 0)
            catalogue = &store.entry(e);
    if (catalogue == nullptr) {
        out.push_back("there is no NOM_TABLE table: no table can be found");
    } else {
        for (const std::string& name : order)
            if (store.find_table(name.c_str()) == nullptr)
                out.push_back("table " + quoted(name) + " (" + lines_text(spans[runs[name][0]]) +
                              ") is not listed in NOM_TABLE: it cannot be found");
        // The count ends this walk, not a null pointer: after the last record the pointer moves on
        // once more but is not read. A listed code without an entry in runs is a table with no
        // line in the file.
        const veltorix::Record* record = catalogue->first;
        for (std::size_t n = 0; n < catalogue->count; ++n, record = record->next)
            if (runs.find(record->code) == runs.end())
                out.push_back("NOM_TABLE lists " + quoted(record->code) +
                              " but no line belongs to that table");

        // Null either when NOM_CHAMP is absent or when NOM_TABLE does not list it. This is
        // reported once for the whole file, and the per-table test of NOM_CHAMP below is then left
        // out.
        const veltorix::DirectoryEntry* fields = store.find_table(veltorix::kFieldCatalogue);
        if (fields == nullptr)
            out.push_back("there is no NOM_CHAMP table that can be found: the table "
                          "information query answers 12 for every table");
        char label[veltorix::kLineMax];
        std::uint16_t length;
        for (const std::string& name : order) {
            // Tables that cannot be found were already reported above, so the tests on their
            // descriptions would only repeat the same cause.
            if (store.find_table(name.c_str()) == nullptr)
                continue;
            // Asks for the table's line with both qualifiers empty. The table can be found and
            // this still fail, when its lines in NOM_TABLE all carry qualifiers. Only the result
            // counts here; label and length are there because the call fills them.
            if (Store::find_label(*catalogue, name.c_str(), "", "", label, length) !=
                veltorix::kOk)
                out.push_back("NOM_TABLE lists " + quoted(name) +
                              " only with qualifiers: the table information query answers "
                              "255 for it");
            else if (fields != nullptr &&
                     Store::find_label(*fields, name.c_str(), "", "", label, length) !=
                         veltorix::kOk)
                out.push_back("NOM_CHAMP has no line for " + quoted(name) +
                              ": the table information query answers 255 for it");
        }
    }

    // Lines that an earlier line of their run hides.
    for (std::size_t e = 0; e < store.directory_count(); ++e) {
        // Begins empty for each entry, so only repeats within one run are found; a table split
        // into runs has its own warning. Qualifiers are compared as plain text, so a stored one
        // that begins with * equals only the same text.
        std::map<std::tuple<std::string, std::string, std::string>, std::size_t> seen;
        for (const Line& line : reading.lines()) {
            if (line.record == nullptr || line.entry != e)
                continue;
            auto key = std::make_tuple(std::string(line.record->code),
                                       std::string(line.record->qualifier1),
                                       std::string(line.record->qualifier2));
            auto [it, fresh] = seen.emplace(key, line.number);
            if (!fresh)
                out.push_back("line " + num(line.number) + " repeats code " +
                              quoted(line.record->code) + " of table " +
                              quoted(store.entry(e).table) + " (line " + num(it->second) +
                              "): only line " + num(it->second) + " is returned");
        }
    }

    // The information table.
    const veltorix::DirectoryEntry* info = store.find_table(veltorix::kInformationTable);
    char label[veltorix::kLineMax];
    std::uint16_t length;
    // The Version record is looked for only when G999 can be found, since its absence would
    // otherwise be reported twice.
    if (info == nullptr)
        out.push_back("there is no G999 table that can be found: the version query "
                      "returns no labels");
    else if (Store::find_label(*info, veltorix::kVersionCode, "", "", label, length) !=
             veltorix::kOk)
        out.push_back("G999 has no Version record: the version query returns an empty label");
    // Prefix and table are checked on the first Checksum line only, the one the digest check
    // reads. The later ones are just named, which is why the loop below starts at 1.
    if (!checksum_lines.empty()) {
        const Line& first = *checksum_lines.front();
        std::string at = "the Checksum record (line " + num(first.number) + ")";
        // The size less one leaves out the terminating zero of the prefix; with it, a label that
        // goes on with the digest would not match.
        if (std::strncmp(first.record->label, kChecksumPrefix, sizeof kChecksumPrefix - 1) != 0)
            out.push_back(at + " does not begin with \"SHA-1 : \"");
        if (reading.table(first) != veltorix::kInformationTable)
            out.push_back(at + " is in table " + quoted(reading.table(first)) +
                          ", not G999: the version query does not find it");
        for (std::size_t i = 1; i < checksum_lines.size(); ++i)
            out.push_back("line " + num(checksum_lines[i]->number) +
                          " also has the code Checksum: the digest check reads only line " +
                          num(first.number));
    }
    return out;
}

std::size_t table_count(const Store& store)
{
    // A set, so that a table split into runs counts once: entries A, B, A make two tables, where
    // directory_count() gives 3.
    std::set<std::string> names;
    for (std::size_t e = 0; e < store.directory_count(); ++e)
        names.insert(store.entry(e).table);
    return names.size();
}

void print_lines(std::string& out, const char* kind, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        out += std::string(kind) + ": " + line + "\n";
}

int finish(const std::string& out, int exit_status)
{
    // The flush is part of the test: standard output is buffered, so fwrite can succeed and a full
    // disk show only when the buffer is written. Such a failure replaces the exit status of the
    // command, because its answer did not arrive.
    if (!write_stdout(out) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zev: cannot write to standard output\n");
        return kExitUsage;
    }
    return exit_status;
}

// A text made acceptable: length columns rewritten, Checksum lines replaced
// by one at the end.
struct Sealed {
    // Filled by seal_text. The bytes end with the new Checksum line, while the digest covers only
    // what comes before it; the line count leaves out Checksum lines, old and new. The notes tell
    // the user what was changed besides the length columns.
    std::string bytes;
    std::string digest;
    std::size_t rewritten = 0;   // length columns changed
    std::size_t lines = 0;
    std::vector<std::string> notes;
};

// Seals `text`; false with `problems` (and the exit status) when it cannot.
bool seal_text(std::string text, Sealed& sealed, std::vector<std::string>& problems,
               int& exit_status)
{
    // A load ignores a last line without a line end, so its record would be lost if the text were
    // sealed as it is. The number for the note is one more than the line feeds: "a", line feed,
    // "b" gives 2. An empty text is left alone, and back() is not called on it.
    if (!text.empty() && text.back() != '\n') {
        std::size_t number = 1;
        for (char c : text)
            number += c == '\n';
        text += "\r\n";
        sealed.notes.push_back("line " + num(number) + " had no line end: CR LF added");
    }
    // The text moves into the reading, which has to outlive everything below: the line pointers,
    // column views and raw views all refer to it.
    Reading reading(std::move(text));
    if (reading.end() == veltorix::kOutOfMemory) {
        problems.push_back("out of memory");
        exit_status = kExitUsage;
        return false;
    }
    // A text that breaks a limit of the store is refused before any output is built, with its
    // reasons in problems. A wrong digest or length column does not stop it here, since those are
    // what sealing rewrites.
    if (reading.end() != veltorix::kEndOfText) {
        problems = stop_reasons(reading);
        exit_status = kExitNotFound;
        return false;
    }

    std::string& out = sealed.bytes;
    out.reserve(reading.bytes().size() + 80);
    std::vector<const Line*> checksums;
    std::string last_table;
    for (const Line& line : reading.lines()) {
        // Old Checksum lines are left out of the output and remembered: the first gives its table
        // to the new line, and their number and place decide the note.
        if (line.checksum) {
            checksums.push_back(&line);
            continue;
        }
        ++sealed.lines;
        last_table = reading.table(line);
        std::string_view raw = reading.raw(line);
        if (line.record == nullptr) {   // not so once the text was read to its end
            out += raw;
            continue;
        }
        std::vector<std::string_view> cols = columns(reading.content(line));
        // Without a fifth column there is no length to correct. The line is copied unchanged and
        // noted, not refused.
        if (cols.size() < 5) {
            sealed.notes.push_back("line " + num(line.number) + " has " + num(cols.size()) +
                                   " columns: it has no length column");
            out += raw;
            continue;
        }
        std::string length = num(std::strlen(line.record->label));
        // A correct line is copied byte for byte, its line end included. This lets run_seal see
        // that a file is already sealed by comparing the bytes.
        if (cols[4] == length) {
            out += raw;
            continue;
        }
        ++sealed.rewritten;
        // The column is a view into the same bytes as raw, so the difference of the pointers is
        // its offset in the line. For G09, 75, two empty qualifiers, length 3 and label Paris, the
        // offset is 9: the first 9 bytes are copied, then "5", then the rest from byte 10. An
        // empty column has size 0, so the number is simply inserted.
        std::size_t start = static_cast<std::size_t>(cols[4].data() - raw.data());
        out += raw.substr(0, start);
        out += length;
        out += raw.substr(start + cols[4].size());
    }

    std::string table = checksums.empty() ? std::string(veltorix::kInformationTable)
                                          : std::string(reading.table(*checksums.front()));
    // The three notes exclude each other. The last compares addresses, which works because both
    // pointers refer to elements of reading.lines(); a single Checksum line already at the end
    // needs no note.
    if (checksums.empty()) {
        sealed.notes.push_back("there was no Checksum line: one added at the end, in table G999");
    } else if (checksums.size() > 1) {
        sealed.notes.push_back(num(checksums.size()) +
                               " Checksum lines replaced by one at the end");
    } else if (checksums.front() != &reading.lines().back()) {
        sealed.notes.push_back("the Checksum line (line " + num(checksums.front()->number) +
                               ") moved to the end");
    }
    // There is nothing to look for when the kept lines end in the Checksum line's own table,
    // because the new line then continues that table's last run.
    if (!last_table.empty() && last_table != table) {
        for (std::size_t e = 0; e < reading.store().directory_count(); ++e)
            if (table == reading.store().entry(e).table) {
                sealed.notes.push_back("the Checksum line of table " + quoted(table) +
                                       " now follows table " + quoted(last_table) +
                                       ", so that " + quoted(table) +
                                       " is split into two runs: move its lines to the end");
                break;
            }
    }

    // The digest has to be taken before the Checksum line is appended, as it covers only the bytes
    // before that line. The string is built with an explicit size, so the buffer needs no
    // terminating zero.
    char hex[veltorix::Sha1::kHexSize];
    veltorix::sha1_hex(out.data(), out.size(), hex);
    sealed.digest = std::string(hex, sizeof hex);
    // Two empty qualifiers stand between the code and the length, so three tabs follow the code.
    // The length is that of the prefix and digest together, 8 + 40 = 48, and the line ends with CR
    // LF.
    out += table + "\t" + veltorix::kChecksumCode + "\t\t\t" + num(kChecksumLabelSize) + "\t" +
           kChecksumPrefix + sealed.digest + "\r\n";
    return true;
}

// Writes `sealed` to `target` through a new file that the library must
// accept before it replaces the target.
int write_sealed(const std::string& target, const Sealed& sealed)
{
    // Every early return below leaves the target untouched: the destructor of NewFile removes the
    // new file unless commit succeeded.
    NewFile file(target);
    std::string error;
    if (!file.write(sealed.bytes, error)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    Result status;
    // Loads the new file under its own name, which is known only after write. Renaming first would
    // put a file in place before the library had accepted it.
    if (!load_status_of(file.name(), status)) {
        std::fprintf(stderr, "zev: out of memory\n");
        return kExitUsage;
    }
    // A refusal by the library returns kExitNotFound, like a text that cannot be sealed; failures
    // to write, load or rename return kExitUsage.
    if (status != veltorix::kOk) {
        std::fprintf(stderr, "zev: the sealed text is not accepted, load status %s; %s is left "
                     "as it was\n", status_text(status).c_str(), target.c_str());
        return kExitNotFound;
    }
    if (!file.commit(error)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    return kExitOk;
}

std::string sealed_summary(const Sealed& sealed)
{
    std::string s = num(sealed.lines) + " lines and the Checksum line, " +
                    num(sealed.rewritten) + " length column" +
                    (sealed.rewritten == 1 ? "" : "s") + " rewritten, " + kChecksumPrefix +
                    sealed.digest + "\n";
    print_lines(s, "note", sealed.notes);
    // The sealed bytes are read again so that the warnings give line numbers of the new file.
    // Moving or dropping Checksum lines shifts them, while the notes above keep the numbers of the
    // input.
    Reading reading(sealed.bytes);
    print_lines(s, "warning", warnings(reading));
    return s;
}

void print_problems(const std::string& what, const std::vector<std::string>& problems)
{
    for (const std::string& p : problems)
        std::fprintf(stderr, "zev: %s cannot be sealed: %s\n", what.c_str(), p.c_str());
}

}  // namespace

int run_check(const std::string& file)
{
    // The file is read twice: here for the explanation, and by the library for the status that
    // decides. Reading it here first means that a file that cannot be opened ends with an error
    // message and kExitUsage, not with a verdict.
    std::string bytes, error;
    if (!read_file(file, bytes, error)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    Result status;
    if (!load_status_of(file, status)) {
        std::fprintf(stderr, "zev: out of memory\n");
        return kExitUsage;
    }
    Reading reading(std::move(bytes));
    if (reading.end() == veltorix::kOutOfMemory) {
        std::fprintf(stderr, "zev: out of memory\n");
        return kExitUsage;
    }

    std::string out;
    std::vector<std::string> reasons;
    // An accepted file gets its counts. For a refused one the reading says which explanation fits:
    // a reading that stopped early names the lines, one that reached the end with a wrong digest
    // explains the digest. In the remaining cases reasons stays empty and the test below fills it.
    if (status == veltorix::kOk) {
        out += file + ": accepted\n";
        std::size_t records = 0;
        for (const Line& line : reading.lines())
            records += line.record != nullptr;
        out += num(records) + " lines, " + num(table_count(reading.store())) +
               " tables, the digest covers the first " + num(reading.covered()) + " bytes\n";
    } else {
        out += file + ": not accepted, load status " + status_text(status) + "\n";
        if (reading.end() != veltorix::kEndOfText)
            reasons = stop_reasons(reading);
        else if (reading.verdict() == veltorix::kDigestMismatch)
            reasons = digest_reasons(reading);
    }
    // No reason was found in the bytes, for example because the library could not open a file that
    // was read here. A name over the library's limit is one such cause and gets its own sentence;
    // the others get the general meaning of the status.
    if (status != veltorix::kOk && reasons.empty()) {
        if (status == veltorix::kFileNotOpened && file.size() > kFileNameMax)
            reasons.push_back("the name is longer than " + num(kFileNameMax) +
                              " characters: the library cannot open it");
        else
            reasons.push_back(status_meaning(status));
    }
    print_lines(out, "reason", reasons);
    // The library's load and the reading disagree only when the file
    // changed in between (a file the library cannot open is explained above).
    if (reading.verdict() != status && status != veltorix::kFileNotOpened &&
        status != veltorix::kFileReadError)
        out += "note: read again, the file gives load status " + status_text(reading.verdict()) +
               ": was it changed meanwhile?\n";
    // After an early stop the later lines are in no table, and warnings of missing tables or
    // records would be misleading.
    if (reading.end() == veltorix::kEndOfText)
        print_lines(out, "warning", warnings(reading));
    return finish(out, status == veltorix::kOk ? kExitOk : kExitNotFound);
}

int run_seal(const std::string& file, const std::string& out)
{
    std::string bytes, error;
    if (!read_file(file, bytes, error)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    Sealed sealed;
    std::vector<std::string> problems;
    int exit_status = kExitOk;
    // The text is passed as a copy, because the original bytes are compared with the result just
    // below.
    if (!seal_text(bytes, sealed, problems, exit_status)) {
        print_problems(file, problems);
        return exit_status;
    }
    const std::string& target = out.empty() ? file : out;
    // Only when the file is its own target: without a change there is nothing to write, and the
    // file is not replaced. With another output the result is written even if it equals the input,
    // since the caller expects that file to exist.
    if (out.empty() && sealed.bytes == bytes)
        return finish(file + ": already sealed, left as it was\n", kExitOk);
    exit_status = write_sealed(target, sealed);
    if (exit_status != kExitOk)
        return exit_status;
    return finish(target + ": sealed, " + sealed_summary(sealed), kExitOk);
}

int run_export(const std::string& file, const std::string& out)
{
    std::string bytes, error;
    if (!read_file(file, bytes, error, true)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    Reading reading(std::move(bytes));
    std::string text;
    // Some room beyond the input's size, as a character above 0x7F takes more than one byte in
    // UTF-8: 1600 bytes reserve 1700. It is no limit; the string still grows if needed.
    text.reserve(reading.bytes().size() + reading.bytes().size() / 16);
    // The end state of the reading is not tested, so a file that a load would reject can still be
    // exported and repaired as text. A line that is too long or has no line end gets a message and
    // is written like the others.
    for (const Line& line : reading.lines()) {
        if (line.too_long)
            std::fprintf(stderr,
                         "zev: warning: line %zu is %zu characters long, its line end "
                         "included: a load rejects a line over %zu\n",
                         line.number, line.size, veltorix::kLineMax);
        if (!line.ended)
            std::fprintf(stderr, "zev: note: line %zu has no line end\n", line.number);
        text += to_utf8(reading.content(line));
        text += '\n';
    }
    if (out.empty())
        return finish(text, kExitOk);
    // If either step fails, the destructor removes the new file and an existing output stays as it
    // was. The library is not asked to load this one, since the text is not a dictionary file.
    NewFile target(out);
    if (!target.write(text, error) || !target.commit(error)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    return kExitOk;
}

int run_import(const std::string& tsv, const std::string& out)
{
    std::string utf8, error;
    if (!read_file(tsv, utf8, error, true)) {
        std::fprintf(stderr, "zev: %s\n", error.c_str());
        return kExitUsage;
    }
    std::string_view rest = utf8;
    // Left in place, the mark would become part of the first table's name. On a text shorter than
    // three bytes substr returns what there is, so no size test is needed.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);   // the byte order mark of some editors
    std::string text;
    text.reserve(rest.size());
    for (std::size_t number = 1; !rest.empty(); ++number) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        // Without a line feed, lf is npos and lf + 1 would wrap to 0: nothing would be removed and
        // the loop would not end. The last line therefore takes everything that is left.
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        // Input with LF or CR LF line ends gives the same text, because each line gets CR LF back
        // below. That also holds for a last line without a line end, so seal_text does not need to
        // add one.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string bytes;
        CharsetError bad;
        // The first character without a byte ends the import, before anything is written; number
        // and bad.column tell the user where it is.
        if (!from_utf8(line, bytes, bad)) {
            std::fprintf(stderr, "zev: %s: line %zu, column %zu: %s\n", tsv.c_str(), number,
                         bad.column, bad.message.c_str());
            return kExitUsage;
        }
        text += bytes;
        text += "\r\n";
    }
    Sealed sealed;
    std::vector<std::string> problems;
    int exit_status = kExitOk;
    // From here on the path is that of run_seal: the length columns are set, the Checksum line is
    // added, and the output is replaced only after the library accepted the new file.
    if (!seal_text(std::move(text), sealed, problems, exit_status)) {
        print_problems(tsv, problems);
        return exit_status;
    }
    exit_status = write_sealed(out, sealed);
    if (exit_status != kExitOk)
        return exit_status;
    std::string from = tsv == "-" ? std::string("standard input") : tsv;
    return finish(out + ": written from " + from + " and sealed, " + sealed_summary(sealed),
                  kExitOk);
}

}  // namespace zev
