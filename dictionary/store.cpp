#include "dictionary/store.h"

#include <cstdint>
#include <cstring>

#include "dictionary/names.h"
#include "dictionary/string_hash.h"

namespace veltorix {

namespace {

// Loads of 2 to 32 bytes from anywhere.
template <class Word>
inline Word load(const void* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether the `n` bytes at `a` and at `b` are equal: table names, short and
// mostly equal to the one before, compared inline by two loads from each,
// which overlap when `n` is not a power of two.
template <class Word>
inline bool same_ends(const char* a, const char* b, std::size_t n)
{
    return load<Word>(a) == load<Word>(b) &&
           load<Word>(a + n - sizeof(Word)) == load<Word>(b + n - sizeof(Word));
}

inline bool same_bytes(const char* a, const char* b, std::size_t na, std::size_t nb)
{
    if (na != nb)
        return false;
    if (na >= 8)
        return na <= 16 ? same_ends<std::uint64_t>(a, b, na) : std::memcmp(a, b, na) == 0;
    if (na >= 4)
        return same_ends<std::uint32_t>(a, b, na);
    if (na >= 2)
        return same_ends<std::uint16_t>(a, b, na);
    return na == 0 || a[0] == b[0];
}

// The `n` bytes (from sizeof(Word) to twice that) at `from` copied to `to`
// by two loads and two stores, which overlap when `n` is not twice the size.
template <class Word>
inline void copy_ends(char* to, const unsigned char* from, std::size_t n)
{
    Word head = load<Word>(from);
    Word tail = load<Word>(from + n - sizeof(Word));
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof(Word), &tail, sizeof tail);
}

struct Bytes16 {
    std::uint64_t low, high;
};
struct Bytes32 {
    Bytes16 low, high;
};

// memcpy, with the sizes most records have (8 to 64 bytes) copied inline.
inline void copy_bytes(char* to, const unsigned char* from, std::size_t n)
{
    if (n >= 16 && n <= 32)
        copy_ends<Bytes16>(to, from, n);
    else if (n > 32 && n <= 64)
        copy_ends<Bytes32>(to, from, n);
    else if (n >= 8 && n < 16)
        copy_ends<std::uint64_t>(to, from, n);
    else
        std::memcpy(to, from, n);
}

// Points the record's fields at the strings of its bytes: the string that
// ends at the second NUL is the code, then the qualifiers, then the label.
// Fields that a short line does not supply are the record's final NUL.
// `copy` is the record's bytes in the text block.
void set_fields(Record& record, std::size_t size, const RecordStrings& strings, const char* copy)
{
    // String i + 1 starts after the NUL of string i, and is there when its
    // own NUL was noted.
    if (strings.count == RecordStrings::kNoted) {   // every field there: most lines
        record.code = copy + strings.ends[0] + 1;
        record.qualifier1 = copy + strings.ends[1] + 1;
        record.qualifier2 = copy + strings.ends[2] + 1;
        record.label = copy + strings.ends[3] + 1;
        return;
    }
    const char* none = copy + size - 1;
    const unsigned n = strings.count;
    record.code = n > 1 ? copy + strings.ends[0] + 1 : none;
    record.qualifier1 = n > 2 ? copy + strings.ends[1] + 1 : none;
    record.qualifier2 = n > 3 ? copy + strings.ends[2] + 1 : none;
    record.label = n > 4 ? copy + strings.ends[3] + 1 : none;
}

}  // namespace

std::uint16_t copy_string(char* out, const char* s)
{
    std::size_t size = std::strlen(s);
    std::memcpy(out, s, size + 1);
    return static_cast<std::uint16_t>(size);
}

// Inline in append, which runs it for every line.
[[gnu::always_inline]] inline Store::Placement Store::place(const unsigned char* bytes,
                                                            std::size_t size,
                                                            const RecordStrings& strings) const
{
    Placement p{Limit::kNone, false, false, 0};
    if (size == 0 || size > kBlockSize || bytes[size - 1] != '\0' || strings.count == 0) {
        p.limit = Limit::kNotARecord;
        return p;
    }
    const char* name = reinterpret_cast<const char*>(bytes);
    p.name_length = strings.ends[0];
    const DirectoryEntry* run = current_run();
    p.new_run = run == nullptr || !same_bytes(run->table, name, run_name_length_, p.name_length);
    p.new_block = room_ < size;
    if (p.name_length > kMaxTableName)
        p.limit = Limit::kTableName;
    else if (p.new_run && entry_count_ == kMaxEntries)
        p.limit = Limit::kRuns;
    else if (!p.new_run && run->count == kMaxRunRecords)
        p.limit = Limit::kRunRecords;
    else if (p.new_block && block_count_ == kMaxBlocks)
        p.limit = Limit::kBlocks;
    return p;
}

Store::Limit Store::limit_for(const unsigned char* bytes, std::size_t size) const
{
    return limit_for(bytes, size, RecordStrings::of(bytes, size));
}

Store::Limit Store::limit_for(const unsigned char* bytes, std::size_t size,
                              const RecordStrings& strings) const
{
    return place(bytes, size, strings).limit;
}

Result Store::append(Allocator& allocator, const unsigned char* bytes, std::size_t size)
{
    return append(allocator, bytes, size, RecordStrings::of(bytes, size));
}

Result Store::append(Allocator& allocator, const unsigned char* bytes, std::size_t size,
                     const RecordStrings& strings)
{
    const Placement p = place(bytes, size, strings);
    if (p.limit != Limit::kNone)
        return kLineTooLong;
    // A new run ends the one before, and once the first run of the catalogue
    // has ended each new table name is looked up in it (index_table).
    if (p.new_run && catalogue_ != kMaxEntries && run_index(entries_[catalogue_]) == nullptr) {
        release(allocator);
        return kOutOfMemory;
    }

    if (p.new_block) {
        void* block = allocator.allocate(kBlockSize);
        if (block == nullptr) {
            release(allocator);
            return kOutOfMemory;
        }
        blocks_[block_count_++] = static_cast<unsigned char*>(block);
        free_ = static_cast<unsigned char*>(block);
        room_ = kBlockSize;
    }
    Record* record = new_record(allocator);
    if (record == nullptr) {
        release(allocator);
        return kOutOfMemory;
    }
    // A new run's entry is the one past the directory's end, empty until now.
    const std::size_t at = p.new_run ? entry_count_ : entry_count_ - 1u;
    DirectoryEntry& run = entries_[at];
    const std::uint16_t count = p.new_run ? 0 : run.count;
    // A run queried while it is being read is indexed anew once it grows.
    run.index.release(allocator);

    char* copy = reinterpret_cast<char*>(free_);
    copy_bytes(copy, bytes, size);
    free_ += size;
    room_ -= size;
    set_fields(*record, size, strings, copy);
    record->next = nullptr;
    record->position = static_cast<std::uint16_t>(count + 1);

    auto record_size = static_cast<std::uint16_t>(size);
    if (p.new_run) {
        run.table = copy;
        run.first = record;
        run.largest_size = record_size;
        run.count = 1;
        run.allocator = &allocator;
        ++entry_count_;
        run_name_length_ = p.name_length;
        index_table(at);
    } else {
        last_->next = record;
        run.largest_size = run.largest_size < record_size ? record_size : run.largest_size;
        ++run.count;
    }
    if (at == catalogue_)
        index_listing(*record);
    last_ = record;
    return kOk;
}

Record* Store::new_record_block(Allocator& allocator)
{
    auto* block = static_cast<RecordBlock*>(allocator.allocate(sizeof(RecordBlock)));
    if (block == nullptr)
        return nullptr;
    block->previous = records_;
    records_ = block;
    records_used_ = 1;
    return &block->records[0];
}

std::size_t Store::table_slot(const char* table) const
{
    static_assert((kTableSlots & (kTableSlots - 1)) == 0 && kTableSlots >= 2 * kMaxEntries);
    constexpr std::size_t mask = kTableSlots - 1;
    for (std::size_t i = string_hash(table) & mask;; i = (i + 1) & mask)
        if (tables_[i] == 0 || same_string(entries_[tables_[i] - 1].table, table))
            return i;
}

std::size_t Store::first_run(const char* table) const
{
    std::uint16_t slot = tables_[table_slot(table)];
    return slot != 0 ? slot - 1u : kMaxEntries;
}

void Store::index_table(std::size_t entry_index)
{
    const char* table = entries_[entry_index].table;
    std::uint16_t& slot = tables_[table_slot(table)];
    if (slot != 0)
        return;   // a later run of a table already stored
    slot = static_cast<std::uint16_t>(entry_index + 1);
    if (catalogue_ == kMaxEntries && same_string(table, kTableCatalogue))
        catalogue_ = entry_index;
    // The catalogue, when it is not this run, has ended and is indexed.
    listed_[entry_index] = catalogue_ != kMaxEntries && catalogue_ != entry_index &&
                           run_index(entries_[catalogue_])->first_with_code(table) != 0;
}

void Store::index_listing(const Record& record)
{
    std::size_t listed = first_run(record.code);
    if (listed != kMaxEntries)
        listed_[listed] = true;
}

bool Store::qualifier_matches(const char* stored, const char* given)
{
    return stored[0] == '*' || same_string(stored, given);
}

const DirectoryEntry* Store::catalogue() const
{
    return catalogue_ != kMaxEntries ? &entries_[catalogue_] : nullptr;
}

const DirectoryEntry* Store::find_table(const char* table) const
{
    std::size_t first = first_run(table);
    return first != kMaxEntries && listed_[first] ? &entries_[first] : nullptr;
}

const Record* Store::find_record(const DirectoryEntry& entry, const char* code,
                                const char* qualifier1, const char* qualifier2)
{
    auto matches = [&](const Record& record) {
        return qualifier_matches(record.qualifier1, qualifier1) &&
               qualifier_matches(record.qualifier2, qualifier2);
    };
    if (const RunIndex* index = run_index(entry)) {
        for (std::uint16_t p = index->first_with_code(code); p != 0; p = index->next_with_code(p))
            if (matches(*index->at(p)))
                return index->at(p);
        return nullptr;
    }
    for (const Record* record = entry.first; record != nullptr; record = record->next)
        if (same_string(record->code, code) && matches(*record))
            return record;
    return nullptr;
}

Result Store::find_label(const DirectoryEntry& entry, const char* code,
                         const char* qualifier1, const char* qualifier2, char* label,
                         std::uint16_t& length)
{
    if (const Record* record = find_record(entry, code, qualifier1, qualifier2)) {
        length = copy_string(label, record->label);
        return kOk;
    }
    label[0] = '\0';
    length = 0;
    return kNoRecord;
}

const Record* Store::record_at(const DirectoryEntry& entry, std::uint16_t position)
{
    if (position == 0 || position > entry.count)
        return nullptr;
    if (const RunIndex* index = run_index(entry))
        return index->at(position);
    const Record* record = entry.first;
    while (record->position != position)
        record = record->next;
    return record;
}

bool Store::find_checksum(char* label) const
{
    for (std::size_t i = 0; i < entry_count_; ++i) {
        for (const Record* record = entries_[i].first; record != nullptr; record = record->next) {
            if (same_string(record->code, kChecksumCode)) {
                copy_string(label, record->label);
                return true;
            }
        }
    }
    return false;
}

void Store::release(Allocator& allocator)
{
    for (std::size_t i = 0; i < block_count_; ++i) {
        allocator.release(blocks_[i]);
        blocks_[i] = nullptr;
    }
    while (records_ != nullptr) {
        RecordBlock* previous = records_->previous;
        allocator.release(records_);
        records_ = previous;
    }
    records_used_ = 0;
    for (std::size_t i = 0; i < entry_count_; ++i) {
        entries_[i].index.release(allocator);
        entries_[i] = DirectoryEntry{};
        listed_[i] = false;
    }
    if (entry_count_ != 0)   // an empty store leaves the table slots' pages untouched
        std::memset(tables_, 0, sizeof tables_);
    catalogue_ = kMaxEntries;
    block_count_ = 0;
    free_ = nullptr;
    room_ = 0;
    entry_count_ = 0;
    run_name_length_ = 0;
    last_ = nullptr;
}

}  // namespace veltorix
