// The file source: the dictionary file, byte by byte, for the record reader.
#ifndef VELTORIX_DICTIONARY_FILE_SOURCE_H
#define VELTORIX_DICTIONARY_FILE_SOURCE_H

#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/sha1.h"

namespace veltorix {

// Resolves the path anew and opens the dictionary file for binary reading;
// null when there is no path or the file cannot be opened.
PlatformFile* open_dictionary_file(Platform& platform);

// Keeps the SHA-1 of every byte it hands out, so that the digest check can
// tell whether the file it reads again is still the file that was read.
class FileSource {
public:
    explicit FileSource(Platform& platform) : platform_(platform) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // kOk, or kFileNotOpened.
    Result open()
    {
        digest_.start();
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

    Result next(unsigned char& c)
    {
        int byte = platform_.read_byte(file_);
        if (byte >= 0) {
            c = static_cast<unsigned char>(byte);
            digest_.add(c);
            return kOk;
        }
        return byte == Platform::kEndOfFile ? kEndOfText : kFileReadError;
    }

    // The digest of every byte handed out since the open; once only.
    void finish_digest(unsigned char digest[Sha1::kDigestSize]) { digest_.finish(digest); }

private:
    Platform& platform_;
    PlatformFile* file_ = nullptr;
    Sha1 digest_;
};

}  // namespace veltorix

#endif
