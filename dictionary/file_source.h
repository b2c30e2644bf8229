// The file source: the dictionary file, a block at a time, for the record
// reader.
#ifndef VELTORIX_DICTIONARY_FILE_SOURCE_H
#define VELTORIX_DICTIONARY_FILE_SOURCE_H

#include <cstddef>
#include <cstdint>

#include "dictionary/platform.h"
#include "dictionary/record_reader.h"
#include "dictionary/result.h"
#include "dictionary/xxh3.h"

namespace veltorix {

// The unit in which the dictionary file is read, by the load and again by
// its digest check.
constexpr std::size_t kDigestChunk = 8192;

// Resolves the path anew and opens the dictionary file for binary reading;
// null when there is no path or the file cannot be opened.
PlatformFile* open_dictionary_file(Platform& platform);

// Keeps the XXH3 of every byte it reads, so that the digest check can tell
// whether the file it reads again is still the file that was read.
class FileSource {
public:
    explicit FileSource(Platform& platform) : platform_(platform) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // kOk, or kFileNotOpened.
    Result open()
    {
        read_.start();
        taken_ = filled_ = 0;
        end_ = kOk;
        file_ = open_dictionary_file(platform_);
        return file_ != nullptr ? kOk : kFileNotOpened;
    }

    bool is_open() const { return file_ != nullptr; }

    // Closes the reading handle; the result of the close is of no interest.
    void close()
    {
        if (file_ != nullptr)
            platform_.close(file_);
        file_ = nullptr;
    }

    // The bytes of the block not taken yet, reading the next block when all
    // are taken. A read error comes after the bytes read before it.
    SourceRun run()
    {
        if (taken_ == filled_ && !fill())
            return SourceRun{nullptr, nullptr, end_};
        return SourceRun{block_ + taken_, block_ + filled_, kOk};
    }
    void take(const unsigned char* to) { taken_ = static_cast<std::size_t>(to - block_); }

    // The XXH3 of every byte read since the open.
    std::uint64_t read_hash() const { return read_.finish(); }

private:
    bool fill();   // false, with end_ set, when nothing more is to be had

    Platform& platform_;
    PlatformFile* file_ = nullptr;
    Xxh3 read_;
    std::size_t taken_ = 0;    // bytes of the block handed out
    std::size_t filled_ = 0;   // bytes in the block
    Result end_ = kOk;         // kEndOfText or kFileReadError once the file gives no more
    unsigned char block_[kDigestChunk];
};

}  // namespace veltorix

#endif
