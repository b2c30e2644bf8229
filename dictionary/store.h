// The dictionary store: the dictionary in memory.
//
// Record bytes are packed into 30,720-byte text blocks; each line becomes a
// small record pointing at its strings there, the records themselves packed
// into record blocks of their own; the records of one run of a table are
// chained in text order, and the directory holds one entry per run.
// The store is filled by one loading call and then only read, by any number
// of threads at once. Appending keeps the first run of each table name; each
// run's index (run_index.h) is built on the run's first query, so that a
// lookup goes along the records of one code only and a record by position is
// one step. Only that first query of a run allocates.
#ifndef VELTORIX_DICTIONARY_STORE_H
#define VELTORIX_DICTIONARY_STORE_H

#include <cstddef>
#include <cstdint>

#include "dictionary/allocator.h"
#include "dictionary/record_strings.h"
#include "dictionary/result.h"
#include "dictionary/run_index.h"

namespace veltorix {

struct Record {
    const char* code;
    const char* qualifier1;
    const char* qualifier2;
    const char* label;
    Record* next;   // next record of the same run, or null
    std::uint16_t position;   // in its run, 1 for the first
};

struct DirectoryEntry {
    const char* table;            // the table name of the run's first line
    Record* first;
    std::uint16_t largest_size;   // largest record size among the run's records
    std::uint16_t count;          // records in the run
    Allocator* allocator = nullptr;   // where the run's index takes its memory
    LazyRunIndex index;
};

// Copies `s` with its NUL into `out`; returns its length.
std::uint16_t copy_string(char* out, const char* s);

class Store {
public:
    static constexpr std::size_t kBlockSize = 30720;
    static constexpr std::size_t kMaxBlocks = 14685;
    static constexpr std::size_t kMaxEntries = 999;
    static constexpr std::size_t kMaxRunRecords = 65535;
    static constexpr std::size_t kMaxTableName = 67;
    // Records in one record block: the built-in text's 734 take one.
    static constexpr std::size_t kBlockRecords = 1024;

    constexpr Store() = default;

    // Appends the record bytes of one line (`size` bytes ending with a NUL).
    // kOk; kOutOfMemory when a text block, a record block or the index of the
    // ended catalogue run (see index_table) cannot be allocated, the
    // whole store being released; kLineTooLong when the text is more than the
    // store can hold (a 1,000th run, a 65,536th record in a run, a 14,686th
    // block, a table name over 67 bytes) or the bytes are not a record, the
    // store being left as it was.
    Result append(Allocator& allocator, const unsigned char* bytes, std::size_t size);
    // The same, given where the bytes' first strings end (as the record
    // reader noted them: RecordStrings::of(bytes, size) would find the same).
    Result append(Allocator& allocator, const unsigned char* bytes, std::size_t size,
                  const RecordStrings& strings);

    // Why append would refuse record bytes with kLineTooLong; kNone when it
    // would take them.
    enum class Limit { kNone, kNotARecord, kTableName, kRuns, kRunRecords, kBlocks };
    Limit limit_for(const unsigned char* bytes, std::size_t size) const;
    Limit limit_for(const unsigned char* bytes, std::size_t size,
                    const RecordStrings& strings) const;

    // The first run of NOM_TABLE, the catalogue that find_table searches;
    // null when there is none.
    const DirectoryEntry* catalogue() const;

    // The first run of `table`, found only when `table` is the code of a
    // record in the first run of NOM_TABLE; null otherwise.
    const DirectoryEntry* find_table(const char* table) const;

    // The first record of the run whose code is `code` and whose qualifiers
    // equal the given ones or begin with '*'. Copies its label into `label`
    // and its length into `length` and returns kOk; otherwise empties
    // `label`, sets `length` to 0 and returns kNoRecord.
    static Result find_label(const DirectoryEntry& entry, const char* code,
                             const char* qualifier1, const char* qualifier2,
                             char* label, std::uint16_t& length);
    // The record that find_label takes its label from, or null.
    static const Record* find_record(const DirectoryEntry& entry, const char* code,
                                     const char* qualifier1, const char* qualifier2);
    // The wildcard rule: whether a stored qualifier matches a qualifier
    // asked for (equal, or the stored one begins with '*').
    static bool qualifier_matches(const char* stored, const char* given);

    // The record at `position` (1 for the first) of the run, or null.
    static const Record* record_at(const DirectoryEntry& entry, std::uint16_t position);

    // The run's index, built unless it is; null when it cannot be built (out
    // of memory), and the queries above then go along the run's chain.
    static const RunIndex* run_index(const DirectoryEntry& entry)
    {
        return entry.index.get(*entry.allocator, entry.first, entry.count);
    }

    // Copies the label of the first record, in directory and chain order,
    // whose code is "Checksum", whatever its table; false (and `label`
    // untouched) when there is none. Builds no index.
    bool find_checksum(char* label) const;

    std::uint16_t directory_count() const { return entry_count_; }
    const DirectoryEntry& entry(std::size_t index) const { return entries_[index]; }
    std::uint16_t block_count() const { return block_count_; }

    // Frees every block, record and index; the store is empty afterwards.
    void release(Allocator& allocator);

private:
    // Where record bytes would go: a new run, a new block, or which limit
    // stops them.
    struct Placement {
        Limit limit;
        bool new_run;
        bool new_block;
        std::size_t name_length;
    };
    Placement place(const unsigned char* bytes, std::size_t size,
                    const RecordStrings& strings) const;
    // The slot of the first run named `table` in tables_, or the empty slot
    // where it would go.
    std::size_t table_slot(const char* table) const;
    // The directory index of the first run named `table`, or kMaxEntries.
    std::size_t first_run(const char* table) const;
    // Notes a new run's name, and what the first run of the catalogue lists.
    void index_table(std::size_t entry_index);
    void index_listing(const Record& record);

    // A record block: the one allocated before it, then its records.
    struct RecordBlock {
        RecordBlock* previous;
        Record records[kBlockRecords];
    };
    // Room for one more record, in a new record block when the last one is
    // full; null when that block cannot be allocated.
    Record* new_record(Allocator& allocator)
    {
        if (records_ != nullptr && records_used_ != kBlockRecords)
            return &records_->records[records_used_++];
        return new_record_block(allocator);
    }
    Record* new_record_block(Allocator& allocator);

    // The run the last record belongs to; null when the store is empty.
    const DirectoryEntry* current_run() const
    {
        return last_ != nullptr ? &entries_[entry_count_ - 1] : nullptr;
    }

    unsigned char* blocks_[kMaxBlocks] = {};
    std::uint16_t block_count_ = 0;   // blocks allocated; the last one is being filled
    unsigned char* free_ = nullptr;   // where the block being filled is free
    std::size_t room_ = 0;            // bytes free there; 0 with no block
    DirectoryEntry entries_[kMaxEntries] = {};
    std::uint16_t entry_count_ = 0;
    RecordBlock* records_ = nullptr;  // the last record block, null with none
    std::size_t records_used_ = 0;    // records taken from it
    Record* last_ = nullptr;          // last record of the current run
    std::size_t run_name_length_ = 0;  // the length of the current run's table name
    // The first run of each table name: its directory index + 1, by the
    // name's hash; 0 for an empty slot.
    static constexpr std::size_t kTableSlots = 2048;
    std::uint16_t tables_[kTableSlots] = {};
    // Whether a first run's table name is a code in the first run of the
    // catalogue, by directory index.
    bool listed_[kMaxEntries] = {};
    std::size_t catalogue_ = kMaxEntries;   // the first run of the catalogue
};

}  // namespace veltorix

#endif
