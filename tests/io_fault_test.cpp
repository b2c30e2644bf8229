// I/O failures of the dictionary file at every point of a load: either open,
// a read error at every byte the record reader takes and in every chunk the
// digest check reads, and either close. The load falls back to the built-in
// text with the failure as its status (or ignores it, for the reading
// handle's close), and no handle stays open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/file_source.h"
#include "support/fakes.h"
#include "support/store_dump.h"

namespace veltorix::test {
namespace {

constexpr std::size_t kChunk = kDigestChunk;

struct Loaded {
    Result result;
    Result status;
    std::string answer;
    std::string store;
    std::size_t opens;
    std::size_t closes;
    std::size_t open_handles;
};

template <class Arrange>
Loaded load(Arrange arrange)
{
    CountingAllocator allocator;
    FakePlatform platform;
    arrange(platform);
    TestLibrary library(&platform, &allocator);
    Loaded out{};
    out.result = library.ensure_loaded();
    out.status = library.load_status();
    out.answer = version_answer(library);
    out.store = dump_store(library.store());
    out.opens = platform.opens;
    out.closes = platform.closes;
    out.open_handles = platform.open_handles();
    return out;
}

class IoFailure : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        small_ = new std::string(small_dictionary("G70", line("G70", "1", "Un") +
                                                             line("G70", "2", "Deux")));
        large_ = new std::string(numbered_dictionary(150));
        builtin_ = new Loaded(load([](FakePlatform&) {}));
    }
    static void TearDownTestSuite()
    {
        delete small_;
        delete large_;
        delete builtin_;
    }

    // The answers and the store of a load that read only the built-in text.
    static void expect_builtin(const Loaded& l, Result status)
    {
        EXPECT_EQ(l.result, kOk);
        EXPECT_EQ(l.status, status);
        EXPECT_EQ(l.store, builtin_->store);
        EXPECT_EQ(l.answer.substr(l.answer.find(" count")),
                  builtin_->answer.substr(builtin_->answer.find(" count")));
        EXPECT_EQ(l.open_handles, 0u);
    }

    static void report(const char* what, std::size_t points)
    {
        RecordProperty("io_points", static_cast<int>(points));
        std::printf("[ campaign ] %s: %zu I/O points injected\n", what, points);
    }

    static std::string* small_;
    static std::string* large_;
    static Loaded* builtin_;
};

std::string* IoFailure::small_ = nullptr;
std::string* IoFailure::large_ = nullptr;
Loaded* IoFailure::builtin_ = nullptr;

TEST_F(IoFailure, EitherOpenFailing)
{
    // The reading handle cannot be had: the digest check never runs.
    Loaded first = load([](FakePlatform& p) {
        p.install(*small_);
        p.fail_open = 1;
    });
    expect_builtin(first, kFileNotOpened);
    EXPECT_EQ(first.opens, 1u);
    EXPECT_EQ(first.closes, 0u);

    // The file was read to its end; its digest check cannot open it again.
    Loaded second = load([](FakePlatform& p) {
        p.install(*small_);
        p.fail_open = 2;
    });
    expect_builtin(second, kFileNotOpened);
    EXPECT_EQ(second.opens, 2u);
    EXPECT_EQ(second.closes, 1u);
    report("opens", 2);
}

TEST_F(IoFailure, ReadErrorAtEveryByteOfTheFile)
{
    const std::size_t size = small_->size();
    // Offset `size` is where the end of the file would have been found.
    for (std::size_t offset = 0; offset <= size; ++offset) {
        SCOPED_TRACE("read error at byte " + std::to_string(offset) + " of " +
                     std::to_string(size));
        Loaded l = load([offset](FakePlatform& p) {
            p.install(*small_);
            p.read_error_handle = 1;
            p.read_error_offset = offset;
        });
        expect_builtin(l, kFileReadError);
        EXPECT_EQ(l.opens, 1u);   // no digest check after a read error
        EXPECT_EQ(l.closes, 1u);
        if (HasFailure())
            break;
    }
    report("reading handle, every byte", size + 1);
}

TEST_F(IoFailure, ReadErrorInEveryChunkOfTheDigestCheck)
{
    const std::string& file = *large_;
    ASSERT_GT(file.size(), 2 * kChunk);
    Loaded clean = load([&](FakePlatform& p) { p.install(file); });
    ASSERT_EQ(clean.status, kOk);

    // The first, a middle and the last byte of every chunk the check reads;
    // the last chunk ends with the file.
    std::vector<std::size_t> offsets;
    for (std::size_t start = 0; start < file.size(); start += kChunk) {
        std::size_t end = start + kChunk < file.size() ? start + kChunk : file.size();
        offsets.insert(offsets.end(), {start, start + (end - start) / 2, end - 1});
    }
    for (std::size_t offset : offsets) {
        SCOPED_TRACE("digest read error at byte " + std::to_string(offset) + " of " +
                     std::to_string(file.size()));
        Loaded l = load([&](FakePlatform& p) {
            p.install(file);
            p.read_error_handle = 2;
            p.read_error_offset = offset;
        });
        expect_builtin(l, kFileReadError);
        EXPECT_EQ(l.opens, 2u);
        EXPECT_EQ(l.closes, 2u);
    }
    report("digest check, every chunk", offsets.size());
}

TEST_F(IoFailure, EitherCloseFailing)
{
    Loaded clean = load([](FakePlatform& p) { p.install(*large_); });
    ASSERT_EQ(clean.status, kOk);

    // The check closes its own handle first, while the reading handle is
    // still open: that close is reported.
    Loaded check = load([](FakePlatform& p) {
        p.install(*large_);
        p.fail_close = 1;
    });
    expect_builtin(check, kFileReadError);
    EXPECT_EQ(check.closes, 2u);

    // The reading handle's close is of no interest: the file is used.
    Loaded reading = load([](FakePlatform& p) {
        p.install(*large_);
        p.fail_close = 2;
    });
    EXPECT_EQ(reading.result, kOk);
    EXPECT_EQ(reading.status, kOk);
    EXPECT_EQ(reading.store, clean.store);
    EXPECT_EQ(reading.answer, clean.answer);
    EXPECT_EQ(reading.open_handles, 0u);

    // Nor does it matter after a failure: the fallback keeps the read error.
    Loaded after_error = load([](FakePlatform& p) {
        p.install(*large_);
        p.read_error_handle = 1;
        p.read_error_offset = 100;
        p.fail_close = 1;
    });
    expect_builtin(after_error, kFileReadError);
    EXPECT_EQ(after_error.closes, 1u);
    report("closes", 3);
}

}  // namespace
}  // namespace veltorix::test
