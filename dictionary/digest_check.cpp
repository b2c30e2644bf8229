#include "dictionary/digest_check.h"

#include <cstring>

#include "dictionary/file_source.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/xxh3.h"

namespace veltorix {

namespace {

// The check's two digests, in one block of working memory.
struct Digests {
    Xxh3 whole;    // every byte of the file
    Sha1 covered;  // the first `covered` bytes
};

// Bytes given to one digest and then the other.
constexpr std::size_t kInterleave = 256;

// Reads the file to its end, feeding `d.whole` with every byte and
// `d.covered` with the first `covered` bytes. Returns whether the file had
// that many; sets `error` on a read error.
bool digest_file(Platform& platform, PlatformFile* file, unsigned char* chunk, Digests& d,
                 std::uint64_t covered, bool& error)
{
    std::uint64_t fed = 0;
    for (;;) {
        std::size_t got = platform.read_block(file, chunk, kDigestChunk, error);
        if (error)
            break;
        std::size_t head = 0;
        if (fed < covered)
            head = static_cast<std::size_t>(covered - fed < got ? covered - fed : got);
        // SHA-1 waits on its own rounds: fed in turn a few blocks at a time,
        // XXH3 runs in the time that leaves.
        for (std::size_t at = 0; at < head; at += kInterleave) {
            std::size_t n = head - at < kInterleave ? head - at : kInterleave;
            d.covered.update(chunk + at, n);
            d.whole.update(chunk + at, n);
        }
        d.whole.update(chunk + head, got - head);
        fed += got;
        if (got < kDigestChunk)
            break;   // the file ends here
    }
    return fed >= covered;
}

}  // namespace

bool checksum_label_matches(const char* label, const char hex[Sha1::kHexSize])
{
    return std::strlen(label) == kChecksumLabelSize &&
           std::memcmp(label + kChecksumDigestStart, hex, Sha1::kHexSize) == 0;
}

Result check_digest(Platform& platform, Allocator& allocator, const Store& store,
                    std::uint64_t covered, std::uint64_t first_read)
{
    auto* chunk = static_cast<unsigned char*>(allocator.allocate(kDigestChunk));
    if (chunk == nullptr)
        return kOutOfMemory;
    auto* digests = static_cast<Digests*>(allocator.allocate(sizeof(Digests)));
    if (digests == nullptr) {
        allocator.release(chunk);
        return kOutOfMemory;
    }
    digests->whole.start();
    digests->covered.start();

    PlatformFile* file = open_dictionary_file(platform);
    if (file == nullptr) {
        allocator.release(digests);
        allocator.release(chunk);
        return kFileNotOpened;
    }
    bool error = false;
    bool reached = digest_file(platform, file, chunk, *digests, covered, error);
    bool closed = platform.close(file);

    const std::uint64_t whole = digests->whole.finish();
    unsigned char sum[Sha1::kDigestSize];
    digests->covered.finish(sum);
    allocator.release(digests);
    allocator.release(chunk);
    if (error || !closed)
        return kFileReadError;
    if (!reached)
        return kDigestMismatch;   // the file was shortened since it was read
    if (whole != first_read)
        return kDigestMismatch;   // the file changed since it was read

    char hex[Sha1::kHexSize];
    sha1_hex(sum, hex);
    char label[kLineMax];
    if (!store.find_checksum(label))
        return kDigestMismatch;
    return checksum_label_matches(label, hex) ? kOk : kDigestMismatch;
}

}  // namespace veltorix
