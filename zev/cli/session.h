// The library as the queries ask it: with the installed dictionary or with
// the file given with --file, and the strings converted on the way in and out.
#ifndef VELTORIX_TOOLS_ZEV_SESSION_H
#define VELTORIX_TOOLS_ZEV_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checking/input_platform.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "dictionary/library.h"
#include "dictionary/record_reader.h"
#include "writing/files.h"

namespace zev {

// A buffer that holds any string of any dictionary.
struct Buffer {
    char text[veltorix::kLineMax] = {};
};

// A writable copy of an input string, as the queries trim their inputs in place.
std::vector<char> writable(const std::string& s);

class Session {
public:
    explicit Session(const QueryOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    veltorix::Library& library() { return *library_; }

    // Loads the dictionary; false, with the message written, when it cannot
    // (a --file that cannot be opened included), or when no dictionary file
    // answers and --strict is given: refusal() then says the exit status.
    // With --file, says on standard error when the file was not used and
    // which text answers.
    bool load();
    int refusal() const { return refusal_; }
    const QueryOptions& options() const { return options_; }

    // A string of the dictionary as printed.
    std::string printed(const char* s) const;
    // An argument as the dictionary's bytes: UTF-8 converted, unless --raw
    // or the argument is not UTF-8 (a console's own code page).
    std::string input(const std::string& arg) const;

private:
    const QueryOptions& options_;
    int refusal_ = 2;
    Input input_;   // the file given with --file, standard input for -
    std::unique_ptr<InputPlatform> platform_;
    std::unique_ptr<veltorix::Library> library_;
};

// The answer of the record query for `position`: kOk, kTableNotFound or
// kNoRecord, and the strings.
struct RecordAnswer {
    veltorix::Result result;
    Buffer code, qualifier1, qualifier2, label;
};
RecordAnswer read_record_at(veltorix::Library& library, const std::string& table,
                            std::uint32_t position);

// A record as dump prints it: code, qualifiers and label, TAB-separated,
// LF-ended.
std::string record_line(const Session& session, const RecordAnswer& a);

// A record of `table` (dictionary bytes) as --format json gives it: table,
// code, qualifier1, qualifier2, label; the record's strings null when
// `a.result` is not kOk.
Json record_json(const std::string& table, const RecordAnswer& a);

// A list of records as --format json gives it, with the load status.
struct RecordList {
    std::string text;           // the lines, as dump prints them
    Json json = Json::array();
};

// The run of `table` that a query finds; null when there is none, and when
// the name ends with a space: the queries trim what they are asked, so that
// such a name is never asked for.
const veltorix::DirectoryEntry* askable_table(const veltorix::Store& store, const char* table);

// "table G10 is not in the dictionary" on standard error and, with --format
// json, as an object on standard output; kExitNoTable.
int table_not_found(const Session& session, const std::string& table);

// Tables of the dictionary named like `table`, such as G09 for g09, for a
// "Did you mean" after table_not_found().
void suggest_table(const Session& session, const std::string& table);

// Calls `visit` with each record that the record query returns, in
// dictionary order: those of `table` (dictionary bytes), or with `table`
// empty those of every table, each once. With `notes`, names on standard
// error the lines of a table that no query returns. kTableNotFound when
// `table` is not in the dictionary; kOk otherwise.
using RecordVisitor = std::function<void(const std::string& table, const RecordAnswer& record)>;
veltorix::Result visit_records(Session& session, const std::string& table, bool notes,
                               const RecordVisitor& visit);

}  // namespace zev

#endif
