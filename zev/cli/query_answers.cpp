#include "cli/query_answers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/session.h"
#include "dictionary/library.h"
#include "dictionary/names.h"
#include "dictionary/path_resolution.h"
#include "dictionary/platform.h"
#include "programs/charset.h"
#include "programs/status.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

using veltorix::Result;

std::string row(const char* key, const std::string& value)
{
    return std::string(key) + "\t" + value + "\n";
}

Json json_count(bool answered, std::uint16_t count)
{
    return answered ? Json(count) : Json(nullptr);
}

Json json_text_or_null(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

InfoAnswer read_info(veltorix::Library& library, const std::string& table)
{
    InfoAnswer a;
    std::uint16_t status = 0;
    std::vector<char> name = writable(table);
    a.result = library.infos_sur_table(&status, name.data(), a.description.text, a.field.text,
                                       &a.count, &a.largest);
    a.table = name.data();
    return a;
}

std::string info_problem(const veltorix::Store& store, const std::string& table)
{
    using veltorix::Store;
    const char* name = table.c_str();
    if (store.find_table(name) == nullptr)
        return "";
    std::string shown = veltorix::to_utf8(table);
    if (Store::find_record(*store.catalogue(), name, "", "") == nullptr)
        return "NOM_TABLE lists " + shown + " only with qualifiers";
    const veltorix::DirectoryEntry* fields = store.find_table(veltorix::kFieldCatalogue);
    if (fields == nullptr)
        return "the dictionary has no NOM_CHAMP table";
    if (Store::find_record(*fields, name, "", "") == nullptr)
        return "NOM_CHAMP has no record for " + shown;
    return "";
}

VersionAnswer read_version(Session& session)
{
    VersionAnswer a;
    std::uint16_t count = 0;
    std::uint16_t status = 0;
    Buffer version, checksum;
    session.library().version_tables(&status, version.text, checksum.text, &count);
    // Whether the labels are there, by the lookups the query makes.
    const veltorix::Store& store = session.library().store();
    const veltorix::DirectoryEntry* information = store.find_table(veltorix::kInformationTable);
    a.has_information = information != nullptr;
    auto label = [&](const Buffer& b, const char* code, const char* missing, bool& present) {
        present = information != nullptr &&
                  veltorix::Store::find_record(*information, code, "", "") != nullptr;
        if (information == nullptr)
            return std::string("(no G999 table)");
        if (!present)
            return std::string(missing);
        return session.printed(b.text);
    };
    a.status = status;
    a.count = count;
    a.version = label(version, veltorix::kVersionCode, "(no Version record)", a.has_version);
    a.checksum = label(checksum, veltorix::kChecksumCode, "(no Checksum record)", a.has_checksum);
    return a;
}

FileUsed file_used(const QueryOptions& options)
{
    if (!options.file.empty())
        return {options.file, "given with --file"};
    return file_resolved(veltorix::system_platform());
}

FileUsed file_resolved(veltorix::Platform& platform)
{
    char path[veltorix::kPathSize];
    veltorix::PathProblem problem = veltorix::resolve_dictionary_path(platform, path);
    if (problem != veltorix::PathProblem::kNone)
        return {"", veltorix::path_problem_meaning(problem)};
    // The path as the platform opens it (on POSIX systems backslashes are
    // read as slashes).
    char opened[veltorix::Platform::kPathMax + 1];
    if (!veltorix::system_path(path, opened))
        return {"", veltorix::path_problem_meaning(veltorix::PathProblem::kTooLong)};
    FileUsed used{os::system_text_to_utf8(opened), ""};
    if (std::strcmp(opened, path) != 0)
        used.note = "formed as " + os::system_text_to_utf8(path);
    return used;
}

}  // namespace zev
