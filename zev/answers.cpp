/*
 * Puts queries to the library and gathers the answers into plain structs, with small helpers that
 * form output as tab-separated text or JSON. Where a query has no answer, flags, nulls or a worded
 * reason keep that apart from real data. file_used stands on its own: it settles which dictionary
 * path applies and how to explain it.
 */
#include "answers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "api/library.h"
#include "dictionary/names.h"
#include "dictionary/path_resolution.h"
#include "dictionary/platform.h"
#include "files.h"
#include "json_output.h"
#include "os.h"
#include "session.h"
#include "status.h"

namespace zev {

using veltorix::Result;

std::string row(const char* key, const std::string& value)
{
    return std::string(key) + "\t" + value + "\n";
}

// An unanswered count becomes null, so a reader can tell it from a query that did answer 0.
Json json_count(bool answered, std::uint16_t count)
{
    return answered ? Json(count) : Json(nullptr);
}

Json json_system_text(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(os::system_text_to_utf8(text));
}

InfoAnswer read_info(veltorix::Library& library, const std::string& table)
{
    InfoAnswer a;
    std::uint16_t status = 0;
    // The call takes the table name as a non-const char*, so it gets a copy that lives until it
    // returns.
    std::vector<char> name = writable(table);
    a.result = library.infos_sur_table(&status, name.data(), a.description.text, a.field.text,
                                       &a.count, &a.largest);
    return a;
}

// Why the table information query did not answer 0 for a table it found
// (it tells by the descriptions it filled in).
std::string info_problem(Result r, const Buffer& description, const std::string& table)
{
    if (r == veltorix::kTableNotFound)
        return "the dictionary has no NOM_CHAMP table";
    if (description.text[0] == '\0')
        return "NOM_TABLE lists " + table + " only with qualifiers";
    return "NOM_CHAMP has no record for " + table;
}

VersionAnswer read_version(Session& session)
{
    VersionAnswer a;
    std::uint16_t count = 0;
    std::uint16_t status = 0;
    // The query leaves both labels as they were when there is no G999 table.
    Buffer version, checksum;
    // Byte 1 marks both buffers as untouched. Afterwards a first byte of 1 means no table, NUL
    // means no such record, and anything else is a label, the one case where present is true.
    version.text[0] = checksum.text[0] = '\x01';
    session.library().version_tables(&status, version.text, checksum.text, &count);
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

FileUsed file_used(const QueryOptions& options)
{
    if (!options.file.empty())
        return {options.file, "given with --file"};
    char path[veltorix::kPathSize];
    veltorix::PathProblem problem =
        veltorix::resolve_dictionary_path(veltorix::system_platform(), path);
    // An empty path is the sign of failure; the note then holds the reason.
    if (problem != veltorix::PathProblem::kNone)
        return {"", path_problem_meaning(problem)};
    // The path as the platform opens it (on POSIX systems backslashes are
    // read as slashes).
    char opened[veltorix::Platform::kPathMax + 1];
    if (!veltorix::system_path(path, opened))
        return {"", path_problem_meaning(veltorix::PathProblem::kTooLong)};
    FileUsed used{opened, ""};
    // A path formed as a\b but opened as a/b gets the note "formed as a\b"; an unchanged path gets
    // an empty note.
    if (used.path != path)
        used.note = std::string("formed as ") + path;
    return used;
}

}  // namespace zev
