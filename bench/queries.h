// The queries the query benchmarks time, each one call of what is measured,
// for the Google Benchmark binary (query_bench.cpp) and for the plain timing
// loop that the Windows builds run under Wine (query_timing.cpp). Nothing
// here needs more than the engine and the C++ library.
#ifndef VELTORIX_BENCH_QUERIES_H
#define VELTORIX_BENCH_QUERIES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "dictionary/library.h"
#include "dictionary/absolute_path.h"
#include "dictionary/names.h"
#include "dictionary/platform.h"

namespace veltorix::bench {

// A platform on which no dictionary file is found and nothing reaches the
// operating system: the loads it serves read the built-in text.
class NoFilePlatform final : public Platform {
public:
    bool common_appdata_folder(char* folder) override;
    unsigned os_major_version() override { return 6; }
    bool folder_exists(const char*) override { return false; }
    const char* environment(const char*) override { return nullptr; }
    bool is_absolute(const char* folder) override { return is_absolute_windows_path(folder); }
    PlatformFile* open_read(const char*) override { return nullptr; }
    std::size_t read_block(PlatformFile*, unsigned char*, std::size_t, bool& error) override
    {
        error = true;
        return 0;
    }
    bool close(PlatformFile*) override { return true; }
};

// The buffers of one query, as a caller keeps them.
struct QueryBuffers {
    std::uint16_t status = 0;
    std::uint16_t length = 0;
    char table[kLineMax] = {};
    char code[kLineMax] = {};
    char qualifier1[kLineMax] = {};
    char qualifier2[kLineMax] = {};
    char label[kLineMax] = {};
};

// A label query with its own buffers, as a caller makes it.
struct LabelQuery : QueryBuffers {
    explicit LabelQuery(const char* table_name, const char* code_text);
    Result run(Library& library)
    {
        return library.lecture_libelle(&status, table, code, qualifier1, qualifier2, &length,
                                       label);
    }
};

// One record by position, as a caller lists a table.
struct RecordQuery : QueryBuffers {
    explicit RecordQuery(const char* table_name);
    Result run(Library& library, std::uint32_t position)
    {
        return library.lecture_enregistrement(&status, table, position, code, qualifier1,
                                              qualifier2, &length, label);
    }
};

// One library loaded with the built-in text, shared by every query.
Library& builtin_library();

// A dictionary text whose table T holds `records` records, codes 1 to
// `records`, listed in NOM_TABLE; not sealed (it is read as a built-in text).
std::string one_table_dictionary(std::size_t records);

// A library loaded with one_table_dictionary(records), one per count.
Library& one_table_library(std::size_t records);

// G09's codes and labels in a std::unordered_map, what a caller might keep
// instead of asking the library.
const std::unordered_map<std::string, const char*>& g09_map();

// The lookup of `code` in g09_map(), its label copied as the library's is.
struct HashMapQuery {
    explicit HashMapQuery(const char* code_text);
    std::uint16_t run();

    char code[kLineMax] = {};
    char label[kLineMax] = {};
};

// Every record of one_table_library(records) by positions 1 to `records`;
// the last call's result.
Result enumerate(std::size_t records, RecordQuery& query);

}  // namespace veltorix::bench

#endif
