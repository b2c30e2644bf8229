// The queries: what the library answers, asked the way an application asks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/library.h"
#include "commands.h"
#include "dictionary/names.h"
#include "dictionary/path_resolution.h"
#include "dictionary/platform.h"
#include "files.h"
#include "json_output.h"
#include "os.h"
#include "session.h"
#include "status.h"
#include "veltorix.h"

namespace zev {

namespace {

using veltorix::Result;

// A line of the text form of info and version: key, TAB, value.
std::string row(const char* key, const std::string& value)
{
    return std::string(key) + "\t" + value + "\n";
}

// A count that the query answered, or null.
Json json_count(bool answered, std::uint16_t count)
{
    // Null keeps "not answered" apart from a real count of 0.
    return answered ? Json(count) : Json(nullptr);
}

// A text; null when empty.
Json json_text_or_null(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

// What the table information query answers for `table`.
struct InfoAnswer {
    Result result = 0;
    std::uint16_t count = 0;
    std::uint16_t largest = 0;
    Buffer description, field;
};

InfoAnswer read_info(veltorix::Library& library, const std::string& table)
{
    InfoAnswer a;
    std::uint16_t status = 0;
    // The library takes names as writable char pointers, so it gets a copy and `table` stays as it
    // was.
    std::vector<char> name = writable(table);
    a.result = library.infos_sur_table(&status, name.data(), a.description.text, a.field.text,
                                       &a.count, &a.largest);
    return a;
}

// Why the table information query did not answer 0 for a table it found
// (it tells by the descriptions it filled in).
std::string info_problem(Result r, const Buffer& description, const std::string& table)
{
    // run_info and run_tables handle a table that is not found and has no description before they
    // come here, so this result can only mean that the field catalogue is missing.
    if (r == veltorix::kTableNotFound)
        return "the dictionary has no NOM_CHAMP table";
    if (description.text[0] == '\0')
        return "NOM_TABLE lists " + table + " only with qualifiers";
    return "NOM_CHAMP has no record for " + table;
}

// What the version query answers, the labels as zev prints them.
struct VersionAnswer {
    Result status = 0;
    std::uint16_t count = 0;
    // The labels as printed, or, when there is none, why ("(no G999 table)").
    std::string version, checksum;
    bool has_version = false, has_checksum = false;
};

VersionAnswer read_version(Session& session)
{
    VersionAnswer a;
    std::uint16_t count = 0;
    std::uint16_t status = 0;
    // The query leaves both labels as they were when there is no G999 table.
    Buffer version, checksum;
    // The byte 0x01 marks a label that the query did not touch. Afterwards a first byte of 0x01
    // means no G999 table, 0 means the table lacks that record, and anything else is a real label.
    version.text[0] = checksum.text[0] = '\x01';
    session.library().version_tables(&status, version.text, checksum.text, &count);
    // `present` is true only for a real label. The JSON form needs it, because the returned string
    // is never empty in the other two cases but holds an explanation.
    auto label = [&](const Buffer& b, const char* missing, bool& present) {
        present = b.text[0] != '\x01' && b.text[0] != '\0';
        if (b.text[0] == '\x01')
            return std::string("(no G999 table)");
        if (b.text[0] == '\0')
            return std::string(missing);
        return session.shown(b.text);
    };
    a.status = status;
    a.count = count;
    a.version = label(version, "(no Version record)", a.has_version);
    a.checksum = label(checksum, "(no Checksum record)", a.has_checksum);
    return a;
}

// The dictionary file that the library opens: its path, or none, and a
// note (where the path comes from, or why there is none).
struct FileUsed {
    std::string path;
    std::string note;
};

FileUsed file_used(const QueryOptions& options)
{
    // A file given by option is reported as it was typed, with no path resolution.
    if (!options.file.empty())
        return {options.file, "given with --file"};
    char path[veltorix::kPathSize];
    veltorix::PathProblem problem =
        veltorix::resolve_dictionary_path(veltorix::system_platform(), path);
    if (problem != veltorix::PathProblem::kNone)
        return {"", path_problem_meaning(problem)};
    // The path as the platform opens it (on POSIX systems backslashes are
    // read as slashes).
    char opened[veltorix::Platform::kPathMax + 1];
    // The conversion can fail even after the path was resolved, when the result does not fit; that
    // is reported like any other path problem.
    if (!veltorix::system_path(path, opened))
        return {"", path_problem_meaning(veltorix::PathProblem::kTooLong)};
    FileUsed used{os::system_text_to_utf8(opened), ""};
    // The note appears only when the opened path differs from the formed one, for instance by its
    // slashes.
    if (std::strcmp(opened, path) != 0)
        used.note = "formed as " + os::system_text_to_utf8(path);
    return used;
}

}  // namespace

int run_label(const QueryOptions& options, const std::string& table, const std::string& code,
              const std::string& qualifier1, const std::string& qualifier2)
{
    Session session(options);
    // A dictionary that cannot be loaded ends the command here with the usage status, before any
    // query is made; the other commands do the same.
    if (!session.load())
        return kExitUsage;
    // The query trims the names in place, so each needs its own writable buffer, and the JSON form
    // below reads the trimmed text back from them.
    std::vector<char> t = writable(session.input(table));
    std::vector<char> c = writable(session.input(code));
    std::vector<char> q1 = writable(session.input(qualifier1));
    std::vector<char> q2 = writable(session.input(qualifier2));
    std::uint16_t status = 0;
    std::uint16_t length = 0;
    Buffer label;
    Result r = session.library().lecture_libelle(&status, t.data(), c.data(), q1.data(),
                                                 q2.data(), &length, label.text);
    if (r == veltorix::kTableNotFound)
        return table_not_found(table);
    if (r != veltorix::kOk) {
        // The message repeats the words as the user typed them, not as converted for the library.
        // Code A with the first qualifier X reads: A with qualifiers "X" and "".
        std::string asked = code;
        if (!qualifier1.empty() || !qualifier2.empty())
            asked += " with qualifiers \"" + qualifier1 + "\" and \"" + qualifier2 + "\"";
        std::fprintf(stderr, "zev: table %s has no record for code %s\n", table.c_str(),
                     asked.c_str());
        return kExitNotFound;
    }
    if (options.json) {
        // The names as the query trimmed them.
        Json out = {{"table", json_string(t.data())},
                    {"code", json_string(c.data())},
                    {"qualifier1", json_string(q1.data())},
                    {"qualifier2", json_string(q2.data())},
                    {"label", json_string(label.text)},
                    {"load_status", status}};
        return finish(json_text(out), kExitOk);
    }
    return finish(session.shown(label.text) + "\n", kExitOk);
}

int run_record(const QueryOptions& options, const std::string& table, std::uint32_t position)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    // The record is fetched by its position in the table, not by its code; run_tables walks the
    // catalogue with the same call.
    RecordAnswer a = read_record_at(session.library(), session.input(table), position);
    if (a.result == veltorix::kTableNotFound)
        return table_not_found(table);
    if (a.result != veltorix::kOk) {
        std::fprintf(stderr, "zev: table %s has no record at position %u\n", table.c_str(),
                     static_cast<unsigned>(position));
        return kExitNotFound;
    }
    return finish(record_line(session, a), kExitOk);
}

int run_info(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    // The library and the JSON form use this converted name; the text form prints `table` as it
    // was typed.
    std::string name = session.input(table);
    InfoAnswer info = read_info(session.library(), name);
    Result r = info.result;
    const Buffer& description = info.description;
    // "Not found" alone is not enough: with a description filled in, the table is known and only
    // its field information is missing. That case goes on and prints what there is.
    if (r == veltorix::kTableNotFound && description.text[0] == '\0')
        return table_not_found(table);

    // A partial answer is still printed, but the exit status tells scripts that it is incomplete.
    int exit_status = r == veltorix::kOk ? kExitOk : kExitNotFound;
    std::string out;
    if (options.json) {
        // The table is found; what the query could not tell is null.
        bool answered = r == veltorix::kOk;
        // With the description known but the query failed, field, records and largest_record_size
        // are null while the keys stay, so a reader finds the same shape each time.
        Json o = {{"table", json_string(name.c_str())},
                  {"description", json_string(description.text)},
                  {"field", answered ? json_string(info.field.text) : Json(nullptr)},
                  {"records", json_count(answered, info.count)},
                  {"largest_record_size", json_count(answered, info.largest)},
                  {"load_status", session.library().load_status()}};
        out = json_text(o);
    } else {
        out = row("table", table) + row("description", session.shown(description.text));
        if (r == veltorix::kOk) {
            out += row("field", session.shown(info.field.text));
            out += row("records", std::to_string(info.count));
            out += row("largest record size", std::to_string(info.largest));
        }
    }
    // The output goes first and the reason after it, on standard error, so standard output holds
    // only the data. finish has the last word on the exit status.
    exit_status = finish(out, exit_status);
    if (r != veltorix::kOk)
        std::fprintf(stderr, "zev: %s\n", info_problem(r, description, table).c_str());
    return exit_status;
}

int run_tables(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::string out;
    Json list = Json::array();
    // Positions start at 1 and fit 16 bits. The counter is wider on purpose: a 16-bit one would
    // wrap from 65535 to 0 and the loop would never end.
    for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
        RecordAnswer listed = read_record_at(session.library(), veltorix::kTableCatalogue, position);
        if (listed.result == veltorix::kTableNotFound) {
            std::fprintf(stderr, "zev: the dictionary has no NOM_TABLE table\n");
            return kExitNotFound;
        }
        // The first position without a record marks the end of the catalogue, which is the normal
        // way out of the loop.
        if (listed.result != veltorix::kOk)
            break;
        // The code of a catalogue record is the name of a table. It is already in the library's
        // form, so it does not pass through session.input.
        InfoAnswer info = read_info(session.library(), listed.code.text);
        Result r = info.result;
        const Buffer& description = info.description;
        std::string name = session.shown(listed.code.text);
        bool answered = r == veltorix::kOk;
        // What the catalogue says of a table that the table query fails on.
        const char* described = answered ? description.text : listed.label.text;
        if (options.json) {
            list.push_back({{"table", json_string(listed.code.text)},
                            {"records", json_count(answered, info.count)},
                            {"largest_record_size", json_count(answered, info.largest)},
                            {"description", json_string(described)}});
        } else if (answered) {
            out += name + "\t" + std::to_string(info.count) + "\t" +
                   std::to_string(info.largest) + "\t" + session.shown(described) + "\n";
        } else {
            out += name + "\t-\t-\t" + session.shown(described) + "\n";
        }
        // A table that cannot be fully answered still has its line, with dashes or nulls, and gets
        // a note on standard error. It does not stop the listing or change the exit status.
        if (!answered) {
            std::string why = r == veltorix::kTableNotFound && description.text[0] == '\0'
                                  ? "the dictionary has no lines of it"
                                  : info_problem(r, description, name);
            std::fprintf(stderr, "zev: note: %s: %s\n", name.c_str(), why.c_str());
        }
    }
    // Either `list` or `out` was filled in the loop, depending on the option; both end up in `out`
    // so that one call writes the result.
    if (options.json)
        out = json_text({{"load_status", session.library().load_status()}, {"tables", list}});
    return finish(out, kExitOk);
}

int run_dump(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::string out;
    // The callback only collects lines. Nothing is printed until the visit is over, so a table
    // that is not found leaves standard output empty.
    Result r = visit_records(session, session.input(table), true,
                             [&](const std::string& name, const RecordAnswer& record) {
                                 out += session.shown(name.c_str()) + "\t" +
                                        record_line(session, record);
                             });
    if (r == veltorix::kTableNotFound)
        return table_not_found(table);
    return finish(out, kExitOk);
}

int run_version(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    VersionAnswer answer = read_version(session);
    FileUsed file = file_used(options);

    if (options.json) {
        // The labels have already passed through session.shown in read_version, so they go into
        // Json directly instead of through json_string.
        Json o = {{"version", answer.has_version ? Json(answer.version) : Json(nullptr)},
                  {"checksum", answer.has_checksum ? Json(answer.checksum) : Json(nullptr)},
                  {"tables", answer.count},
                  {"load_status", answer.status},
                  {"load_status_meaning", status_meaning(answer.status)},
                  {"dictionary_file", json_text_or_null(file.path)},
                  {"dictionary_file_note", json_text_or_null(file.note)}};
        return finish(json_text(o), kExitOk);
    }

    std::string meaning = status_text(answer.status);
    if (answer.status != veltorix::kOk)
        meaning += "; the answers come from the built-in text";
    // Three forms: "none: " and the reason when there is no path, the bare path when there is no
    // note, and otherwise both, as in "d.txt (given with --file)".
    std::string shown_file = file.path.empty() ? "none: " + file.note
                             : file.note.empty() ? file.path
                                                 : file.path + " (" + file.note + ")";
    std::string out = row("version", answer.version) + row("checksum", answer.checksum) +
                      row("tables", std::to_string(answer.count)) + row("load status", meaning) +
                      row("dictionary file", shown_file);
    return finish(out, kExitOk);
}

int run_about()
{
    // Default options, so a --file given by the user has no influence here.
    QueryOptions installed;
    Session session(installed);
    std::string out = std::string("zev, VELTORIX library ") + VELTORIX_VERSION + "\n";
    // The library's version is known without a dictionary, so that line is still printed when the
    // load fails; only the status shows the failure.
    if (!session.load())
        return finish(out, kExitUsage);
    VersionAnswer answer = read_version(session);
    out += "dictionary: " + answer.version + "\n";
    // Any status but kOk means that the built-in text answered, so the dictionary version printed
    // above it is that of the built-in text.
    if (answer.status != veltorix::kOk)
        out += "load status: " + status_text(answer.status) +
               "; the answers come from the built-in text\n";
    return finish(out, kExitOk);
}

}  // namespace zev
