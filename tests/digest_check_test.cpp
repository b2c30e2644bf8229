// The digest check of a dictionary file read to its end: the label it
// compares, the bytes it covers, its chunked second read and its failures.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "dictionary/checksum_line.h"
#include "dictionary/digest_check.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

using namespace test;

const std::string kHex = sha1_hex("abc");

TEST(ChecksumLine, SealsTheGivenBytesWithTheLineEndAsked)
{
    char line[kChecksumLineSize];
    std::size_t n = write_checksum_line("abc", 3, "\r\n", line);
    EXPECT_EQ(std::string(line, n), "G999\tChecksum\t\t\t48\tSHA-1 : " + kHex + "\r\n");
    EXPECT_EQ(line[n], '\0');
    EXPECT_EQ(n + 1, sizeof line) << "the buffer fits the line exactly";
    n = write_checksum_line("abc", 3, "\n", line);
    EXPECT_EQ(std::string(line, n), "G999\tChecksum\t\t\t48\tSHA-1 : " + kHex + "\n");
    // Its label is one that the digest check accepts for those bytes.
    EXPECT_TRUE(checksum_label_matches(std::string(line + n - 1 - kChecksumLabelSize,
                                                   kChecksumLabelSize).c_str(),
                                       kHex.data()));
}

TEST(ChecksumLabel, FortyUpperCaseDigitsAfterEightCharactersNotExamined)
{
    struct Case {
        std::string label;
        bool matches;
    };
    const Case cases[] = {
        {"SHA-1 : " + kHex, true},
        {"12345678" + kHex, true},
        {std::string(8, '\xE9') + kHex, true},
        {"SHA-1 : " + kHex + " ", false},
        {"SHA-1 : " + kHex.substr(0, 39), false},
        {"SHA-1 :" + kHex, false},
        {"SHA-1 :  " + kHex, false},
        {"SHA-1 : " + kHex.substr(0, 39) + "a", false},
        {"SHA-1 : a9993e364706816aba3e25717850c26c9cd0d89d", false},
        {"", false},
        {kHex, false},
    };
    ASSERT_EQ(kHex, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    for (const Case& c : cases)
        EXPECT_EQ(checksum_label_matches(c.label.c_str(), kHex.data()), c.matches) << c.label;
}

// A dictionary file, loaded from, then checked again directly over the store
// that the load built, as if the load had read the file as it now is.
class DigestCheck : public testing::Test {
protected:
    void SetUp() override
    {
        file = small_dictionary("G77", line("G77", "1", "Fichier"));
        covered = without_last_line(file).size();
        platform.install(file);
        library = std::make_unique<TestLibrary>(&platform, &allocator, &builtin.text);
        ASSERT_EQ(library->ensure_loaded(), kOk);
        ASSERT_EQ(library->load_status(), kOk);
        live = allocator.live();
        opens = platform.opens;
    }

    Result check(std::uint64_t n) { return check(library->store(), n); }
    Result check(const Store& store, std::uint64_t n)
    {
        return check(store, n, xxh3_of(platform.files[platform.suite_path()]));
    }
    Result check(const Store& store, std::uint64_t n, std::uint64_t first_read)
    {
        Result r = check_digest(platform, allocator, store, n, first_read);
        EXPECT_EQ(platform.open_handles(), 0u);
        EXPECT_EQ(allocator.live(), live) << "working memory kept";
        return r;
    }

    FakePlatform platform;
    CountingAllocator allocator;
    OwnedText builtin{small_dictionary("G09", line("G09", "75", "Paris (75)"))};
    std::string file;
    std::size_t covered = 0;
    std::size_t live = 0;
    std::size_t opens = 0;
    std::unique_ptr<TestLibrary> library;
};

TEST_F(DigestCheck, CoversExactlyTheCoveredBytes)
{
    EXPECT_EQ(check(covered), kOk);
    EXPECT_EQ(platform.opens, opens + 1);
    EXPECT_EQ(check(covered - 1), kDigestMismatch);
    EXPECT_EQ(check(covered + 1), kDigestMismatch);
    EXPECT_EQ(check(0), kDigestMismatch);
}

TEST_F(DigestCheck, FileEndingBeforeTheCoveredBytesIsAMismatch)
{
    // The check's own read stops at the end of the file; that is no read error.
    EXPECT_EQ(check(file.size() + 1), kDigestMismatch);
    EXPECT_EQ(check(file.size() + 100000), kDigestMismatch);

    // Even when the bytes that are there are the ones the label digests.
    platform.files[platform.suite_path()] = file.substr(0, covered);
    EXPECT_EQ(check(covered), kOk);
    EXPECT_EQ(check(covered + 1), kDigestMismatch);
    EXPECT_EQ(check(covered + kDigestChunk), kDigestMismatch);
}

TEST_F(DigestCheck, WholeFileMustBeTheOneTheLoadRead)
{
    // A byte changed past the covered bytes leaves their digest as it was.
    std::string changed = file;
    changed[covered + 2] ^= 1;
    for (const std::string& read :
         {file + "\n", file.substr(0, file.size() - 1), std::string(), changed}) {
        EXPECT_EQ(check(library->store(), covered, xxh3_of(read)), kDigestMismatch)
            << read.size();
    }
    EXPECT_EQ(check(library->store(), covered, xxh3_of(file)), kOk);
}

TEST_F(DigestCheck, ReadsOnToTheEndOfTheFile)
{
    // Lines after the Checksum line, in a chunk of their own: hashed as part
    // of the whole file only, and read like the covered bytes.
    platform.files[platform.suite_path()] = file + filler_lines("G78", kDigestChunk);
    platform.block_reads = 0;
    EXPECT_EQ(check(covered), kOk);
    EXPECT_EQ(platform.block_reads, 2u);

    platform.read_error_handle = platform.opens + 1;
    platform.read_error_offset = kDigestChunk + 100;
    EXPECT_EQ(check(covered), kFileReadError);
}

TEST_F(DigestCheck, EmptyStoreHasNoChecksumRecord)
{
    Store empty;
    EXPECT_EQ(check(empty, covered), kDigestMismatch);
}

TEST_F(DigestCheck, WorkingMemoryIsTakenBeforeTheFileIsOpened)
{
    for (std::size_t k : {1u, 2u}) {
        allocator.fail_at = allocator.allocations + k;
        EXPECT_EQ(check(covered), kOutOfMemory) << k;
        EXPECT_EQ(platform.opens, opens) << "opened with allocation " << k << " failing";
    }
    allocator.fail_at = allocator.allocations + 3;
    EXPECT_EQ(check(covered), kOk) << "more than two allocations";
}

TEST_F(DigestCheck, OpenReadAndCloseFailures)
{
    platform.fail_open = platform.opens + 1;
    EXPECT_EQ(check(covered), kFileNotOpened);

    platform.read_error_handle = platform.opens + 1;
    platform.read_error_offset = covered / 2;
    EXPECT_EQ(check(covered), kFileReadError);

    // A read error past the covered bytes, in the chunk that ends them.
    platform.read_error_handle = platform.opens + 1;
    platform.read_error_offset = covered + 3;
    EXPECT_EQ(check(covered), kFileReadError);

    platform.fail_close = platform.closes + 1;
    EXPECT_EQ(check(covered), kFileReadError);
    EXPECT_EQ(check(covered), kOk);

    platform.read_error_handle = platform.opens + 1;
    platform.read_error_offset = 0;
    platform.fail_close = platform.closes + 1;
    EXPECT_EQ(check(covered), kFileReadError);
}

// Through a whole load.
class DigestLoad : public testing::Test {
protected:
    Result load_status_of(const std::string& contents)
    {
        platform = FakePlatform{};
        platform.install(contents);
        return load_status();
    }
    Result load_status()
    {
        library.reset();
        platform.block_reads = 0;
        library = std::make_unique<TestLibrary>(&platform, &allocator, &builtin.text);
        EXPECT_EQ(library->ensure_loaded(), kOk);
        EXPECT_EQ(platform.open_handles(), 0u);
        return library->load_status();
    }

    FakePlatform platform;
    CountingAllocator allocator;
    OwnedText builtin{small_dictionary("G09", line("G09", "75", "Paris (75)"))};
    std::unique_ptr<TestLibrary> library;
};

std::string checksum_line(const std::string& covered_bytes)
{
    char checksum[kChecksumLineSize];
    return std::string(checksum, write_checksum_line(covered_bytes.data(), covered_bytes.size(),
                                                     "\r\n", checksum));
}

// Covered lengths at and around the 8,192-byte chunks. The check reads the
// whole file, to the short (or empty) chunk that ends it, and digests the
// covered bytes within it.
TEST_F(DigestLoad, ChunkBoundaries)
{
    const std::size_t cases[] = {
        0, 100, kDigestChunk - 1, kDigestChunk, kDigestChunk + 1,
        2 * kDigestChunk - 5,   // the Checksum line runs past chunk 1, which is full
        2 * kDigestChunk, 2 * kDigestChunk + 1, 3 * kDigestChunk,
    };
    for (std::size_t covered : cases) {
        std::string body = filler_lines("G77", covered);
        ASSERT_EQ(body.size(), covered);
        std::string contents = body + checksum_line(body);
        EXPECT_EQ(load_status_of(contents), kOk) << covered;
        // Both reads go by chunks, to the short one that ends the file.
        ASSERT_EQ(platform.handle_block_reads.size(), 2u) << covered;
        EXPECT_EQ(platform.handle_block_reads[0], contents.size() / kDigestChunk + 1) << covered;
        EXPECT_EQ(platform.handle_block_reads[1], contents.size() / kDigestChunk + 1) << covered;
        EXPECT_EQ(library->store().directory_count(), covered == 0 ? 1u : 2u) << covered;

        // The last covered byte changed: the chunk that holds it is digested.
        if (covered != 0) {
            contents[covered - 3] = contents[covered - 3] == 'a' ? 'b' : 'a';
            EXPECT_EQ(load_status_of(contents), kDigestMismatch) << covered;
        }
    }
}

// The covered length does not wrap at 65,536.
TEST_F(DigestLoad, CoveredLengthBeyondSixteenBits)
{
    struct Case {
        std::size_t covered;
        std::size_t sealed_over;   // leading bytes that the Checksum record digests
        Result status;
    };
    const Case cases[] = {
        {65535, 65535, kOk},
        {65536, 65536, kOk},
        {65536, 0, kDigestMismatch},
        {70000, 70000, kOk},
        {70000, 70000 % 65536, kDigestMismatch},
        {200000, 200000, kOk},
    };
    for (const Case& c : cases) {
        std::string body = filler_lines("G77", c.covered);
        EXPECT_EQ(load_status_of(body + checksum_line(body.substr(0, c.sealed_over))), c.status)
            << c.covered << " sealed over " << c.sealed_over;
    }
}

TEST_F(DigestLoad, TwoChecksumRecordsAreBothLeftOutAndTheFirstIsCompared)
{
    const std::string body = small_dictionary("G77", line("G77", "1", "Fichier"));
    const std::string lines = without_last_line(body);
    const std::string right = "SHA-1 : " + sha1_hex(lines);
    const std::string wrong = "SHA-1 : " + sha1_hex(lines + "x");
    struct Case {
        const char* what;
        std::string tail;
        Result status;
    };
    const Case cases[] = {
        {"right in G998, wrong in G999",
         line("G998", "Checksum", right) + line("G999", "Checksum", wrong), kOk},
        {"wrong in G998, right in G999",
         line("G998", "Checksum", wrong) + line("G999", "Checksum", right), kDigestMismatch},
        {"right then wrong in G999",
         line("G999", "Checksum", right) + line("G999", "Checksum", wrong), kOk},
        {"wrong then right in G999",
         line("G999", "Checksum", wrong) + line("G999", "Checksum", right), kDigestMismatch},
        {"both right", line("G998", "Checksum", right) + line("G999", "Checksum", right), kOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load_status_of(lines + c.tail), c.status) << c.what;
}

// A file that changes between the load's read and the check's: whatever the
// change, the bytes read are not the bytes checked, and the file is not used.
// The first open seeing the changed bytes is the installer that rewrites the
// file in place while it is read, its Checksum line last.
TEST_F(DigestLoad, FileChangedBetweenTheTwoReads)
{
    const std::string file = small_dictionary("G77", line("G77", "1", "Fichier"));
    const std::size_t covered = without_last_line(file).size();
    std::string changed = file;
    changed[covered / 2] = changed[covered / 2] == 'a' ? 'b' : 'a';
    std::string relabelled = file;
    relabelled.replace(relabelled.find("Fichier"), 7, "Piratee");
    std::string new_checksum = file;
    new_checksum[file.size() - 3] = new_checksum[file.size() - 3] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::size_t open;   // the open that sees `other` instead of the file
        std::string other;
        Result status;
    };
    const Case cases[] = {
        {"unchanged", 2, file, kOk},
        {"a label changed, then the sealed original", 1, relabelled, kDigestMismatch},
        {"the sealed original, then a label changed", 2, relabelled, kDigestMismatch},
        {"shortened by a byte", 2, file.substr(0, file.size() - 1), kDigestMismatch},
        {"shortened into the covered bytes", 2, file.substr(0, covered - 1), kDigestMismatch},
        {"cut to the covered bytes", 2, file.substr(0, covered), kDigestMismatch},
        {"cut to the covered bytes, then the whole", 1, file.substr(0, covered),
         kDigestMismatch},
        {"emptied", 2, "", kDigestMismatch},
        {"grown", 2, file + line("G78", "1", "ajout"), kDigestMismatch},
        {"grown, then the original", 1, file + line("G78", "1", "ajout"), kDigestMismatch},
        {"a covered byte changed", 2, changed, kDigestMismatch},
        {"only its Checksum line changed", 2, new_checksum, kDigestMismatch},
    };
    for (const Case& c : cases) {
        platform = FakePlatform{};
        platform.install(file);
        platform.replace_at_open = c.open;
        platform.replacement = c.other;
        EXPECT_EQ(load_status(), c.status) << c.what;
        EXPECT_EQ(platform.opens, 2u) << c.what;
        EXPECT_EQ(ask(*library, "G77", "1").label, c.status == kOk ? "Fichier" : "") << c.what;
        EXPECT_EQ(ask(*library, "G09", "75").label, c.status == kOk ? "" : "Paris (75)")
            << c.what;
    }
}

}  // namespace
}  // namespace veltorix
