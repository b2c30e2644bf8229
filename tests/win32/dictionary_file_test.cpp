// VELTORIX.dll and the dictionary file where Windows keeps it: the suite
// folder korvelle\hlx\coffre of the common application-data folder that the
// shell reports, else the folder that WINDIR names.
//
// Each test case runs in a process of its own (one load per process) and
// alone (RUN_SERIAL: every other process of the prefix would see the file),
// and removes the suite folder and %WINDIR%\DICO-FR.ZEV before and after
// itself. Right after each load the file is deleted: that succeeds only
// when the library left no handle open on it.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "support/files.h"
#include "veltorix.h"

namespace {

using veltorix::test::read_file;
using veltorix::test::write_file;

const char kFileName[] = "\\DICO-FR.ZEV";

// A sealed dictionary of one table, G77, whose labels hold 0x1A, 0x00, a
// lone CR and 0xFF: accepted only when every byte is read as it is.
std::string sealed_file()
{
    return read_file(VELTORIX_FIXTURES "/binary-bytes.ZEV");
}

struct Label {
    unsigned short result = 0xBEEF;
    unsigned short status = 0xBEEF;
    std::string label;
};

Label lookup(const std::string& table_name, const std::string& code_name)
{
    char table[VELTORIX_STRING_MAX], code[VELTORIX_STRING_MAX], q1[1] = "", q2[1] = "";
    char label[VELTORIX_STRING_MAX] = "";
    table_name.copy(table, sizeof table - 1);
    table[table_name.size()] = '\0';
    code_name.copy(code, sizeof code - 1);
    code[code_name.size()] = '\0';
    unsigned short length = 0;
    Label l;
    l.result = ZEVTAB_LectureLibelle(&l.status, table, code, q1, q2, &length, label);
    l.label = label;
    return l;
}

std::string version_label()
{
    unsigned short status = 0, tables = 0;
    char version[VELTORIX_STRING_MAX] = "", checksum[VELTORIX_STRING_MAX] = "";
    ZEVTAB_VersionTables(&status, version, checksum, &tables);
    return version;
}

class DictionaryFile : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH] = "";
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder), S_OK);
        appdata = folder;
        const char* w = std::getenv("WINDIR");
        ASSERT_NE(w, nullptr) << "WINDIR is not set";
        windir = w;
        ASSERT_TRUE(sealed_file().size() > 0) << "cannot read " VELTORIX_FIXTURES "/binary-bytes.ZEV";
        clean();
    }
    void TearDown() override { clean(); }

    std::string suite_folder() const { return appdata + "\\korvelle\\hlx\\coffre"; }
    std::string suite_file() const { return suite_folder() + kFileName; }
    std::string windir_file() const { return windir + kFileName; }

    void make_suite_folder() const
    {
        for (const char* part : {"\\korvelle", "\\korvelle\\hlx", "\\korvelle\\hlx\\coffre"})
            CreateDirectoryA((appdata + part).c_str(), nullptr);
    }

    void clean() const
    {
        DeleteFileA(suite_file().c_str());
        DeleteFileA((appdata + "\\korvelle" + kFileName).c_str());
        for (const char* part : {"\\korvelle\\hlx\\coffre", "\\korvelle\\hlx", "\\korvelle"})
            RemoveDirectoryA((appdata + part).c_str());
        DeleteFileA(windir_file().c_str());
        ASSERT_EQ(GetFileAttributesA((appdata + "\\korvelle").c_str()), INVALID_FILE_ATTRIBUTES)
            << appdata << "\\korvelle cannot be removed";
        ASSERT_EQ(GetFileAttributesA(windir_file().c_str()), INVALID_FILE_ATTRIBUTES);
    }

    // Deleting the file succeeds only when no handle is open on it.
    static void expect_deletable(const std::string& path)
    {
        EXPECT_TRUE(DeleteFileA(path.c_str()))
            << path << " cannot be deleted after the load (error " << GetLastError() << ")";
    }

    std::string appdata;
    std::string windir;
};

TEST_F(DictionaryFile, SuiteFolderComesBeforeWindir)
{
    make_suite_folder();
    ASSERT_TRUE(write_file(suite_file(), sealed_file()));
    ASSERT_TRUE(write_file(windir_file(), "G09\t75\t\t\t4\tFaux\r\n"));   // would give 18

    Label sub = lookup("G77", "SUB");
    expect_deletable(suite_file());
    EXPECT_EQ(sub.result, ZEVTAB_OK);
    EXPECT_EQ(sub.status, ZEVTAB_OK) << "the suite folder's file was not accepted";
    EXPECT_EQ(sub.label, "avant\x1A" "apr\xE8s");
    EXPECT_EQ(lookup("G77", "FF").label, "\xFF\xFE\xE9");
    EXPECT_EQ(version_label(), "Version : octets");
    Label paris = lookup("G09", "75");
    EXPECT_EQ(paris.result, ZEVTAB_TABLE_NOT_FOUND) << "the answers come from the file only";
    EXPECT_EQ(paris.status, ZEVTAB_OK);
}

TEST_F(DictionaryFile, WindirFileWhenTheSuiteFolderIsMissing)
{
    ASSERT_TRUE(write_file(windir_file(), sealed_file()));

    Label sub = lookup("G77", "SUB");
    expect_deletable(windir_file());
    EXPECT_EQ(sub.status, ZEVTAB_OK) << "%WINDIR%\\DICO-FR.ZEV was not accepted";
    EXPECT_EQ(sub.label, "avant\x1A" "apr\xE8s");
    EXPECT_EQ(lookup("G09", "75").result, ZEVTAB_TABLE_NOT_FOUND);
}

TEST_F(DictionaryFile, WindirAsTheProcessSetsIt)
{
    // The library reads the C runtime's environment, so a value set with
    // _putenv before the first query decides.
    const std::string other = appdata + "\\korvelle";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(write_file(other + kFileName, sealed_file()));
    ASSERT_TRUE(write_file(windir_file(), "G09\t75\t\t\t4\tFaux\r\n"));
    ASSERT_EQ(_putenv(("WINDIR=" + other).c_str()), 0);

    Label sub = lookup("G77", "SUB");
    expect_deletable(other + kFileName);
    ASSERT_EQ(_putenv(("WINDIR=" + windir).c_str()), 0);
    EXPECT_EQ(sub.status, ZEVTAB_OK);
    EXPECT_EQ(sub.label, "avant\x1A" "apr\xE8s");
}

TEST_F(DictionaryFile, SuiteFolderWithoutTheFileGives2)
{
    // The suite folder decides: %WINDIR% is then not looked at.
    make_suite_folder();
    ASSERT_TRUE(write_file(windir_file(), sealed_file()));

    Label paris = lookup("G09", "75");
    expect_deletable(windir_file());
    EXPECT_EQ(paris.result, ZEVTAB_OK);
    EXPECT_EQ(paris.status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(paris.label, "Paris (75)");
    EXPECT_EQ(lookup("G77", "SUB").result, ZEVTAB_TABLE_NOT_FOUND);
}

TEST_F(DictionaryFile, NoFileGives2AndTheBuiltInAnswers)
{
    Label paris = lookup("G09", "75");
    EXPECT_EQ(paris.result, ZEVTAB_OK);
    EXPECT_EQ(paris.status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(paris.label, "Paris (75)");
    EXPECT_EQ(version_label(), "Version : 01.07 - 06/11/2001");
}

// A file that is found but refused: the load falls back to the built-in
// text with the reason as status, and leaves the file free as well.
struct Refused {
    const char* name;
    std::string (*file)();
    unsigned short status;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class RefusedFile : public DictionaryFile, public testing::WithParamInterface<Refused> {};

std::string altered_file()
{
    std::string file = sealed_file();
    file[file.find("dernier")] = 'D';
    return file;
}

std::string file_with_a_long_line()
{
    return "G77\tLONG\t\t\t600\t" + std::string(600, 'L') + "\r\n" + sealed_file();
}

TEST_P(RefusedFile, FallsBackAndLeavesTheFileFree)
{
    make_suite_folder();
    ASSERT_TRUE(write_file(suite_file(), GetParam().file()));

    Label paris = lookup("G09", "75");
    expect_deletable(suite_file());
    EXPECT_EQ(paris.result, ZEVTAB_OK);
    EXPECT_EQ(paris.status, GetParam().status);
    EXPECT_EQ(paris.label, "Paris (75)");
    EXPECT_EQ(lookup("G77", "SUB").result, ZEVTAB_TABLE_NOT_FOUND)
        << "nothing of the refused file stays";
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile,
                         testing::Values(Refused{"DigestMismatch", altered_file,
                                                 ZEVTAB_DIGEST_MISMATCH},
                                         Refused{"LineTooLong", file_with_a_long_line,
                                                 ZEVTAB_LINE_TOO_LONG}),
                         [](const testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

// A WINDIR that is not an absolute path names a file under the current
// folder (or the current drive's root, or drive C's current folder): such a
// WINDIR gives no path and status 2, though a sound file waits where it
// leads. The same folder given as an absolute path is used.
class RelativeWindir : public DictionaryFile, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DictionaryFile::SetUp();
        char cwd[MAX_PATH] = "";
        ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
        saved_cwd = cwd;
        here = appdata + "\\korvelle";
        ASSERT_TRUE(CreateDirectoryA(here.c_str(), nullptr));
        for (const std::string& folder : {here + "\\relwin", std::string("C:\\relwin")}) {
            CreateDirectoryA(folder.c_str(), nullptr);
            ASSERT_TRUE(write_file(folder + kFileName, sealed_file())) << folder;
        }
        ASSERT_TRUE(SetCurrentDirectoryA(here.c_str()));
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(saved_cwd.c_str());
        for (const std::string& folder : {here + "\\relwin", std::string("C:\\relwin")}) {
            DeleteFileA((folder + kFileName).c_str());
            RemoveDirectoryA(folder.c_str());
        }
        DictionaryFile::TearDown();
    }

    std::string saved_cwd;
    std::string here;   // the current folder during the load
};

TEST_P(RelativeWindir, GivesNoPath)
{
    const bool absolute = GetParam()[0] == '\0';
    const std::string value = absolute ? here + "\\relwin" : GetParam();
    ASSERT_EQ(_putenv(("WINDIR=" + value).c_str()), 0);
    Label sub = lookup("G77", "SUB");
    ASSERT_EQ(_putenv(("WINDIR=" + windir).c_str()), 0);
    EXPECT_EQ(sub.status, absolute ? ZEVTAB_OK : ZEVTAB_FILE_NOT_OPENED) << value;
    EXPECT_EQ(sub.result, absolute ? ZEVTAB_OK : ZEVTAB_TABLE_NOT_FOUND) << value;
    expect_deletable(here + "\\relwin" + kFileName);
    expect_deletable(std::string("C:\\relwin") + kFileName);
}

// "": the folder's absolute path.
INSTANTIATE_TEST_SUITE_P(Folders, RelativeWindir,
                         testing::Values("relwin", "\\relwin", "C:relwin", ".\\relwin", ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
