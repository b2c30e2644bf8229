// A dictionary text as the library's own load reads it, with everything kept
// that explains the outcome.
//
// The text is the dictionary file of a load (with nothing to fall back on),
// watched line by line: where every line starts and ends, what the reader
// made of it and which directory entry and record it became; then how the
// load ended, the digest check included, and the store it filled, kept even
// when the load gives the file up. Only past the line where the load stops
// does zev read on, for a bounded stretch, to list the lines over the limit
// after it. The text is read from its input only as far as that: memory
// stays bounded by the store's limits, whatever the input.
#ifndef VELTORIX_TOOLS_ZEV_READING_H
#define VELTORIX_TOOLS_ZEV_READING_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/result.h"
#include "dictionary/store.h"
#include "writing/files.h"

namespace zev {

// A line of a reading, as Reading::lines() gives it: made from the text
// when asked for, so that a text of millions of lines costs a few bytes
// for every 16 of them. What it became in the store is Reading::record(line).
struct Line {
    std::size_t number = 0;     // 1 for the first line
    std::size_t offset = 0;     // of its first byte in the text
    std::size_t size = 0;       // its bytes, line end included, also beyond the limit
                                // (at most kLookAhead past the line that stops a read)
    std::size_t entry = 0;      // its directory entry, when it has a record
    bool ended = false;         // ends with LF; the reader drops a last line without one
    bool checksum = false;      // its code is "Checksum": not covered by the digest
    bool stored = false;        // it has a record
    bool too_long = false;      // more than kLineMax characters, line end included
};

class Reading;

// The lines of a reading, in text order. Going through them in turn finds
// each one's end; lines()[n] is found from the nearest line noted before it.
class Lines {
public:
    class iterator {
    public:
        const Line& operator*() const { return line_; }
        const Line* operator->() const { return &line_; }
        iterator& operator++();
        bool operator!=(const iterator& other) const { return index_ != other.index_; }
        bool operator==(const iterator& other) const { return index_ == other.index_; }

    private:
        friend class Lines;
        iterator(const Reading& reading, std::size_t index, std::size_t offset);
        const Reading* reading_;
        std::size_t index_;
        Line line_;
    };

    explicit Lines(const Reading& reading) : reading_(reading) {}
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Line n + 1 (the first for 0).
    Line operator[](std::size_t n) const;
    Line front() const { return (*this)[0]; }
    Line back() const { return (*this)[size() - 1]; }
    iterator begin() const;
    iterator end() const;

private:
    const Reading& reading_;
};

class InputPlatform;
class RecordHeap;

// Why the store refused a line (the load then ends with kLineTooLong).
using StoreLimit = veltorix::Store::Limit;

class Reading {
public:
    // How far the input is read past the line that stopped the read.
    static constexpr std::size_t kLookAhead = 1 << 20;

    explicit Reading(Input& input);
    explicit Reading(std::string bytes);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    const std::string& bytes() const { return bytes_; }
    // Hands the text over: the reading is of no use afterwards.
    std::string take_bytes() { return std::move(bytes_); }
    Lines lines() const { return Lines(*this); }
    const veltorix::Store& store() const { return *store_; }
    // How many lines became records: the first ones, up to the line that
    // stopped the read.
    std::size_t record_count() const { return stored_; }
    // Where the lines of directory entry `entry`'s run start: the index in
    // lines() of the first; they follow one another.
    std::size_t run_start(std::size_t entry) const { return run_starts_[entry]; }
    // The record a line became in the store, or null.
    const veltorix::Record* record(const Line& line) const;
    // Gives the store's memory back (its records' to the system), for a
    // caller that needs no more than the lines and their text: the store is
    // then empty and every record() null.
    void release_store();

    // How the read ended: kEndOfText when the whole text was read;
    // kLineTooLong from the reader (a line over the limit) or from the store
    // (see limit()); kOutOfMemory.
    veltorix::Result end() const { return end_; }
    // The line that ended the read, or null when it went to the end.
    const Line* stopped_at() const { return stop_ < count_ ? &stop_line_ : nullptr; }
    StoreLimit limit() const { return limit_; }
    // Whether the input was read to its end (not so when it goes on more
    // than kLookAhead bytes after the line that stopped the read).
    bool complete() const { return complete_; }
    // Whether the input failed with a read error.
    bool read_failed() const { return read_failed_; }
    // Whether the input is a regular file (or standard input, or bytes).
    bool regular() const { return regular_; }

    // The load status that the load gave the text: kOk when it is accepted.
    veltorix::Result status() const { return status_; }

    // Bytes covered by the digest: every complete line read, but Checksum
    // lines; 0 when the read stopped early.
    std::uint64_t covered() const { return covered_; }
    // SHA-1 of the first covered bytes: 40 upper-case hexadecimal digits,
    // the digest a Checksum record must carry.
    std::string digest_hex() const;
    // The Checksum record's label, as the digest check finds it; false when
    // the store holds none.
    bool checksum_label(std::string& label) const;
    // The number of the line of the Checksum record that the digest check
    // compares; 0 when there is none.
    std::size_t checksum_line() const;

    // A line's bytes, line end included; and without its line end (the LF
    // and a CR just before it).
    std::string_view raw(const Line& line) const;
    std::string_view content(const Line& line) const;
    // Whether a line ends with CR LF (rather than LF alone, or nothing).
    bool ends_with_cr_lf(const Line& line) const;
    // The table name a line stands under: its directory entry's, or the
    // first column of a line that was not stored.
    std::string_view table(const Line& line) const;

private:
    class Observer;
    friend class Lines;
    void read(InputPlatform& platform);
    void read_on(InputPlatform& platform);
    // A line seen, ending at `end` (its last byte's offset + 1).
    void add_line(std::size_t offset, std::size_t end);
    // Line `index` (0 for the first), which starts at `offset`; `previous`,
    // when given, is the line before it.
    Line line_at(std::size_t index, std::size_t offset, const Line* previous = nullptr) const;

    // Every line but the last ends with its first LF; the last one ends at
    // end_of_lines_ (the input may be read further).
    static constexpr std::size_t kMarkEvery = 16;
    std::string bytes_;
    std::size_t count_ = 0;          // lines
    std::size_t end_of_lines_ = 0;
    std::size_t last_start_ = 0;     // the last line's offset
    // Where every kMarkEvery-th line starts, in a deque: no copy of them
    // all as they grow.
    std::deque<std::uint32_t> marks_;
    std::vector<std::uint32_t> checksums_;   // the indexes of the lines that are not covered
    std::size_t stored_ = 0;                 // the first lines, that have a record
    std::vector<std::uint32_t> run_starts_;  // each directory entry's first line
    Line stop_line_;
    // The store's records, many small ones, from blocks of their own.
    std::unique_ptr<RecordHeap> records_;
    // Record n of the store, in directory and chain order, is line n + 1's;
    // it is the heap's record n, unless this holds each one.
    std::vector<const veltorix::Record*> by_line_;
    std::unique_ptr<veltorix::Store> store_;
    veltorix::Result end_ = veltorix::kEndOfText;
    veltorix::Result status_ = veltorix::kOk;
    std::size_t stop_ = static_cast<std::size_t>(-1);
    StoreLimit limit_ = StoreLimit::kNone;
    std::uint64_t covered_ = 0;
    bool complete_ = true;
    bool read_failed_ = false;
    bool regular_ = true;
};

// The TAB-separated columns of a line's content into `out`, whose room is
// used again from one line to the next.
void split_columns(std::string_view content, std::vector<std::string_view>& out);

}  // namespace zev

#endif
