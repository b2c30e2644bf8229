// The POSIX platform: /var/lib as the common application-data folder, WINDIR
// from the environment, binary streams. A temporary folder stands in for
// WINDIR; the suite folder under /var/lib must be absent for the loads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dictionary/platform.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/stream_checks.h"

namespace veltorix {
namespace {

using namespace test;

// Counts the entries of /proc/self/fd, among them ".", ".." and the descriptor of the listing
// itself. These three are in each count, so the figure serves for comparing two counts, not as the
// true number. Without /proc both are 0 and the comparison passes.
std::size_t open_descriptors()
{
    std::size_t n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return 0;
    while (readdir(dir) != nullptr)
        ++n;
    closedir(dir);
    return n;
}

bool exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

class PosixPlatform : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* w = std::getenv("WINDIR"))
            saved_windir = w;
        char name[] = "/tmp/veltorix-windir-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/DICO-FR.ZEV";
        ASSERT_EQ(setenv("WINDIR", folder.c_str(), 1), 0);
    }

    // Runs even when SetUp or the test failed. Whatever is at path has to go first, as rmdir
    // removes just an empty folder; the calls for it may fail, since it may be gone already.
    void TearDown() override
    {
        std::remove(path.c_str());
        rmdir(path.c_str());
        rmdir(folder.c_str());
        if (saved_windir)
            setenv("WINDIR", saved_windir->c_str(), 1);
        else
            unsetenv("WINDIR");
    }

    // A load through the system platform; the descriptors open before and
    // after it must be the same.
    Result load_status()
    {
        std::size_t before = open_descriptors();
        // A fresh library for each call, so one test can load several times with different files
        // in place. The previous one is destroyed here, after the new one is built.
        library = std::make_unique<TestLibrary>(nullptr, &allocator, &builtin.text);
        EXPECT_EQ(library->ensure_loaded(), kOk);
        EXPECT_EQ(open_descriptors(), before) << "a descriptor stayed open";
        return library->load_status();
    }

    // When this folder exists the resolver picks it over WINDIR, and the load would not look at
    // the file the test wrote.
    static bool suite_folder_present() { return exists("/var/lib/korvelle/hlx/coffre"); }

    std::optional<std::string> saved_windir;
    std::string folder;
    std::string path;
    CountingAllocator allocator;
    OwnedText builtin{small_dictionary("G09", line("G09", "75", "Paris (75)"))};
    // Declared last, hence destroyed first: it is given pointers to allocator and builtin, which
    // must outlive it.
    std::unique_ptr<TestLibrary> library;
};

TEST_F(PosixPlatform, ReadsTheFileInTheWindowsFolderAndKeepsNothingOpen)
{
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists on this machine";
    const std::string file = read_file(VELTORIX_FIXTURES "/binary-bytes.ZEV");
    ASSERT_EQ(file.size(), 549u);
    write_file(path, file);

    EXPECT_EQ(load_status(), kOk);
    // Removed before the questions are asked, so the answers come from what the load kept in
    // memory.
    EXPECT_EQ(std::remove(path.c_str()), 0);
    // 0x1A, 0x00, a lone CR, 0xFF and an LF-only line, read as they are.
    EXPECT_EQ(ask(*library, "G77", "SUB").label, "avant\x1A" "apr\xE8s");
    // The labels for NUL and CR are expected without those bytes, while 0x1A and 0xFF stay in
    // theirs.
    EXPECT_EQ(ask(*library, "G77", "NUL").label, "z\xE9ro");
    EXPECT_EQ(ask(*library, "G77", "CR").label, "undeux");
    EXPECT_EQ(ask(*library, "G77", "FF").label, "\xFF\xFE\xE9");
    EXPECT_EQ(ask(*library, "G77", "LF").label, "fin LF");
    EXPECT_EQ(ask(*library, "G77", "END").label, "dernier");
    // The file replaces the built-in text as a whole, so a table found in the latter alone is
    // gone.
    EXPECT_EQ(ask(*library, "G09", "75").result, kTableNotFound);
}

TEST_F(PosixPlatform, FileThatFailsItsCheckIsClosedToo)
{
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists on this machine";
    std::string file = small_dictionary("G77", line("G77", "1", "Fichier"));
    // Changed after the text was sealed: same length, one other byte, so it is left to the digest
    // to notice.
    file[file.find("Fichier")] = 'f';
    write_file(path, file);
    EXPECT_EQ(load_status(), kDigestMismatch);
    EXPECT_EQ(ask(*library, "G09", "75").label, "Paris (75)");

    // Sealed with the long line in it, so the refusal is for the 600-character label. Both
    // failures go through load_status, which also checks that the file was closed.
    write_file(path, small_dictionary("G77", line("G77", "1", std::string(600, 'L'))));
    EXPECT_EQ(load_status(), kLineTooLong);
}

TEST_F(PosixPlatform, NoFileNoFolderOrNoWindirGive2)
{
    if (suite_folder_present())
        GTEST_SKIP() << "/var/lib/korvelle/hlx/coffre exists on this machine";
    EXPECT_EQ(load_status(), kFileNotOpened);

    // A folder of that name opens on POSIX but is no file.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(load_status(), kFileNotOpened);
    ASSERT_EQ(rmdir(path.c_str()), 0);

    write_file(path, small_dictionary("G77", line("G77", "1", "Fichier")));
    // The file is in place, so the unset WINDIR alone can give the status. TearDown puts the
    // variable back.
    ASSERT_EQ(unsetenv("WINDIR"), 0);
    EXPECT_EQ(load_status(), kFileNotOpened);
    EXPECT_EQ(ask(*library, "G09", "75").label, "Paris (75)");
}

// Only a regular file is opened. A FIFO at the path, with or without a
// writer that never writes, and a device are refused at once: a blocking
// open or read would hang the load, and every call after it, for ever.
TEST_F(PosixPlatform, OnlyARegularFileOpens)
{
    Platform& platform = system_platform();
    const std::string windows_path = folder + "\\DICO-FR.ZEV";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    alarm(20);   // a blocking open ends the test program
    EXPECT_EQ(platform.open_read(windows_path.c_str()), nullptr) << "a FIFO without a writer";
    // Opened for both reading and writing, a FIFO on Linux needs no partner, so this call returns
    // at once. While it is held, a plain open for reading would succeed and the read would wait
    // for data that never comes.
    int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(platform.open_read(windows_path.c_str()), nullptr) << "a FIFO with a writer";
    if (!suite_folder_present())
        EXPECT_EQ(load_status(), kFileNotOpened);
    close(writer);
    // Cancels the pending alarm, or it would end a later test.
    alarm(0);
    ASSERT_EQ(std::remove(path.c_str()), 0);

    // A link is judged by its target: this one leads to a device and is refused, the one below
    // leads to a regular file and opens.
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    EXPECT_EQ(platform.open_read(windows_path.c_str()), nullptr) << "a device";
    ASSERT_EQ(std::remove(path.c_str()), 0);

    const std::string target = folder + "/target";
    ASSERT_TRUE(write_file(target, "x"));
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    PlatformFile* file = platform.open_read(windows_path.c_str());
    ASSERT_NE(file, nullptr) << "a link to a regular file";
    test::expect_bytes_then_end(platform, file, "x");
    // TearDown does not know this second file, and the folder cannot be removed while it holds it.
    std::remove(target.c_str());
}

TEST_F(PosixPlatform, FolderTestsReadBackslashesAsSlashes)
{
    Platform& platform = system_platform();
    write_file(path, "x");
    EXPECT_TRUE(platform.folder_exists((folder + "\\*").c_str()));
    EXPECT_TRUE(platform.folder_exists("/tmp\\*"));
    EXPECT_FALSE(platform.folder_exists((path + "\\*").c_str())) << "a file is no folder";
    EXPECT_FALSE(platform.folder_exists((folder + "\\none\\*").c_str()));

    char shell[Platform::kShellFolderSize];
    ASSERT_TRUE(platform.common_appdata_folder(shell));
    EXPECT_STREQ(shell, "/var/lib");
    EXPECT_TRUE(platform.is_absolute(shell));
    EXPECT_TRUE(platform.is_absolute("\\tmp")) << "read as /tmp";
    EXPECT_FALSE(platform.is_absolute("C:\\WINDOWS")) << "a folder named C: in the current one";
    EXPECT_EQ(platform.os_major_version(), 6u);
    EXPECT_STREQ(platform.environment("WINDIR"), folder.c_str());
}

TEST(PosixPath, OpenedPathReadsBackslashesAsSlashesUpToTheLongestPath)
{
    // One more than kPathMax, for the closing NUL: a path of exactly kPathMax characters fits, and
    // one more is refused rather than cut.
    char out[Platform::kPathMax + 1];
    ASSERT_TRUE(system_path("/var/lib\\korvelle\\hlx\\coffre\\DICO-FR.ZEV", out));
    EXPECT_STREQ(out, "/var/lib/korvelle/hlx/coffre/DICO-FR.ZEV");
    const std::string longest(Platform::kPathMax, 'a');
    ASSERT_TRUE(system_path(longest.c_str(), out));
    EXPECT_EQ(out, longest);
    EXPECT_FALSE(system_path((longest + "a").c_str(), out));
}

TEST_F(PosixPlatform, StreamsReadEveryByteThenTheEnd)
{
    Platform& platform = system_platform();
    // The length is passed because the second byte is NUL. These are bytes that a text-mode or
    // signed-char reader gets wrong: 0xFF taken for the end, 0x1A for an end mark, CR LF folded
    // into one.
    const std::string bytes("\xFF\x00\x1A\r\n\xE9", 6);
    write_file(path, bytes);
    std::string windows_path = folder + "\\DICO-FR.ZEV";
    EXPECT_EQ(platform.open_read((folder + "\\none").c_str()), nullptr);

    PlatformFile* file = platform.open_read(windows_path.c_str());
    ASSERT_NE(file, nullptr);
    test::expect_bytes_then_end(platform, file, bytes);

    file = platform.open_read(windows_path.c_str());
    ASSERT_NE(file, nullptr);
    test::expect_blocks_then_end(platform, file, bytes);
}

TEST_F(PosixPlatform, AFailingReadIsAnErrorNotTheEnd)
{
    // Linux's /proc/self/mem is a regular file whose reads at offset 0 fail
    // (nothing is mapped there): a read error, told apart from the end.
    Platform& platform = system_platform();
    PlatformFile* file = platform.open_read("/proc/self/mem");
    if (file == nullptr)
        GTEST_SKIP() << "no /proc/self/mem to read";
    unsigned char buffer[16];
    bool error = false;
    EXPECT_EQ(platform.read_block(file, buffer, sizeof buffer, error), 0u);
    EXPECT_TRUE(error);
    EXPECT_TRUE(platform.close(file));
}

}  // namespace
}  // namespace veltorix
