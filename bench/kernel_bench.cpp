// The two inner loops that see the most bytes: the ISO 8859-1 conversion,
// and the digest's SHA-1 beside OpenSSL's (linked into this benchmark
// only).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dictionary/iso8859.h"
#include "dictionary/sha1.h"

namespace {

using namespace veltorix;

constexpr std::size_t kConversionLength = 32767;   // the longest the conversion takes
constexpr std::size_t kDigestInput = 1 << 20;

// Every byte value, in an order that is not a plain ramp.
std::vector<char> mixed_bytes(std::size_t size)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// A source and a destination for the conversion and for memcpy, both
// 64-byte aligned, a whole number of pages apart. (Where they fall matters
// to memcpy on some processors: with the destination 16 bytes past a page
// multiple from the source, this one's copies of 32 KiB run 15 times slower.)
struct Buffers {
    std::vector<char> storage;
    char* source;
    char* destination;

    Buffers() : storage(kConversionLength + 2 * 4096 + 65536)
    {
        auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        source = storage.data() + ((64 - base % 64) % 64);
        destination = source + 8 * 4096 + 4096;   // past the source's 32 KiB
        std::vector<char> bytes = mixed_bytes(kConversionLength);
        std::memcpy(source, bytes.data(), bytes.size());
    }
};

void BM_Iso8859(benchmark::State& state)
{
    Buffers buffers;
    for (auto _ : state) {
        benchmark::DoNotOptimize(iso8859_to_editable(
            buffers.source, static_cast<std::uint32_t>(kConversionLength), buffers.destination));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kConversionLength));
}
BENCHMARK(BM_Iso8859);

void BM_Sha1(benchmark::State& state)
{
    std::vector<char> input = mixed_bytes(kDigestInput);
    unsigned char sum[Sha1::kDigestSize];
    for (auto _ : state) {
        Sha1 digest;
        digest.start();
        digest.update(input.data(), input.size());
        digest.finish(sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestInput));
}
BENCHMARK(BM_Sha1);

void BM_Sha1OpenSSL(benchmark::State& state)
{
    std::vector<char> input = mixed_bytes(kDigestInput);
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const EVP_MD* sha1 = EVP_sha1();
    if (context == nullptr || sha1 == nullptr) {
        state.SkipWithError("OpenSSL has no SHA-1");
        EVP_MD_CTX_free(context);
        return;
    }
    for (auto _ : state) {
        EVP_DigestInit_ex(context, sha1, nullptr);
        EVP_DigestUpdate(context, input.data(), input.size());
        EVP_DigestFinal_ex(context, sum, &size);
        benchmark::DoNotOptimize(sum);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestInput));
}
BENCHMARK(BM_Sha1OpenSSL);

}  // namespace
