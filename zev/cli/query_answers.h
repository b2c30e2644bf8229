// The answers of the library's table and version queries, as the query
// commands print them.
#ifndef VELTORIX_ZEV_QUERY_ANSWERS_H
#define VELTORIX_ZEV_QUERY_ANSWERS_H

#include <cstdint>
#include <string>

#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/session.h"
#include "dictionary/library.h"
#include "dictionary/platform.h"

namespace zev {

// A line of the text form of info and version: key, TAB, value.
std::string row(const char* key, const std::string& value);

// A count that the query answered, or null.
Json json_count(bool answered, std::uint16_t count);

// Text that the system gave, such as a path, in UTF-8; null when empty.
Json json_text_or_null(const std::string& text);

// What the table information query answers for `table`.
struct InfoAnswer {
    veltorix::Result result = 0;
    std::string table;   // the name as the query trimmed it
    std::uint16_t count = 0;
    std::uint16_t largest = 0;
    Buffer description, field;
};
InfoAnswer read_info(veltorix::Library& library, const std::string& table);

// Why the table information query does not answer kOk for `table` (the name
// as it trimmed it), found by the lookups it makes: "" when it does, or when
// it finds no such table.
std::string info_problem(const veltorix::Store& store, const std::string& table);

// What the version query answers, the labels as zev prints them.
struct VersionAnswer {
    bool has_information = false;   // the dictionary has a G999 table
    veltorix::Result status = 0;
    std::uint16_t count = 0;
    // The labels as printed, or, when there is none, why ("(no G999 table)").
    std::string version, checksum;
    bool has_version = false, has_checksum = false;
};
VersionAnswer read_version(Session& session);

// The dictionary file that the library opens: its path, or none, and a
// note (where the path comes from, or why there is none).
struct FileUsed {
    std::string path;
    std::string note;
};
FileUsed file_used(const QueryOptions& options);
// The same for the installed file as path resolution forms it on `platform`.
FileUsed file_resolved(veltorix::Platform& platform);

}  // namespace zev

#endif
