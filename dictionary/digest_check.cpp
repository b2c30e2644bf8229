#include "dictionary/digest_check.h"

#include <cstring>

#include "dictionary/file_source.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"

namespace veltorix {

namespace {

// The check's two digests, in one block of working memory.
struct Digests {
    Sha1 whole;     // every byte of the file
    Sha1 covered;   // the first `covered` bytes: `whole` as it stood there
};

// Reads the file to its end, feeding `d.whole` with every byte and taking
// `d.covered` as `d.whole` stands after the first `covered` bytes. Returns
// whether the file had that many; sets `error` on a read error. The covered
// bytes being the start of the file, one digest serves for both.
bool digest_file(Platform& platform, PlatformFile* file, unsigned char* chunk, Digests& d,
                 std::uint64_t covered, bool& error)
{
    std::uint64_t fed = 0;
    bool reached = false;
    for (;;) {
        std::size_t got = platform.read_block(file, chunk, kDigestChunk, error);
        if (error)
            break;
        std::size_t head = 0;
        if (!reached && covered - fed <= got) {
            head = static_cast<std::size_t>(covered - fed);
            d.whole.update(chunk, head);
            d.covered = d.whole;
            reached = true;
        }
        d.whole.update(chunk + head, got - head);
        fed += got;
        if (got < kDigestChunk)
            break;   // the file ends here
    }
    return reached;
}

}  // namespace

bool checksum_label_matches(const char* label, const char hex[Sha1::kHexSize])
{
    return std::strlen(label) == kChecksumLabelSize &&
           std::memcmp(label + kChecksumDigestStart, hex, Sha1::kHexSize) == 0;
}

Result check_digest(Platform& platform, Allocator& allocator, const Store& store,
                    std::uint64_t covered, const unsigned char (&first_read)[Sha1::kDigestSize])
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

    PlatformFile* file = open_dictionary_file(platform);
    if (file == nullptr) {
        allocator.release(digests);
        allocator.release(chunk);
        return kFileNotOpened;
    }
    bool error = false;
    bool reached = digest_file(platform, file, chunk, *digests, covered, error);
    bool closed = platform.close(file);

    unsigned char whole[Sha1::kDigestSize];
    unsigned char sum[Sha1::kDigestSize];
    digests->whole.finish(whole);
    if (reached)
        digests->covered.finish(sum);
    allocator.release(digests);
    allocator.release(chunk);
    if (error || !closed)
        return kFileReadError;
    if (!reached)
        return kDigestMismatch;   // the file was shortened since it was read
    if (std::memcmp(whole, first_read, sizeof whole) != 0)
        return kDigestMismatch;   // the file changed since it was read

    char hex[Sha1::kHexSize];
    sha1_hex(sum, hex);
    char label[kLineMax];
    if (!store.find_checksum(label))
        return kDigestMismatch;
    return checksum_label_matches(label, hex) ? kOk : kDigestMismatch;
}

}  // namespace veltorix
