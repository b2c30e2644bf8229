// Helpers of the fault and concurrency campaigns: the whole store as text,
// so that two loads can be compared at a glance, and a dictionary large
// enough to need two text blocks and several digest chunks.
#ifndef VELTORIX_TESTS_SUPPORT_STORE_DUMP_H
#define VELTORIX_TESTS_SUPPORT_STORE_DUMP_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dictionary/store.h"
#include "support/fakes.h"

namespace veltorix::test {

// Every directory entry with its counts and every record of its chain, in
// directory and chain order, plus the number of text blocks.
inline std::string dump_store(const Store& store)
{
    std::string out = "entries " + std::to_string(store.directory_count()) + ", blocks " +
                      std::to_string(store.block_count()) + "\n";
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& e = store.entry(i);
        out += "[";
        out += e.table;
        out += "] " + std::to_string(e.count) + " records, largest " +
               std::to_string(e.largest_size) + "\n";
        std::size_t n = 0;
        for (const Record* r = e.first; r != nullptr; r = r->next, ++n) {
            out += r->code;
            out += '\t';
            out += r->qualifier1;
            out += '\t';
            out += r->qualifier2;
            out += '\t';
            out += r->label;
            out += '\n';
        }
        if (n != e.count)
            out += "!! chain of " + std::to_string(n) + " records\n";
    }
    return out;
}

// What ZEVTAB_VersionTables answers, as one line.
inline std::string version_answer(Library& library)
{
    std::uint16_t status = 0xBEEF, count = 0xBEEF;
    char version[600] = "(untouched)", checksum[600] = "(untouched)";
    Result r = library.version_tables(&status, version, checksum, &count);
    return "result " + std::to_string(r) + " status " + std::to_string(status) + " count " +
           std::to_string(count) + " [" + version + "] [" + checksum + "]";
}

// A sealed dictionary whose table G50 has `lines` numbered lines with
// labels of `label_size` bytes. 150 lines of 200-byte labels make a file of
// some 34 KB whose record bytes need two text blocks and whose digest check
// reads five chunks.
inline std::string numbered_dictionary(std::size_t lines, std::size_t label_size = 200)
{
    std::string body;
    for (std::size_t i = 1; i <= lines; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%05zu", i);
        std::string label = "Libell\xE9 num\xE9ro " + std::string(code) + " ";
        label.resize(label_size < label.size() ? label.size() : label_size, '.');
        body += line("G50", code, label);
    }
    return small_dictionary("G50", body);
}

// An unsigned count from the environment, or `fallback`.
inline std::size_t environment_count(const char* name, std::size_t fallback)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return fallback;
    char* end = nullptr;
    unsigned long n = std::strtoul(value, &end, 10);
    return *end == '\0' ? static_cast<std::size_t>(n) : fallback;
}

}  // namespace veltorix::test

#endif
