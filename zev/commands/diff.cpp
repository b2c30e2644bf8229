// zev diff: what differs between two dictionary files, as the label query
// sees them.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "checking/changes.h"
#include "checking/maintenance.h"
#include "checking/reading.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "dictionary/record_reader.h"
#include "programs/charset.h"
#include "programs/status.h"
#include "writing/conversion.h"
#include "writing/files.h"

namespace zev {

namespace {

// Whether `bytes` are tab-separated text as zev export writes it rather
// than a dictionary file: its first line beyond ASCII is UTF-8 (a
// dictionary's accented letters, single bytes, are not), or it is ASCII
// with LF line ends alone.
bool is_export(std::string_view bytes)
{
    // Stops at the first byte beyond ASCII, or at the end when there is none.
    std::size_t first = 0;
    while (first < bytes.size() && static_cast<unsigned char>(bytes[first]) < 0x80)
        ++first;
    // In pure ASCII only the line ends can tell: one CRLF anywhere, or no line end at all, makes
    // it a dictionary file.
    if (first == bytes.size())
        return bytes.find("\r\n") == std::string_view::npos &&
               bytes.find('\n') != std::string_view::npos;
    // Cuts out the line around that byte. In "AB", LF, "C", 0xC9, LF the byte is at 4, the LF
    // before it at 2, so the line starts at 3 and is two bytes long. On a last line without LF the
    // length is too large, and substr() cuts it at the end.
    std::size_t start = bytes.rfind('\n', first);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = bytes.substr(start, bytes.find('\n', first) - start);
    std::string latin1;
    veltorix::CharsetError bad;
    // A line that is UTF-8 but fails to convert for another cause still counts as an export, so
    // that the conversion in read_answers() can report it.
    return veltorix::from_utf8(line, latin1, bad) || !bad.not_utf8;
}

// Reads `file` as a load does, or a tab-separated export as import reads it,
// and takes its answers; false, with the message written, when it cannot be
// read or its read stops before the end.
bool read_answers(const std::string& file, LabelAnswers& answers)
{
    // Both kinds of file end as a Reading, so the checks and the taking of answers further down
    // are the same for each.
    std::unique_ptr<Reading> read;
    if (!read_or_report(file, read))
        return false;
    // Holds the characters that `name` points to, so it has to outlive the messages below.
    const std::string shown_name = input_name(file);
    const char* name = shown_name.c_str();
    const bool text = is_export(read->bytes());
    if (text) {
        const std::string bytes = read->take_bytes();
        Input input(bytes);
        Converted converted = convert(input, shown_name);
        // Every conversion error is reported before the file is given up, so that they can be
        // corrected in one go.
        for (const std::string& e : converted.errors)
            report(e);
        if (!converted.errors.empty()) {
            report(shown_name + " cannot be compared: it reads as tab-separated text, which does "
                                "not convert to a dictionary");
            return false;
        }
        // From here on `read` is the converted dictionary, no longer the text of the export.
        read = std::make_unique<Reading>(std::move(converted.text));
    }
    const Reading& reading = *read;
    // A partial read would show the records after the stop as removed or added, so it is refused.
    // stopped_at() is followed only here, where there is a line to name.
    if (reading.end() != veltorix::kEndOfText) {
        std::fprintf(stderr,
                     "zev: %s cannot be compared: a load stops at its line %zu, load status %s\n",
                     name, std::size_t{reading.stopped_at()->number}, veltorix::status_text(reading.end()).c_str());
        return false;
    }
    // A file read to its end but refused, for a digest mismatch say, is still compared, after this
    // note. For a converted export the status is passed over.
    if (veltorix::Result verdict = reading.status(); verdict != veltorix::kOk && !text)
        std::fprintf(stderr,
                     "zev: note: %s is not accepted, load status %s; a load of it answers "
                     "from the built-in text, while here it is compared as it stands\n",
                     name, veltorix::status_text(verdict).c_str());
    take_label_answers(reading, answers);
    return true;
}

// The differences as JSON: version and checksum (objects with old and new,
// or null when the labels are the same), then added, removed and changed.
class JsonDiff {
public:
    void labels(const char* key, const std::string& old_label, bool had, const std::string& new_label,
                bool has)
    {
        // The texts alone decide; `had` and `has` matter only once they differ. With no old label
        // and a new one "2", the value is old null, new "2".
        if (old_label == new_label)
            out_[key] = nullptr;
        else
            out_[key] = {{"old", had ? json_string(old_label.c_str()) : Json(nullptr)},
                         {"new", has ? json_string(new_label.c_str()) : Json(nullptr)}};
    }
    // A null `new_label` means added or removed, with a single label; otherwise the record is a
    // change and carries both.
    void record(const char* kind, const Key& key, const std::string& label,
                const std::string* new_label = nullptr)
    {
        Json r = {{"table", json_string(key[0].c_str())},
                  {"code", json_string(key[1].c_str())},
                  {"qualifier1", json_string(key[2].c_str())},
                  {"qualifier2", json_string(key[3].c_str())}};
        if (new_label == nullptr) {
            r["label"] = json_string(label.c_str());
        } else {
            r["old_label"] = json_string(label.c_str());
            r["new_label"] = json_string(new_label->c_str());
        }
        // `kind` has to be one of the three names that result() copies; a record filed under
        // another would be lost from the output.
        lists_[kind].push_back(std::move(r));
    }
    Json result()
    {
        // Moves the lists and then the whole object out, so call it once, after the last record.
        for (const char* kind : {"added", "removed", "changed"})
            out_[kind] = std::move(lists_[kind]);
        return std::move(out_);
    }

private:
    Json out_;
    // Starts with empty arrays, so that a kind without differences is written as an empty list and
    // not as null.
    Json lists_ = {{"added", Json::array()}, {"removed", Json::array()}, {"changed", Json::array()}};
};

// Takes the label answers of both files, then lets compare() call back for each difference. Output
// is collected and written at the end, so a file that cannot be compared leaves no partial report.
int run_diff(const std::string& old_file, const std::string& new_file, bool raw, bool json)
{
    // Standard input can be read only once, so it cannot supply both sides.
    if (old_file == "-" && new_file == "-") {
        std::fprintf(stderr, "zev: OLD and NEW cannot both be standard input\n");
        return kExitUsage;
    }
    LabelAnswers before, after;
    // When OLD fails, NEW is not read. The status is 2, since 1 would say that the files differ.
    if (!read_answers(old_file, before) || !read_answers(new_file, after))
        return kExitUsage;

    stdout_strings_latin1(raw);
    auto printed = [raw](const std::string& s) { return raw ? s : visible(s); };
    // Empty qualifiers keep their columns: table G09 and code 12 without qualifiers give "G09",
    // TAB, "12" and three more TABs, so the label is always the fifth column of the key and label.
    auto key_columns = [&](const Key& key) {
        return printed(key[0]) + "\t" + printed(key[1]) + "\t" + printed(key[2]) + "\t" +
               printed(key[3]) + "\t";
    };
    std::string out;
    JsonDiff differences;
    differences.labels("version", before.version, before.has_version, after.version,
                       after.has_version);
    differences.labels("checksum", before.checksum, before.has_checksum, after.checksum,
                       after.has_checksum);
    if (before.version != after.version)
        out += "version\t" + printed(before.version) + "\t" + printed(after.version) + "\n";
    if (before.checksum != after.checksum)
        out += "checksum\t" + printed(before.checksum) + "\t" + printed(after.checksum) + "\n";

    // compare() reports records only, so the two labels have to count here: files that differ in
    // nothing but their version still exit with 1.
    bool differ = before.version != after.version || before.checksum != after.checksum;
    // Only the output asked for is made: either is as large as the changes.
    compare(before, after, [&](Change change, const Key& key, const std::string& old_label,
                               const std::string& new_label) {
        // Set before the choice of format, so that the exit status is the same with and without
        // JSON.
        differ = true;
        if (json) {
            if (change == Change::kChanged)
                differences.record("changed", key, old_label, &new_label);
            else
                differences.record(change == Change::kAdded ? "added" : "removed", key,
                                   change == Change::kAdded ? new_label : old_label);
            return;
        }
        switch (change) {
        case Change::kRemoved:
            out += "removed\t" + key_columns(key) + printed(old_label) + "\n";
            break;
        case Change::kAdded:
            out += "added\t" + key_columns(key) + printed(new_label) + "\n";
            break;
        case Change::kChanged:
            out += "changed\t" + key_columns(key) + printed(old_label) + "\t" + printed(new_label) +
                   "\n";
            break;
        }
    });
    // The constant is shared with the other commands; for diff its value 1 means "different", not
    // that something was missing.
    int exit_status = differ ? kExitNotFound : kExitOk;
    if (json)
        return finish(json_text(differences.result()), exit_status);
    return finish(out, exit_status);
}

struct Arguments {
    std::string old_file, new_file;
    bool raw = false;
    bool json = false;
};

}  // namespace

// The parse fills `a` through the references bound here, and the returned function reads it later;
// its copy of the pointer keeps the fields alive.
Run declare_diff(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    add_input(command, "OLD", a->old_file, "Dictionary file");
    add_input(command, "NEW", a->new_file, "Dictionary file");
    command.add_flag("--raw", a->raw, "Strings as stored (ISO 8859-1)");
    add_format_option(command, a->json,
                      "version and checksum (null when the labels are\n"
                      "the same, otherwise old and new, null when there is none), added and removed\n"
                      "(lists of objects with table, code, qualifier1, qualifier2 and label) and\n"
                      "changed (the same with old_label and new_label).");
    // The text begins as a std::string so that the line limit can be joined to it from kLineMax,
    // and the help follows when that constant changes.
    set_help(command,
             std::string(
                 "Both files are read as a load reads them, or, when one is tab-separated text\n"
                 "(UTF-8, as zev export writes it), as zev import reads it. A dictionary file\n"
                 "that a load would not accept is named on standard error and compared as it\n"
                 "stands, and one whose read stops (a line over ") +
                 std::to_string(veltorix::kLineMax) +
                 " characters, more than the\n"
                 "store holds) is not compared.\n"
                 "Records are compared as the label query sees them: by table, code and\n"
                 "qualifiers, with the label that a lookup of them returns. A key repeated in a\n"
                 "table counts once, with the label of its first record; a record behind an\n"
                 "earlier wildcard record has that record's label; the records that no query\n"
                 "returns (later runs of a table, tables NOM_TABLE does not list) are left out.\n"
                 "Lines, TAB-separated: \"version OLD NEW\" and \"checksum OLD NEW\" when those\n"
                 "labels differ; then, in the order of table, code and qualifiers, \"added\" or\n"
                 "\"removed\" with the table, code, qualifiers and label, \"changed\" with the\n"
                 "table, code, qualifiers, old label and new label. Leading and trailing\n"
                 "spaces are shown as \xE2\x90\xA3 (but with --raw and in JSON).",
             {"zev diff OLD.ZEV DICO-FR.ZEV", "zev diff --format json OLD.ZEV DICO-FR.ZEV"},
             "Strings are printed in UTF-8; with --raw, as stored (ISO 8859-1 bytes).\n"
             "Exit status: 0 the same; 1 different; 2 bad usage, or a file that cannot be\n"
             "read or compared.");
    // Whether --raw and JSON go together can be judged only after the parse, so the test is made
    // here, before either file is opened.
    return [a] {
        return raw_and_json_usable(a->raw, a->json)
                   ? run_diff(a->old_file, a->new_file, a->raw, a->json)
                   : kExitUsage;
    };
}

}  // namespace zev
