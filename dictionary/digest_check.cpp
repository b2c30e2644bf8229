#include "dictionary/digest_check.h"

#include <cstdio>
#include <cstring>

#include "dictionary/file_source.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"

namespace veltorix {

namespace {

// Feeds `digest` with the file's first `covered` bytes; returns the count fed,
// or sets `error` on a read error.
std::uint64_t digest_file(Platform& platform, PlatformFile* file, unsigned char* chunk,
                          Sha1& digest, std::uint64_t covered, bool& error)
{
    std::uint64_t fed = 0;
    std::uint64_t last = covered / kDigestChunk;   // the chunk that holds byte `covered`
    for (std::uint64_t n = 0; n <= last; ++n) {
        std::size_t got = platform.read_block(file, chunk, kDigestChunk, error);
        if (error)
            break;
        std::uint64_t wanted = covered - fed;
        std::size_t take = got < wanted ? got : static_cast<std::size_t>(wanted);
        digest.update(chunk, take);
        fed += take;
        if (got < kDigestChunk)
            break;   // the file ends here
    }
    return fed;
}

}  // namespace

static_assert(kChecksumLabelSize - kChecksumDigestStart == Sha1::kHexSize);

std::size_t write_checksum_line(const void* covered, std::size_t size, const char* line_end,
                                char (&line)[kChecksumLineSize])
{
    char hex[Sha1::kHexSize];
    sha1_hex(covered, size, hex);
    const int n = std::snprintf(line, sizeof line, "%s\t%s\t\t\t%u\t%s%.40s%s", kInformationTable,
                                kChecksumCode, kChecksumLabelSize, kChecksumPrefix, hex,
                                std::strcmp(line_end, "\n") == 0 ? "\n" : "\r\n");
    return static_cast<std::size_t>(n);
}

bool checksum_label_matches(const char* label, const char hex[Sha1::kHexSize])
{
    return std::strlen(label) == kChecksumLabelSize &&
           std::memcmp(label + kChecksumDigestStart, hex, Sha1::kHexSize) == 0;
}

Result check_digest(Platform& platform, Allocator& allocator, const Store& store,
                    std::uint64_t covered)
{
    auto* chunk = static_cast<unsigned char*>(allocator.allocate(kDigestChunk));
    if (chunk == nullptr)
        return kOutOfMemory;
    auto* digest = static_cast<Sha1*>(allocator.allocate(sizeof(Sha1)));
    if (digest == nullptr) {
        allocator.release(chunk);
        return kOutOfMemory;
    }
    digest->start();

    PlatformFile* file = open_dictionary_file(platform);
    if (file == nullptr) {
        allocator.release(digest);
        allocator.release(chunk);
        return kFileNotOpened;
    }
    bool error = false;
    std::uint64_t fed = digest_file(platform, file, chunk, *digest, covered, error);
    bool closed = platform.close(file);

    unsigned char sum[Sha1::kDigestSize];
    digest->finish(sum);
    allocator.release(digest);
    allocator.release(chunk);
    if (error || !closed)
        return kFileReadError;
    if (fed != covered)
        return kDigestMismatch;   // the file was shortened since it was read

    char hex[Sha1::kHexSize];
    sha1_hex(sum, hex);
    char label[kLineMax];
    if (!store.find_checksum(label))
        return kDigestMismatch;
    return checksum_label_matches(label, hex) ? kOk : kDigestMismatch;
}

}  // namespace veltorix
