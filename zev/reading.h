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
#include "files.h"

namespace zev {

// One of these for every line of a text of millions: 32-bit fields, which
// hold any text the store can take, and the line's bytes left in the text.
// What it became in the store is Reading::record(line).
struct Line {
    std::uint32_t number : 29;    // 1 for the first line
    std::uint32_t ended : 1;      // ends with LF; the reader drops a last line without one
    std::uint32_t checksum : 1;   // its code is "Checksum": not covered by the digest
    std::uint32_t stored : 1;     // it has a record
    std::uint32_t offset = 0;     // of its first byte in the text
    std::uint32_t size : 21;      // its bytes, line end included, also beyond the limit
                                  // (at most kLookAhead past the line that stops a read)
    std::uint32_t entry : 10;     // its directory entry, when it has a record
    std::uint32_t too_long : 1;   // more than kLineMax characters, line end included
    Line() : number(0), ended(0), checksum(0), stored(0), size(0), entry(0), too_long(0) {}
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
    const std::deque<Line>& lines() const { return lines_; }
    const veltorix::Store& store() const { return *store_; }
    // The record a line became in the store, or null.
    const veltorix::Record* record(const Line& line) const;
    // Gives the store's memory back, for a caller that needs no more than
    // the lines and their text: the store is then empty and every record()
    // null.
    void release_store();

    // How the read ended: kEndOfText when the whole text was read;
    // kLineTooLong from the reader (a line over the limit) or from the store
    // (see limit()); kOutOfMemory.
    veltorix::Result end() const { return end_; }
    // The line that ended the read, or null when it went to the end.
    const Line* stopped_at() const { return stop_ < lines_.size() ? &lines_[stop_] : nullptr; }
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
    // The line of the Checksum record that the digest check compares.
    const Line* checksum_line() const;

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
    void read(InputPlatform& platform);
    void read_on(InputPlatform& platform);

    std::string bytes_;
    // Lines in a deque: no copy of them all as they grow, and each stays
    // where it is.
    std::deque<Line> lines_;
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

// The TAB-separated columns of a line's content; and the same into `out`,
// whose room is used again from one line to the next.
std::vector<std::string_view> columns(std::string_view content);
void split_columns(std::string_view content, std::vector<std::string_view>& out);

}  // namespace zev

#endif
