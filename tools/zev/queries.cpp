// The queries: what the library answers, asked the way an application asks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/call_frame.h"
#include "api/library.h"
#include "charset.h"
#include "commands.h"
#include "dictionary/names.h"
#include "dictionary/path_resolution.h"
#include "dictionary/record_reader.h"
#include "files.h"
#include "reading.h"
#include "file_platform.h"
#include "status.h"

namespace zev {

namespace {

using veltorix::Result;

// A buffer that holds any string of any dictionary.
struct Buffer {
    // Zeroed at the start, so a buffer that a query does not fill reads as an empty string.
    // run_info, run_tables and info_problem tell their cases apart by that.
    char text[veltorix::kLineMax] = {};
};

// A writable copy of an input string, as the queries trim their inputs in place.
std::vector<char> writable(const std::string& s)
{
    // The one extra element is the terminating NUL, so even an empty string gives a buffer whose
    // data() is a valid C string.
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

// The library with the installed dictionary or with --file's.
class Session {
public:
    // Only a reference to the options is kept, so they must outlive the session. The platform
    // receives the address of standard_input_ while that is still empty; load() has to fill it
    // before the library loads.
    explicit Session(const QueryOptions& options) : options_(options)
    {
        if (!options.file.empty())
            platform_ = std::make_unique<FilePlatform>(options.file, &standard_input_);
        stdout_strings_latin1(options.raw);
        library_ = std::make_unique<veltorix::Library>(platform_.get());
    }
    ~Session() { library_->unload(); }

    veltorix::Library& library() { return *library_; }

    // Loads the dictionary; false, with the message written, when it cannot.
    // With --file, says so when the file was not used.
    bool load()
    {
        // A name of exactly kPathMax characters still passes.
        if (options_.file.size() > veltorix::Platform::kPathMax) {
            std::fprintf(stderr, "zev: --file: the name is longer than %zu characters\n",
                         veltorix::Platform::kPathMax);
            return false;
        }
        // A file that is not there is a slip of the user's, not a fallback.
        if (!options_.file.empty()) {
            Input input;
            std::string error;
            if (!input.open(options_.file, error)) {
                std::fprintf(stderr, "zev: --file: %s\n", error.c_str());
                return false;
            }
            // Standard input is read as far as a load would read it.
            if (options_.file == "-")
                standard_input_ = Reading(input).bytes();
        }
        // A failure here ends the command, but a file that was not accepted does not: the answers
        // then come from the built-in text, so load() adds a note and returns true. Without --file
        // that fallback passes silently here, and run_version is where the user sees it.
        if (library_->ensure_loaded() != veltorix::kOk) {
            std::fprintf(stderr, "zev: the dictionary cannot be loaded: out of memory\n");
            return false;
        }
        Result status = library_->load_status();
        if (!options_.file.empty() && status != veltorix::kOk)
            std::fprintf(stderr,
                         "zev: note: %s was not used, load status %s; "
                         "the answers come from the built-in text\n",
                         options_.file.c_str(), status_text(status).c_str());
        return true;
    }

    // A string of the dictionary as printed.
    std::string shown(const char* s) const { return options_.raw ? s : to_utf8(s); }
    // An argument as the dictionary's bytes: UTF-8 converted, unless --raw
    // or the argument is not UTF-8 (a console's own code page).
    std::string input(const std::string& arg) const
    {
        std::string bytes;
        CharsetError error;
        if (options_.raw || !from_utf8(arg, bytes, error))
            return arg;
        return bytes;
    }

private:
    const QueryOptions& options_;
    std::string standard_input_;   // the dictionary, with --file -
    // Members are destroyed in reverse order, so the library goes first, then the platform it was
    // given, then the string whose address the platform was given. Reordering these three would
    // leave a pointer to a destroyed object during the teardown.
    std::unique_ptr<FilePlatform> platform_;
    std::unique_ptr<veltorix::Library> library_;
};

std::string row(const char* key, const std::string& value)
{
    char head[32];
    // Pads the key to 21 columns so that the values line up: "field" gets 16 spaces after it,
    // "largest record size" gets 2. A key of more than 31 characters would be cut by the buffer.
    std::snprintf(head, sizeof head, "%-21s", key);
    return head + value + "\n";
}

// Reads the record at `position`; kOk, kTableNotFound or kNoRecord.
struct RecordAnswer {
    Result result;
    Buffer code, qualifier1, qualifier2, label;
};

RecordAnswer read_record_at(veltorix::Library& library, const std::string& table,
                            std::uint32_t position)
{
    RecordAnswer a;
    std::uint16_t status = 0;
    std::uint16_t length = 0;
    // Copied anew for each call, because the query may shorten the name in place and callers use
    // the same table name for many positions. The status and length are dropped; callers go by
    // a.result.
    std::vector<char> name = writable(table);
    a.result = library.lecture_enregistrement(&status, name.data(), position, a.code.text,
                                              a.qualifier1.text, a.qualifier2.text, &length,
                                              a.label.text);
    return a;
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
    std::vector<char> name = writable(table);
    a.result = library.infos_sur_table(&status, name.data(), a.description.text, a.field.text,
                                       &a.count, &a.largest);
    return a;
}

std::string record_line(const Session& session, const RecordAnswer& a)
{
    return session.shown(a.code.text) + "\t" + session.shown(a.qualifier1.text) + "\t" +
           session.shown(a.qualifier2.text) + "\t" + session.shown(a.label.text) + "\n";
}

// Why the table information query did not answer 0 for a table it found
// (it tells by the descriptions it filled in).
std::string info_problem(Result r, const Buffer& description, const std::string& table)
{
    // Callers must first deal with kTableNotFound and an empty description, which means that the
    // table asked for is itself missing. What reaches this test is therefore a table whose
    // description was found but whose field name could not be looked up.
    if (r == veltorix::kTableNotFound)
        return "the dictionary has no NOM_CHAMP table";
    if (description.text[0] == '\0')
        return "NOM_TABLE lists " + table + " only with qualifiers";
    return "NOM_CHAMP has no record for " + table;
}

int table_not_found(const std::string& table)
{
    std::fprintf(stderr, "zev: table %s is not in the dictionary\n", table.c_str());
    return kExitNotFound;
}

// The records of `table` by position, each line led by `prefix`; the
// lookup's result for position 1 when there is none.
Result dump_table(Session& session, const std::string& table, const std::string& prefix,
                  std::string& out)
{
    // Positions count from 1, and the counter is wider than 16 bits so that it can step past
    // 0xFFFF and end the loop; a 16-bit one would wrap to 0 and go on.
    for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
        RecordAnswer a = read_record_at(session.library(), table, position);
        // The first failure ends the table. With three records, positions 1 to 3 are appended, 4
        // fails and the result is kOk; a failure at position 1 is handed back, so that run_dump
        // can tell a missing table.
        if (a.result != veltorix::kOk)
            return position == 1 ? a.result : Result{veltorix::kOk};
        out += prefix + record_line(session, a);
    }
    return veltorix::kOk;
}

}  // namespace

int run_label(const QueryOptions& options, const std::string& table, const std::string& code,
              const std::string& qualifier1, const std::string& qualifier2)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    // The converted copies serve the lookup only; the messages below print the arguments as the
    // user typed them.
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
        // The qualifiers are named as soon as one of them was given, and then both, so that an
        // empty one shows as "".
        std::string asked = code;
        if (!qualifier1.empty() || !qualifier2.empty())
            asked += " with qualifiers \"" + qualifier1 + "\" and \"" + qualifier2 + "\"";
        std::fprintf(stderr, "zev: table %s has no record for code %s\n", table.c_str(),
                     asked.c_str());
        return kExitNotFound;
    }
    return finish(session.shown(label.text) + "\n", kExitOk);
}

int run_record(const QueryOptions& options, const std::string& table, std::uint32_t position)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    RecordAnswer a = read_record_at(session.library(), session.input(table), position);
    // A missing table and a position past the last record get messages of their own, though both
    // exit with kExitNotFound.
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
    InfoAnswer info = read_info(session.library(), session.input(table));
    Result r = info.result;
    const Buffer& description = info.description;
    const Buffer& field = info.field;
    std::uint16_t count = info.count;
    std::uint16_t largest = info.largest;
    // kTableNotFound alone is ambiguous: with a description filled in, the table was found and it
    // is NOM_CHAMP that is missing. Only an empty description means that the table asked for is
    // not there.
    if (r == veltorix::kTableNotFound && description.text[0] == '\0')
        return table_not_found(table);

    std::string out = row("table", table) + row("description", session.shown(description.text));
    if (r == veltorix::kOk) {
        out += row("field", session.shown(field.text));
        out += row("records", std::to_string(count));
        out += row("largest record size", std::to_string(largest));
        return finish(out, kExitOk);
    }
    // What is known, the name and the description, is still printed, and the reason follows on
    // standard error. The exit status is the one finish returns, given kExitNotFound.
    int exit_status = finish(out, kExitNotFound);
    std::fprintf(stderr, "zev: %s\n", info_problem(r, description, table).c_str());
    return exit_status;
}

int run_tables(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::string out;
    int exit_status = kExitOk;
    // Walks the catalogue by position and asks the table query about each name it lists. A
    // catalogue that is missing ends the command before anything is printed; another failure just
    // marks the end of the list.
    for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
        RecordAnswer listed = read_record_at(session.library(), veltorix::kTableCatalogue, position);
        if (listed.result == veltorix::kTableNotFound) {
            std::fprintf(stderr, "zev: the dictionary has no NOM_TABLE table\n");
            return kExitNotFound;
        }
        if (listed.result != veltorix::kOk)
            break;
        // The name goes in as it came from the dictionary, without Session::input, which is for
        // text typed by the user. A name that the catalogue lists twice is asked for twice and
        // gives two lines.
        InfoAnswer info = read_info(session.library(), listed.code.text);
        Result r = info.result;
        const Buffer& description = info.description;
        std::uint16_t count = info.count;
        std::uint16_t largest = info.largest;
        std::string name = session.shown(listed.code.text);
        // A table whose query fails keeps its line, with dashes for the two numbers and the
        // catalogue's own label as the description. The reason goes to standard error as a note
        // and the exit status stays kExitOk.
        if (r == veltorix::kOk) {
            out += name + "\t" + std::to_string(count) + "\t" + std::to_string(largest) + "\t" +
                   session.shown(description.text) + "\n";
        } else {
            // What the catalogue says of it, and why the table query fails.
            out += name + "\t-\t-\t" + session.shown(listed.label.text) + "\n";
            std::string why = r == veltorix::kTableNotFound && description.text[0] == '\0'
                                  ? "the dictionary has no lines of it"
                                  : info_problem(r, description, name);
            std::fprintf(stderr, "zev: note: %s: %s\n", name.c_str(), why.c_str());
        }
    }
    return finish(out, exit_status);
}

int run_dump(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::string out;
    if (!table.empty()) {
        std::string name = session.input(table);
        // Only a missing table is an error; one that is found but has no records gives empty
        // output and kExitOk.
        if (dump_table(session, name, session.shown(name.c_str()) + "\t", out) ==
            veltorix::kTableNotFound)
            return table_not_found(table);
        return finish(out, kExitOk);
    }

    // Every table in the order of the dictionary text, each once.
    const veltorix::Store& store = session.library().store();
    // Holds the names as the dictionary's bytes, not as shown, so that names are compared before
    // any conversion.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        std::string name = store.entry(i).table;
        std::string shown = session.shown(name.c_str());
        // The directory has one entry for each run of lines, so a name can come up again. With
        // runs A, B, A the third entry gives the note and is skipped; dumping it would print the
        // records of the first run twice.
        if (!seen.insert(name).second) {
            std::fprintf(stderr,
                         "zev: note: table %s has lines in more than one run; the lines "
                         "after its first run are never returned\n",
                         shown.c_str());
            continue;
        }
        // Does to a copy what a query does to its input. The trim works on the C string inside
        // `asked`, whose size() does not follow, hence the comparison through c_str(): "AB "
        // becomes "AB", differs from the name, and is skipped, as a query could not ask for it.
        std::string asked = name;
        veltorix::trim_trailing_spaces(asked.data());
        if (store.find_table(name.c_str()) == nullptr || asked.c_str() != name) {
            std::fprintf(stderr,
                         "zev: note: table \"%s\" has lines but cannot be asked for "
                         "(NOM_TABLE does not list it)\n",
                         shown.c_str());
            continue;
        }
        // The result is not needed: a table without records simply adds no lines.
        dump_table(session, name, shown + "\t", out);
    }
    return finish(out, kExitOk);
}

int run_version(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::uint16_t status = 0;
    std::uint16_t count = 0;
    // The query leaves both labels as they were when there is no G999 table.
    Buffer version, checksum;
    // A marker that shows afterwards whether the query wrote to the buffers at all; an empty
    // string could not, as it stands for a missing record.
    version.text[0] = checksum.text[0] = '\x01';
    session.library().version_tables(&status, version.text, checksum.text, &count);

    // Three cases: the marker is still there, so there is no G999 table; the text is empty, so
    // that one record is missing and `missing` says which; otherwise the label itself.
    auto label = [&](const Buffer& b, const char* missing) {
        if (b.text[0] == '\x01')
            return std::string("(no G999 table)");
        if (b.text[0] == '\0')
            return std::string(missing);
        return session.shown(b.text);
    };
    std::string meaning = status_text(status);
    if (status != veltorix::kOk)
        meaning += "; the answers come from the built-in text";

    std::string file;
    if (!options.file.empty()) {
        file = options.file + " (given with --file)";
    } else {
        char path[veltorix::kPathSize];
        // Works out the path again for display, apart from the load that session.load() has done.
        // The row therefore names the file even when the load status says that it was not used.
        veltorix::PathProblem problem =
            veltorix::resolve_dictionary_path(veltorix::system_platform(), path);
        char opened[veltorix::Platform::kPathMax + 1];
        // Each step needs the one before: no path is converted unless one was formed. When the two
        // differ both are shown, so that a\b opened as a/b reads "a/b (formed as a\b)".
        if (problem != veltorix::PathProblem::kNone)
            file = std::string("none: ") + path_problem_meaning(problem);
        else if (!veltorix::system_path(path, opened))
            file = std::string("none: ") + path_problem_meaning(veltorix::PathProblem::kTooLong);
        else if ((file = opened) != path)
            file += std::string(" (formed as ") + path + ")";
    }

    std::string out = row("version", label(version, "(no Version record)")) +
                      row("checksum", label(checksum, "(no Checksum record)")) +
                      row("tables", std::to_string(count)) + row("load status", meaning) +
                      row("dictionary file", file);
    return finish(out, kExitOk);
}

}  // namespace zev
