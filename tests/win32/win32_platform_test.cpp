// The Win32 platform, on the system it runs on: the shell's folder query,
// the OS version, folder tests, the C runtime's environment and its binary
// streams, and a load through it that leaves the file free.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "dictionary/platform.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/stream_checks.h"

namespace veltorix {
namespace {

using namespace test;

// A folder of its own under the user's temporary folder, removed with what
// it holds at the end.
class Win32Platform : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        folder = std::string(temp) + "veltorix-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        path = folder + "\\DICO-FR.ZEV";
    }
    void TearDown() override
    {
        DeleteFileA(path.c_str());
        RemoveDirectoryA(folder.c_str());
    }

    Platform& platform = system_platform();
    std::string folder;
    std::string path;
};

TEST_F(Win32Platform, ShellFolderVersionAndEnvironment)
{
    char shell[Platform::kShellFolderSize];
    ASSERT_TRUE(platform.common_appdata_folder(shell)) << "the shell's folder query failed";
    const std::string appdata = shell;
    ASSERT_GE(appdata.size(), 3u);
    EXPECT_EQ(appdata.substr(1, 2), ":\\") << appdata << " is no full path";
    EXPECT_TRUE(platform.folder_exists((appdata + "\\*").c_str())) << appdata;

    DWORD version = GetVersion();
    EXPECT_EQ(platform.os_major_version(), static_cast<unsigned>(version & 0xFF));
    EXPECT_GE(platform.os_major_version(), 5u);

    // The C runtime's environment, changes made through it included.
    const char* windir = platform.environment("WINDIR");
    ASSERT_NE(windir, nullptr) << "WINDIR is not set";
    EXPECT_TRUE(platform.folder_exists((std::string(windir) + "\\*").c_str())) << windir;
    // Windows paths: the shell's answer and WINDIR are absolute, a folder
    // relative to the current folder or drive is not.
    EXPECT_TRUE(platform.is_absolute(shell)) << shell;
    EXPECT_TRUE(platform.is_absolute(windir)) << windir;
    EXPECT_FALSE(platform.is_absolute("\\WINDOWS"));
    EXPECT_FALSE(platform.is_absolute("/WINDOWS"));
    ASSERT_EQ(_putenv("VELTORIX_PLATFORM_PROBE=on"), 0);
    EXPECT_STREQ(platform.environment("VELTORIX_PLATFORM_PROBE"), "on");
    ASSERT_EQ(_putenv("VELTORIX_PLATFORM_PROBE="), 0);
    EXPECT_EQ(platform.environment("VELTORIX_PLATFORM_PROBE"), nullptr);
}

TEST_F(Win32Platform, FolderTestsFindFoldersOnly)
{
    write_file(path, "x");
    EXPECT_TRUE(platform.folder_exists((folder + "\\*").c_str()));
    EXPECT_FALSE(platform.folder_exists((folder + "\\none\\*").c_str()));
    EXPECT_FALSE(platform.folder_exists((path + "\\*").c_str())) << "a file is no folder";
    // The pattern formed from a fixed folder holds two backslashes in a row.
    EXPECT_TRUE(platform.folder_exists((folder + "\\\\*").c_str()));
    // Nothing stays open: the folder can go at once.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str())) << "error " << GetLastError();
}

TEST_F(Win32Platform, StreamsAreBinaryAndDenyNothing)
{
    const std::string bytes("\xFF\x00\x1A\r\n\r\xE9", 7);
    write_file(path, bytes);
    EXPECT_EQ(platform.open_read((folder + "\\none").c_str()), nullptr);

    PlatformFile* file = platform.open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    // Another handle may read and write the file meanwhile.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << "the open denies access (error " << GetLastError()
                                           << ")";
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    // While it is open the file cannot be deleted: what the file tests rely
    // on to see a handle left open.
    EXPECT_FALSE(DeleteFileA(path.c_str()));

    test::expect_bytes_then_end(platform, file, bytes);

    file = platform.open_read(path.c_str());
    ASSERT_NE(file, nullptr);
    test::expect_blocks_then_end(platform, file, bytes);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// A load through the Win32 platform, from a file in the folder that WINDIR
// names (set through the C runtime, as the DLL reads it), with the built-in
// text of the test. Afterwards the file can be deleted at once: no handle
// stayed open, for the file that was accepted as for one that was not.
struct LoadCase {
    const char* name;
    std::string (*file)();
    Result status;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class Win32PlatformLoad : public Win32Platform, public testing::WithParamInterface<LoadCase> {};

TEST_P(Win32PlatformLoad, LeavesTheFileFree)
{
    char shell[Platform::kShellFolderSize];
    if (platform.common_appdata_folder(shell) &&
        platform.folder_exists((std::string(shell) + "\\korvelle\\hlx\\coffre\\*").c_str()))
        GTEST_SKIP() << "the suite folder exists: WINDIR is not read";
    const char* saved = std::getenv("WINDIR");
    const std::string saved_windir = saved ? saved : "";
    ASSERT_EQ(_putenv(("WINDIR=" + folder).c_str()), 0);

    write_file(path, GetParam().file());
    CountingAllocator allocator;
    OwnedText builtin{small_dictionary("G09", line("G09", "75", "Paris (75)"))};
    {
        TestLibrary library(nullptr, &allocator, &builtin.text);
        EXPECT_EQ(library.ensure_loaded(), kOk);
        EXPECT_EQ(library.load_status(), GetParam().status);
        EXPECT_TRUE(DeleteFileA(path.c_str()))
            << "a handle stayed open (error " << GetLastError() << ")";
        if (GetParam().status == kOk)
            EXPECT_EQ(ask(library, "G77", "SUB").label, "avant\x1A" "apr\xE8s");
        else
            EXPECT_EQ(ask(library, "G09", "75").label, "Paris (75)");
    }
    ASSERT_EQ(_putenv(("WINDIR=" + saved_windir).c_str()), 0);
}

// 0x1A, 0x00, lone carriage returns and 0xFF among the bytes: a stream that
// translated anything would not match the file's digest.
std::string sealed_binary_file() { return read_file(VELTORIX_FIXTURES "/binary-bytes.ZEV"); }

std::string altered_file()
{
    std::string file = small_dictionary("G77", line("G77", "1", "Fichier"));
    file[file.find("Fichier")] = 'f';
    return file;
}

std::string file_with_a_long_line()
{
    return small_dictionary("G77", line("G77", "1", std::string(600, 'L')));
}

INSTANTIATE_TEST_SUITE_P(Files, Win32PlatformLoad,
                         testing::Values(LoadCase{"Accepted", sealed_binary_file, kOk},
                                         LoadCase{"DigestMismatch", altered_file, kDigestMismatch},
                                         LoadCase{"LineTooLong", file_with_a_long_line,
                                                  kLineTooLong}),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

// A path that names no file on disk is refused at once: a pipe that another
// program put there would block the open or the reads for ever. Under Wine,
// VELTORIX_TEST_FIFO names a FIFO of the machine's own (a ctest fixture
// makes one); without it there is no such pipe to try.
TEST(Win32NotAFile, PipeIsRefusedAtOnce)
{
    const char* fifo = std::getenv("VELTORIX_TEST_FIFO");
    if (fifo == nullptr)
        GTEST_SKIP() << "VELTORIX_TEST_FIFO names no FIFO";
    Platform& platform = system_platform();
    DWORD start = GetTickCount();
    PlatformFile* file = platform.open_read(fifo);
    EXPECT_EQ(file, nullptr) << fifo;
    if (file != nullptr)
        platform.close(file);
    EXPECT_LT(GetTickCount() - start, 10000u);
    // The console is a device too.
    EXPECT_EQ(platform.open_read("CONIN$"), nullptr);
    EXPECT_EQ(platform.open_read("NUL"), nullptr);
}

}  // namespace
}  // namespace veltorix
