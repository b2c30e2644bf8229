/*
 * Prepares the loaded libraries, the generated text and the comparison map that the timed queries
 * run against. Each is built on first use and kept in a function-local static, so the first call
 * pays for the loading and later calls only fetch a reference. The map borrows its labels from the
 * built-in library's store.
 */
#include "queries.h"

#include <cstring>
#include <map>
#include <memory>

#include "dictionary/store.h"
#include "dictionary/text.h"
#include "support/fakes.h"

namespace veltorix::bench {

bool NoFilePlatform::common_appdata_folder(char* folder)
{
    std::strcpy(folder, "C:\\ProgramData");
    return true;
}

LabelQuery::LabelQuery(const char* table_name, const char* code_text)
{
    std::strcpy(table, table_name);
    std::strcpy(code, code_text);
}

RecordQuery::RecordQuery(const char* table_name) { std::strcpy(table, table_name); }

Library& builtin_library()
{
    // Declared before the library, which is given its address, so that it is destroyed after it.
    static NoFilePlatform platform;
    static const auto library = [] {
        auto l = std::make_unique<Library>(&platform);   // the store is large: on the heap
        l->ensure_loaded();
        return l;
    }();
    return *library;
}

std::string one_table_dictionary(std::size_t records)
{
    std::string text =
        test::line("NOM_TABLE", "T", "Une table") + test::line("NOM_CHAMP", "T", "Code");
    // Each \xE9 escape ends at the space or the r after it; a following hex digit would be read as
    // part of the escape.
    for (std::size_t r = 1; r <= records; ++r)
        text += test::line("T", std::to_string(r), "Libell\xE9 num\xE9ro " + std::to_string(r));
    return text;
}

Library& one_table_library(std::size_t records)
{
    struct Loaded {
        explicit Loaded(std::size_t records)
            : bytes(one_table_dictionary(records)),
              text{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
              library(std::make_unique<Library>(&platform, nullptr, &text))
        {
            library->ensure_loaded();
        }
        // The order matters: text points into bytes, and library is given the addresses of
        // platform and text, so it is built last and destroyed first.
        std::string bytes;
        Text text;
        NoFilePlatform platform;
        std::unique_ptr<Library> library;
    };
    static std::map<std::size_t, std::unique_ptr<Loaded>> loaded;
    // A new count inserts a null pointer, filled just below; a known count reuses its library.
    std::unique_ptr<Loaded>& l = loaded[records];
    if (!l)
        l = std::make_unique<Loaded>(records);
    return *l->library;
}

const std::unordered_map<std::string, const char*>& g09_map()
{
    static const auto map = [] {
        std::unordered_map<std::string, const char*> m;
        const DirectoryEntry* entry = builtin_library().store().find_table("G09");
        const Record* record = entry->first;
        // The walk is bounded by the entry's count, and emplace keeps the first record of a
        // repeated code.
        for (std::size_t n = 0; n < entry->count; ++n, record = record->next)
            m.emplace(record->code, record->label);
        return m;
    }();
    return map;
}

HashMapQuery::HashMapQuery(const char* code_text) { std::strcpy(code, code_text); }

std::uint16_t HashMapQuery::run()
{
    const auto& map = g09_map();
    auto it = map.find(std::string(code));
    // An unknown code gives 0 and leaves label as it was.
    return it != map.end() ? copy_string(label, it->second) : 0;
}

Result enumerate(std::size_t records, RecordQuery& query)
{
    Library& library = one_table_library(records);
    Result r = kOk;
    // With zero records no query runs and the result stays kOk.
    for (std::uint32_t position = 1; position <= records; ++position)
        r = query.run(library, position);
    return r;
}

}  // namespace veltorix::bench
