// Queries of a loaded library, checked against its store, with output
// buffers exactly as large as the library promises they need to be (so that
// AddressSanitizer catches one byte more).
#ifndef VELTORIX_FUZZ_FUZZ_QUERIES_H
#define VELTORIX_FUZZ_FUZZ_QUERIES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dictionary/library.h"
#include "dictionary/names.h"
#include "fuzz/fuzz_platform.h"

namespace veltorix::fuzz {

constexpr std::size_t kTrimLimit = 32768;

// What the call frame leaves of a name: its trailing spaces cut off, unless
// it is longer than the limit.
inline std::string trimmed(const std::string& name)
{
    if (name.size() > kTrimLimit)
        return name;
    const std::size_t last = name.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

// Whether the `n` bytes at `p` are all 'z'. One memcmp of the bytes with
// themselves shifted by one, rather than a loop whose every comparison the
// fuzzer's instrumentation would trace.
inline bool all_z(const char* p, std::size_t n)
{
    return n == 0 || (p[0] == 'z' && std::memcmp(p, p + 1, n - 1) == 0);
}

// A heap buffer of exactly `size` bytes (at least one), filled with 'z'.
class Buffer {
public:
    explicit Buffer(std::size_t size) : size_(size ? size : 1), bytes_(new char[size_])
    {
        std::memset(bytes_.get(), 'z', size_);
    }
    char* get() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool untouched() const { return all_z(bytes_.get(), size_); }
    // Holds a string and its NUL, and nothing was written after them.
    bool holds_string() const
    {
        std::size_t n = strnlen(bytes_.get(), size_);
        return n < size_ && all_z(bytes_.get() + n + 1, size_ - n - 1);
    }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

// A heap copy of `s` with its NUL, exactly as long.
inline std::unique_ptr<char[]> copy_of(const std::string& s)
{
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    std::memcpy(p.get(), s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// The largest record size of the table a name finds, or 1: what a buffer
// for any string of that table needs (1 for the NUL of a cleared output).
inline std::size_t buffer_size_for(const Store& store, const char* table)
{
    const DirectoryEntry* e = store.find_table(table);
    return e != nullptr ? e->largest_size : 1;
}

inline bool has_trailing_space(const char* s)
{
    std::size_t n = std::strlen(s);
    return n > 0 && s[n - 1] == ' ';
}

// ZEVTAB_VersionTables against the store.
inline void check_version(Library& library)
{
    const Store& store = library.store();
    const DirectoryEntry* info = store.find_table(kInformationTable);
    Buffer version(info ? info->largest_size : 1), checksum(info ? info->largest_size : 1);
    std::uint16_t status = 0xBEEF, count = 0xBEEF;
    FUZZ_CHECK(library.version_tables(&status, version.get(), checksum.get(), &count) == kOk);
    FUZZ_CHECK(status == library.load_status());
    FUZZ_CHECK(count == store.directory_count());
    if (info == nullptr)
        FUZZ_CHECK(version.untouched() && checksum.untouched());
    else
        FUZZ_CHECK(version.holds_string() && checksum.holds_string());
}

// What the queries of one table need to know of the store, looked up once
// for all of them (a lookup walks the table catalogue).
struct Lookup {
    Lookup(const Store& store, const std::string& name)
        : key(trimmed(name)),
          entry(store.find_table(key.c_str())),
          table_description(buffer_size_for(store, kTableCatalogue)),
          field_description(buffer_size_for(store, kFieldCatalogue))
    {
    }
    std::string key;               // the name as the call frame leaves it
    const DirectoryEntry* entry;   // the table that the name finds, or null
    std::size_t table_description;
    std::size_t field_description;
};

// ZEVTAB_InfosSurTable on the table that `name` names.
inline void check_information(Library& library, const std::string& name, const Lookup& found)
{
    const std::string& key = found.key;
    const DirectoryEntry* entry = found.entry;
    std::uint16_t status = 0xBEEF, n1 = 0xBEEF, n2 = 0xBEEF;
    auto table = copy_of(name);
    Buffer table_description(found.table_description);
    Buffer field_description(found.field_description);
    Result r = library.infos_sur_table(&status, table.get(), table_description.get(),
                                       field_description.get(), &n1, &n2);
    FUZZ_CHECK(key == table.get());
    FUZZ_CHECK(status == library.load_status());
    FUZZ_CHECK(r == kOk || r == kTableNotFound || r == kNoRecord);
    FUZZ_CHECK(entry != nullptr || r == kTableNotFound);
    FUZZ_CHECK(table_description.holds_string() && field_description.holds_string());
    if (r == kOk)
        FUZZ_CHECK(n1 == entry->count && n2 == entry->largest_size);
    else
        FUZZ_CHECK(n1 == 0 && n2 == 0);
}

// ZEVTAB_LectureEnregistrement on the table that `name` names at `position`,
// then ZEVTAB_LectureLibelle with the code and qualifiers it returned.
inline void check_record(Library& library, const std::string& name, const Lookup& found,
                         std::uint32_t position)
{
    const std::string& key = found.key;
    const DirectoryEntry* entry = found.entry;
    const std::size_t size = entry ? entry->largest_size : 1;
    std::uint16_t status = 0xBEEF, n1 = 0xBEEF;

    auto table = copy_of(name);
    Buffer code(size), q1(size), q2(size), label(size);
    Result r = library.lecture_enregistrement(&status, table.get(), position, code.get(),
                                              q1.get(), q2.get(), &n1, label.get());
    FUZZ_CHECK(key == table.get());
    FUZZ_CHECK(code.holds_string() && q1.holds_string() && q2.holds_string() &&
               label.holds_string());
    const auto low = static_cast<std::uint16_t>(position);
    const Record* record = entry ? Store::record_at(*entry, low) : nullptr;
    if (entry == nullptr) {
        FUZZ_CHECK(r == kTableNotFound);
    } else if (record == nullptr) {
        FUZZ_CHECK(r == kNoRecord && (low == 0 || low > entry->count));
    } else {
        FUZZ_CHECK(r == kOk);
        FUZZ_CHECK(std::strcmp(code.get(), record->code) == 0);
        FUZZ_CHECK(std::strcmp(q1.get(), record->qualifier1) == 0);
        FUZZ_CHECK(std::strcmp(q2.get(), record->qualifier2) == 0);
        FUZZ_CHECK(std::strcmp(label.get(), record->label) == 0);
        FUZZ_CHECK(n1 == std::strlen(record->label));
    }
    if (r != kOk) {
        FUZZ_CHECK(code.get()[0] == '\0' && label.get()[0] == '\0' && n1 == 0);
        return;
    }

    // The record's own code and qualifiers find a label: its own or that of
    // a record before it that they also match. Trimming may change them.
    bool trims = has_trailing_space(code.get()) || has_trailing_space(q1.get()) ||
                 has_trailing_space(q2.get());
    auto t = copy_of(name), c = copy_of(code.get()), a = copy_of(q1.get()),
         b = copy_of(q2.get());
    Buffer answer(size);
    r = library.lecture_libelle(&status, t.get(), c.get(), a.get(), b.get(), &n1, answer.get());
    FUZZ_CHECK(r == kOk || (trims && r == kNoRecord));
    FUZZ_CHECK(answer.holds_string() && n1 == std::strlen(answer.get()));
}

// Every run's chain holds its record count; each table found by name is
// queried at its first `first_positions` positions, at its last one and at
// the one beyond. A query at position p walks p records of the chain, so
// querying every position would cost the square of the table's size.
inline void check_store(Library& library, std::size_t max_tables, std::uint32_t first_positions)
{
    const Store& store = library.store();
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& e = store.entry(i);
        std::size_t n = 0;
        for (const Record* r = e.first; r != nullptr && n <= e.count; r = r->next)
            ++n;
        FUZZ_CHECK(n == e.count && e.count > 0);
    }
    check_version(library);
    for (std::size_t i = 0; i < store.directory_count() && i < max_tables; ++i) {
        const std::string name = store.entry(i).table;
        const Lookup found(store, name);
        std::uint32_t count = found.entry ? found.entry->count : 0;
        check_information(library, name, found);
        std::uint32_t p = 0;
        for (; p <= count + 1 && p < first_positions; ++p)
            check_record(library, name, found, p);
        for (std::uint32_t last : {count, count + 1})
            if (last >= p)
                check_record(library, name, found, last);
    }
}

}  // namespace veltorix::fuzz

#endif
