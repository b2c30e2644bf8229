// The load with the dictionary file in front of the built-in text: its load
// statuses, the fallback, running out of memory, and the handles it leaves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dictionary/file_source.h"
#include "dictionary/record_reader.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

using namespace test;

// The built-in text of these tests holds G09; the file holds G77 instead.
std::string builtin_dictionary()
{
    return small_dictionary("G09", line("G09", "75", "Paris (75)"), "Version : interne");
}

// Whatever `extra` holds follows the two G77 lines and comes before the closing Checksum line, so
// the digest covers it as well.
std::string file_dictionary(const std::string& extra = "")
{
    return small_dictionary("G77", line("G77", "1", "Fichier") + line("G77", "2", "Deux") + extra,
                            "Version : fichier");
}

// The file without its Checksum line, which is the part the digest is taken over. Cases that need
// a wrong, missing or moved Checksum line build on it.
std::string file_body() { return without_last_line(file_dictionary()); }

// The label is passed whole, its eight leading characters included, so that a case can spoil
// either the prefix or the digest.
std::string checksum_line(const std::string& label) { return line("G999", "Checksum", label); }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Drops a CR only where an LF follows it: "a\r\nb\rc" becomes "a\nb\rc".
std::string lf_only(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

// A G77 line of exactly `length` characters, CR LF included (length 114 to 1,013).
std::string line_of_length(std::size_t length)
{
    // The other columns and the CR LF take 14 characters, so a length of 521 needs a label of 507.
    // The check below catches a change in the format of line(), which would shift the cases that
    // sit right at the limit.
    std::string l = line("G77", "3", std::string(length - 14, 'L'));
    EXPECT_EQ(l.size(), length);
    return l;
}

class FileLoad : public testing::Test {
protected:
    // A path always resolves: to the suite folder once a file is installed,
    // to the Windows folder before.
    FileLoad() { platform.env["WINDIR"] = "C:\\WINDOWS"; }

    // A fresh library over the fake platform, and its first load.
    Result load()
    {
        // The old library goes before the new one is built, so the two never hold blocks of the
        // shared allocator together.
        library.reset();
        library = std::make_unique<TestLibrary>(&platform, &allocator, &builtin.text);
        return again();
    }

    // The next load attempt of the same library.
    Result again()
    {
        // Both load() and the retries pass through here, so the check for open handles also covers
        // the attempts that fail.
        Result r = library->ensure_loaded();
        EXPECT_EQ(platform.open_handles(), 0u) << "a handle stayed open";
        return r;
    }

    // A G77 answer alone would not show that the built-in text was left out; the missing G09 does.
    void expect_from_file()
    {
        EXPECT_EQ(ask(*library, "G77", "1").label, "Fichier");
        EXPECT_EQ(ask(*library, "G09", "75").result, kTableNotFound);
    }

    // The built-in text and nothing of the file: the same blocks and records
    // as a load that never saw a file.
    void expect_from_builtin()
    {
        Answer paris = ask(*library, "G09", "75");
        EXPECT_EQ(paris.result, kOk);
        EXPECT_EQ(paris.label, "Paris (75)");
        EXPECT_EQ(ask(*library, "G77", "1").result, kTableNotFound);
        // NOM_TABLE, NOM_CHAMP, G09 and G999 make four. A run left over from the given-up file
        // would raise the count.
        EXPECT_EQ(library->store().directory_count(), 4u);
        EXPECT_EQ(allocator.live(), builtin_only_live());
    }

    // What a library that never saw a file holds after the same query, the
    // index of G09 included.
    std::size_t builtin_only_live()
    {
        FakePlatform none;
        CountingAllocator counting;
        TestLibrary alone(&none, &counting, &builtin.text);
        EXPECT_EQ(ask(alone, "G09", "75").result, kOk);
        return counting.live();
    }

    FakePlatform platform;
    CountingAllocator allocator;
    OwnedText builtin{builtin_dictionary()};
    // Declared last so that it is destroyed first, while the platform, allocator and text it
    // points to still exist.
    std::unique_ptr<TestLibrary> library;
};

// One way of preparing the platform and the status the load must then report. `what` becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct StatusCase {
    const char* what;
    std::function<void(FakePlatform&)> arrange;
    Result status;
    bool file_has_g77 = true;   // when the status is 0
};

// GoogleTest prints the parameter through this operator; without it a failing case would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.what; }

class LoadStatus : public FileLoad, public testing::WithParamInterface<StatusCase> {};

TEST_P(LoadStatus, IsReportedAndTheAnswersComeFromTheRightText)
{
    const StatusCase& c = GetParam();
    c.arrange(platform);
    // The load itself succeeds in every case. Trouble with the file shows only in the load status,
    // because the built-in text takes over.
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), c.status);
    // The status also travels with each answer, even when the table asked for is not found, as
    // with G09 after a load from the file.
    EXPECT_EQ(ask(*library, "G09", "75").status, c.status);
    if (c.status != kOk) {
        expect_from_builtin();
    } else if (c.file_has_g77) {
        expect_from_file();
    }
    // load() has already checked this; here it is repeated after the questions, which must not
    // leave a handle open either.
    EXPECT_EQ(platform.open_handles(), 0u);
}

// Offsets 0 to kCovered - 1 are covered by the digest; the Checksum line starts at kCovered.
const std::size_t kCovered = file_body().size();

// fail_open and fail_close number the calls from 1. read_error_handle numbers the handles in the
// order they are opened: 1 reads the records, 2 belongs to the digest check.
INSTANTIATE_TEST_SUITE_P(
    Statuses, LoadStatus,
    testing::Values(
        StatusCase{"sealed_file", [](FakePlatform& p) { p.install(file_dictionary()); }, kOk},
        StatusCase{"no_file", [](FakePlatform&) {}, kFileNotOpened},
        StatusCase{"check_cannot_open_the_file_again",
                   [](FakePlatform& p) {
                       // The first open succeeds and the records are read, but a file that cannot
                       // be checked is given up all the same.
                       p.install(file_dictionary());
                       p.fail_open = 2;
                   },
                   kFileNotOpened},
        StatusCase{"read_error_at_a_byte",
                   [](FakePlatform& p) {
                       p.install(file_dictionary());
                       p.read_error_handle = 1;
                       p.read_error_offset = 100;
                   },
                   kFileReadError},
        StatusCase{"read_error_at_the_first_byte",
                   [](FakePlatform& p) {
                       // The open has succeeded, so failing before a single byte arrives is a read
                       // error, neither a missing file nor an empty one.
                       p.install(file_dictionary());
                       p.read_error_handle = 1;
                       p.read_error_offset = 0;
                   },
                   kFileReadError},
        StatusCase{"read_error_at_the_first_byte_of_the_check",
                   [](FakePlatform& p) {
                       p.install(file_dictionary());
                       p.read_error_handle = 2;
                       p.read_error_offset = 0;
                   },
                   kFileReadError},
        StatusCase{"read_error_at_the_last_covered_byte_of_the_check",
                   [](FakePlatform& p) {
                       // Even at the last byte the digest needs, the failure is reported as a read
                       // error and not as a mismatch.
                       p.install(file_dictionary());
                       p.read_error_handle = 2;
                       p.read_error_offset = kCovered - 1;
                   },
                   kFileReadError},
        // The check's handle is closed while the reading handle is still
        // open, so it is the first close of the load.
        StatusCase{"check_close_fails",
                   [](FakePlatform& p) {
                       p.install(file_dictionary());
                       p.fail_close = 1;
                   },
                   kFileReadError},
        StatusCase{"reading_handle_close_fails_and_is_ignored",
                   [](FakePlatform& p) {
                       // By the second close the file has been read and checked, so nothing
                       // depends on its result any more.
                       p.install(file_dictionary());
                       p.fail_close = 2;
                   },
                   kOk},
        StatusCase{"read_error_then_its_close_fails",
                   [](FakePlatform& p) {
                       // The read error ends the attempt before the check opens its handle, so
                       // here the first close is the reading handle's. The read error stays the
                       // status.
                       p.install(file_dictionary());
                       p.read_error_handle = 1;
                       p.read_error_offset = 50;
                       p.fail_close = 1;
                   },
                   kFileReadError},
        StatusCase{"one_changed_byte",
                   [](FakePlatform& p) {
                       // Turns the final "r" of "Fichier" into "R". The length and line structure
                       // stay the same, so only the digest can tell.
                       std::string f = file_dictionary();
                       f[f.find("Fichier") + 6] = 'R';
                       p.install(f);
                   },
                   kDigestMismatch},
        StatusCase{"lower_case_digest",
                   [](FakePlatform& p) {
                       // The digits are right but in lower case: the comparison is case-sensitive.
                       p.install(file_body() + checksum_line("SHA-1 : " + lower(sha1_hex(file_body()))));
                   },
                   kDigestMismatch},
        StatusCase{"space_after_the_digest",
                   [](FakePlatform& p) {
                       p.install(file_body() + checksum_line("SHA-1 : " + sha1_hex(file_body()) + " "));
                   },
                   kDigestMismatch},
        StatusCase{"digest_one_digit_short",
                   [](FakePlatform& p) {
                       // Leaves out the first of the 40 digits; a partial match is not enough.
                       p.install(file_body() +
                                 checksum_line("SHA-1 : " + sha1_hex(file_body()).substr(1)));
                   },
                   kDigestMismatch},
        StatusCase{"checksum_line_on_top",
                   [](FakePlatform& p) {
                       // The digest is correct for the body, but the Checksum record must be the
                       // last line.
                       p.install(checksum_line("SHA-1 : " + sha1_hex(file_body())) + file_body());
                   },
                   kDigestMismatch},
        StatusCase{"no_checksum_record", [](FakePlatform& p) { p.install(file_body()); },
                   kDigestMismatch},
        StatusCase{"checksum_line_without_its_line_end",
                   [](FakePlatform& p) {
                       // Only the CR LF is cut off. The digest text is still complete, yet a
                       // Checksum line without its line end does not count.
                       std::string f = file_dictionary();
                       p.install(f.substr(0, f.size() - 2));
                   },
                   kDigestMismatch},
        StatusCase{"empty_file", [](FakePlatform& p) { p.install(""); }, kDigestMismatch},
        StatusCase{"other_first_eight_label_characters",
                   [](FakePlatform& p) {
                       // "SHA-1 : " is eight characters long. They are skipped without being
                       // compared, and the digest is read from the ninth.
                       p.install(file_body() + checksum_line("12345678" + sha1_hex(file_body())));
                   },
                   kOk},
        StatusCase{"lf_only_lines",
                   [](FakePlatform& p) {
                       // The digest is taken again after the CRs are gone, since it covers the
                       // bytes as they stand in the file.
                       std::string body = lf_only(file_body());
                       p.install(body + lf_only(checksum_line("SHA-1 : " + sha1_hex(body))));
                   },
                   kOk},
        StatusCase{"only_a_checksum_line_of_the_empty_input",
                   [](FakePlatform& p) { p.install(checksum_line("SHA-1 : " + sha1_hex(""))); },
                   kOk, false},
        StatusCase{"line_of_521_characters",
                   [](FakePlatform& p) { p.install(file_dictionary(line_of_length(kLineMax))); }, kOk},
        StatusCase{"line_of_522_characters",
                   [](FakePlatform& p) { p.install(file_dictionary(line_of_length(kLineMax + 1))); },
                   kLineTooLong}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.what); });

TEST_F(FileLoad, FileWithoutTablesIsStillTheDictionary)
{
    // A single Checksum line: accepted, and nothing of the built-in text is read.
    platform.install(checksum_line("SHA-1 : " + sha1_hex("")));
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), kOk);
    // The one entry is G999, from the Checksum line itself.
    EXPECT_EQ(library->store().directory_count(), 1u);
    EXPECT_EQ(ask(*library, "G09", "75").result, kTableNotFound);
}

TEST_F(FileLoad, OpensTheFileOnceToReadAndOnceToCheckThenNeverAgain)
{
    platform.install(file_dictionary());
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(platform.opens, 2u);
    EXPECT_EQ(platform.closes, 2u);
    EXPECT_EQ(platform.opened_paths[0], platform.suite_path());
    EXPECT_EQ(platform.opened_paths[1], platform.suite_path());

    // With the file gone, the answers can only come from the store, and another load attempt has
    // to return without opening anything.
    platform.files.clear();
    expect_from_file();
    EXPECT_EQ(again(), kOk);
    EXPECT_EQ(platform.opens, 2u);
}

TEST_F(FileLoad, NoFileMeansOneOpenAndNoCheck)
{
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), kFileNotOpened);
    EXPECT_EQ(platform.opened_paths, std::vector<std::string>{"C:\\WINDOWS\\DICO-FR.ZEV"});
    // An open that failed gives no handle, so there is nothing to close.
    EXPECT_EQ(platform.closes, 0u);
    EXPECT_EQ(platform.block_reads, 0u);
}

TEST_F(FileLoad, FileInTheWindowsFolderWhenTheSuiteFolderIsMissing)
{
    // Written straight into the file map: install() would also create the suite folder, and the
    // path would then resolve there.
    platform.files["C:\\WINDOWS\\DICO-FR.ZEV"] = file_dictionary();
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), kOk);
    expect_from_file();
}

// Bytes that a text-mode read would change or stop at: 0x1A, 0x00, a lone
// CR, 0xFF. The digest covers them as they are, and the lines after them
// are read.
TEST_F(FileLoad, EveryByteReachesTheReader)
{
    // The NUL label is built with its length, 10, because a plain literal would end at the NUL.
    // "avant\x1A" is a separate literal since the escape would otherwise swallow the "a" that
    // follows.
    std::string lines = line("G77", "1", "Fichier") +
                        line("G77", "SUB", "avant\x1A" "apr\xE8s") +
                        line("G77", "NUL", std::string("z\xE9ro\0reste", 10)) +
                        line("G77", "CR", "un\rdeux") +
                        line("G77", "FF", "\xFF\xFE\xE9") +
                        line("G77", "END", "dernier");
    platform.install(small_dictionary("G77", lines));
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), kOk);
    EXPECT_EQ(ask(*library, "G77", "SUB").label, "avant\x1A" "apr\xE8s");
    EXPECT_EQ(ask(*library, "G77", "NUL").label, "z\xE9ro");   // the NUL ends the label
    EXPECT_EQ(ask(*library, "G77", "CR").label, "undeux");     // the CR is dropped
    EXPECT_EQ(ask(*library, "G77", "FF").label, "\xFF\xFE\xE9");
    EXPECT_EQ(ask(*library, "G77", "END").label, "dernier");
}

// The store holds 999 runs; a file that needs a 1,000th falls back.
TEST_F(FileLoad, FileBeyondTheStoreLimitsFallsBack)
{
    // NOM_TABLE, NOM_CHAMP and G999 are three runs; the rest alternate.
    auto runs = [](std::size_t count) {
        std::string lines;
        // A run is a stretch of neighbouring records of one table, so switching between G77 and
        // G78 makes each line a run of its own. For 999 runs that takes 996 lines.
        for (std::size_t i = 0; i < count - 3; ++i)
            lines += line(i % 2 == 0 ? "G77" : "G78", std::to_string(i), i == 0 ? "Fichier" : "x");
        return small_dictionary("G77", lines);
    };
    platform.install(runs(999));
    ASSERT_EQ(load(), kOk);
    EXPECT_EQ(library->load_status(), kOk);
    EXPECT_EQ(library->store().directory_count(), 999u);
    EXPECT_EQ(ask(*library, "G77", "0").label, "Fichier");

    platform.install(runs(1000));
    ASSERT_EQ(load(), kOk);
    // The store's limit shares its status with a line that is too long.
    EXPECT_EQ(library->load_status(), kLineTooLong);
    expect_from_builtin();
}

// Running out of memory: 14, no handle, an empty store, and the next call
// tries the file first again and reports the status of its own load.
TEST_F(FileLoad, OutOfMemoryWhileReadingTheFile)
{
    platform.install(file_dictionary());
    for (std::size_t k : {1u, 2u, 5u}) {
        // fail_at counts from the allocator's first allocation, not from the start of this load,
        // hence the sum.
        allocator.fail_at = allocator.allocations + k;
        ASSERT_EQ(load(), kOutOfMemory) << k;
        EXPECT_EQ(allocator.live(), 0u);
        EXPECT_EQ(library->store().directory_count(), 0u);
        EXPECT_EQ(platform.opens, 1u) << "the check ran";

        allocator.fail_at = 0;
        platform.opens = 0;
        // Running out of memory does not mark the library as loaded, so the same object can try
        // again.
        EXPECT_EQ(again(), kOk);
        EXPECT_EQ(platform.opens, 2u);
        EXPECT_EQ(library->load_status(), kOk);
        expect_from_file();
        platform.opens = 0;
    }
}

TEST_F(FileLoad, OutOfMemoryInTheDigestCheck)
{
    platform.install(file_dictionary());
    ASSERT_EQ(load(), kOk);
    // Nothing is allocated after the check: its chunk buffer and SHA-1 state
    // are the last two allocations of a load from the file.
    const std::size_t total = allocator.allocations;
    // Allocation n stands at sizes[n - 1], so these are the last two. Either of them may be the
    // chunk buffer.
    ASSERT_TRUE(allocator.sizes[total - 2] == kDigestChunk ||
                allocator.sizes[total - 1] == kDigestChunk);

    for (std::size_t k : {total - 1, total}) {
        library.reset();
        allocator.fail_at = allocator.allocations + k;
        platform.opens = 0;
        ASSERT_EQ(load(), kOutOfMemory) << k;
        // The single open is the reading one: the check gets its memory before it opens the file.
        EXPECT_EQ(platform.opens, 1u) << "the check opened the file";
        EXPECT_EQ(allocator.live(), 0u);
        EXPECT_EQ(library->store().directory_count(), 0u);

        // The next call: the file is gone, so its own status is 2.
        platform.files.clear();
        allocator.fail_at = 0;
        EXPECT_EQ(again(), kOk);
        // One open from the failed attempt and one from this try; an open that fails is counted
        // too.
        EXPECT_EQ(platform.opens, 2u);
        EXPECT_EQ(library->load_status(), kFileNotOpened);
        expect_from_builtin();
        platform.install(file_dictionary());
    }
}

TEST_F(FileLoad, OutOfMemoryWhileReadingTheBuiltInTextAfterAFallback)
{
    const std::string too_long = file_dictionary(line_of_length(600));
    platform.install(too_long);
    ASSERT_EQ(load(), kOk);
    ASSERT_EQ(library->load_status(), kLineTooLong);
    const std::size_t total = allocator.allocations;

    // Lives outside the block so that its count can still be read once the library is gone.
    CountingAllocator alone;
    {
        FakePlatform none;
        TestLibrary builtin_only(&none, &alone, &builtin.text);
        ASSERT_EQ(builtin_only.ensure_loaded(), kOk);
    }
    // The fallback's allocations come last. If the whole load made 12 and the built-in text alone
    // 5, the fallback starts with number 8.
    const std::size_t first_builtin = total - alone.allocations + 1;

    for (std::size_t k : {first_builtin, total}) {
        library.reset();
        allocator.fail_at = allocator.allocations + k;
        platform.opens = 0;
        ASSERT_EQ(load(), kOutOfMemory) << k;
        // The long line ends the reading, so the file is never opened for a check.
        EXPECT_EQ(platform.opens, 1u);
        EXPECT_EQ(allocator.live(), 0u);
        EXPECT_EQ(library->store().directory_count(), 0u);

        // The next call reads the file again first; now it is a good one.
        platform.install(file_dictionary());
        allocator.fail_at = 0;
        EXPECT_EQ(again(), kOk);
        // One open from the failed attempt, then one to read and one to check.
        EXPECT_EQ(platform.opens, 3u);
        EXPECT_EQ(library->load_status(), kOk);
        expect_from_file();
        platform.install(too_long);
    }
}

TEST_F(FileLoad, OutOfMemoryWithoutAFileThenTheFileAppears)
{
    allocator.fail_at = 1;
    ASSERT_EQ(load(), kOutOfMemory);
    EXPECT_EQ(platform.opens, 1u);
    EXPECT_EQ(allocator.live(), 0u);

    platform.install(file_dictionary());
    allocator.fail_at = 0;
    EXPECT_EQ(again(), kOk);
    // The failed open of the first attempt counts, followed by the reading and the checking open.
    EXPECT_EQ(platform.opens, 3u);
    EXPECT_EQ(library->load_status(), kOk);
    expect_from_file();
}

}  // namespace
}  // namespace veltorix
