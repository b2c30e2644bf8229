// Where the dictionary file is looked for, and what happens when a folder does
// not fit the path buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/absolute_path.h"
#include "dictionary/path_resolution.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

using test::FakePlatform;
using Strings = std::vector<std::string>;

// Both fixed folders end in a backslash, unlike kShell. Paths are compared exactly as formed, so
// the expected ones hold a double backslash, as in C:\Users\Public\AppData\\DICO-FR.ZEV.
constexpr char kXp[] = R"(C:\Documents and Settings\All Users\Application Data\)";
constexpr char kVista[] = R"(C:\Users\Public\AppData\)";
constexpr char kShell[] = R"(D:\Shared\AppData)";
constexpr char kWindows[] = R"(C:\WINDOWS)";

// One row of the resolution table on one OS version.
struct Row {
    const char* what;
    unsigned os_major;
    bool shell_answers;
    Strings folders;     // folders that exist
    std::string path;    // the path resolved
    Strings searched;    // the patterns searched, in order
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.what << " (OS " << row.os_major << ")";
}

// Five situations, each on both sides of the version limit: major 5 takes kXp as the fixed folder,
// 6 takes kVista. The two rows where the shell answers expect the same result on either version.
std::vector<Row> rows()
{
    std::vector<Row> all;
    for (unsigned os : {5u, 6u}) {
        const std::string fixed = os == 5 ? kXp : kVista;
        all.push_back({"shell answers, suite folder under it", os, true,
                       {std::string(kShell) + R"(\korvelle\hlx\coffre)"},
                       R"(D:\Shared\AppData\korvelle\hlx\coffre\DICO-FR.ZEV)",
                       {R"(D:\Shared\AppData\korvelle\hlx\coffre\*)"}});
        // The shell's folder itself is not searched, just the suite folder under it. When that is
        // absent the path falls back to WINDIR.
        all.push_back({"shell answers, no suite folder under it", os, true,
                       {},
                       R"(C:\WINDOWS\DICO-FR.ZEV)",
                       {R"(D:\Shared\AppData\korvelle\hlx\coffre\*)"}});
        // An absent fixed folder ends the search after one pattern, and the path is formed in that
        // folder all the same. WINDIR is not used, although the test sets it.
        all.push_back({"no shell, fixed folder absent", os, false,
                       {},
                       fixed + R"(\DICO-FR.ZEV)",
                       {fixed + R"(\*)"}});
        all.push_back({"no shell, fixed folder with the suite folder", os, false,
                       {fixed, fixed + R"(\korvelle\hlx\coffre)"},
                       fixed + R"(\korvelle\hlx\coffre\DICO-FR.ZEV)",
                       {fixed + R"(\*)", fixed + R"(\korvelle\hlx\coffre\*)"}});
        // Here the fixed folder exists, so the suite folder is searched too, and its absence leads
        // to WINDIR.
        all.push_back({"no shell, fixed folder without the suite folder", os, false,
                       {fixed},
                       R"(C:\WINDOWS\DICO-FR.ZEV)",
                       {fixed + R"(\*)", fixed + R"(\korvelle\hlx\coffre\*)"}});
    }
    return all;
}

class PathTable : public testing::TestWithParam<Row> {};

TEST_P(PathTable, ResolvesThePathAsFormed)
{
    const Row& row = GetParam();
    FakePlatform platform;
    platform.os_major = row.os_major;
    platform.shell_answers = row.shell_answers;
    platform.shell_folder = kShell;
    platform.env["WINDIR"] = kWindows;
    platform.folders.insert(row.folders.begin(), row.folders.end());

    char path[kPathSize];
    ASSERT_EQ(resolve_dictionary_path(platform, path), PathProblem::kNone);
    EXPECT_EQ(std::string(path), row.path);
    EXPECT_EQ(platform.searched_patterns, row.searched);
    // No handle may stay open once the resolver returns, whichever way the row ends.
    EXPECT_EQ(platform.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FiveRows, PathTable, testing::ValuesIn(rows()));

TEST(PathResolution, FixedFolderFollowsTheMajorVersion)
{
    // 5 is the last major version with the kXp folder and 6 the first with kVista; values far from
    // the limit, such as 3 and 255, must fall on the same sides. No folder exists in the fake, so
    // the path stays in the fixed folder.
    for (unsigned os : {3u, 4u, 5u, 6u, 7u, 10u, 255u}) {
        FakePlatform platform;
        platform.shell_answers = false;
        platform.os_major = os;
        char path[kPathSize];
        ASSERT_EQ(resolve_dictionary_path(platform, path), PathProblem::kNone) << os;
        EXPECT_EQ(std::string(path), std::string(os <= 5 ? kXp : kVista) + R"(\DICO-FR.ZEV)")
            << os;
    }
}

TEST(PathResolution, ResolvesAnewEachTime)
{
    FakePlatform platform;
    platform.env["WINDIR"] = kWindows;
    char path[kPathSize];
    ASSERT_EQ(resolve_dictionary_path(platform, path), PathProblem::kNone);
    EXPECT_EQ(std::string(path), R"(C:\WINDOWS\DICO-FR.ZEV)");
    // The suite folder appears between two calls on the same platform. The second call must find
    // it, so an answer kept from the first would fail here.
    platform.folders.insert(platform.shell_folder + R"(\korvelle\hlx\coffre)");
    ASSERT_EQ(resolve_dictionary_path(platform, path), PathProblem::kNone);
    EXPECT_EQ(std::string(path), platform.suite_path());
}

// Folder lengths at the edge of the buffers. The shell's answer must leave
// room for the suite pattern (22 more characters in 259), the suite folder's
// path for "\korvelle\hlx\coffre\DICO-FR.ZEV" (32 more in 255), and WINDIR for
// "\DICO-FR.ZEV" (12 more in 255).
struct Limit {
    const char* what;
    bool shell_answers;
    std::size_t shell_length;     // 0: the default shell folder
    bool suite;                   // the suite folder exists under the app-data folder
    bool windir_set;
    std::size_t windir_length;    // 0: "C:\WINDOWS"
    // Also false where WINDIR is needed but unset: nothing is too long there, but no folder is
    // left to form a path from.
    bool fits;
};

std::ostream& operator<<(std::ostream& out, const Limit& limit) { return out << limit.what; }

// The length counts the three characters of "C:\", so 237 gives them and 234 fill characters. It
// must be at least 3, since length - 3 is unsigned and would wrap round to a huge count.
std::string folder_of(std::size_t length, char fill)
{
    return "C:\\" + std::string(length - 3, fill);
}

class PathLimits : public testing::TestWithParam<Limit> {
protected:
    // Sets up the fake from the row and forms the expected path in full, even when it is too long
    // or cannot be reached. Where WINDIR is unset and no suite folder exists it is still
    // C:\WINDOWS\DICO-FR.ZEV, so the load test can put a file there and show that it is not
    // opened.
    void SetUp() override
    {
        const Limit& limit = GetParam();
        platform.shell_answers = limit.shell_answers;
        if (limit.shell_length != 0)
            platform.shell_folder = folder_of(limit.shell_length, 's');
        // os_major keeps the fake's default here, and kVista is the right folder just because that
        // default is above 5.
        const std::string appdata = limit.shell_answers ? platform.shell_folder : kVista;
        // Without this folder the path would be formed in it at once and WINDIR would not be
        // consulted, so the WINDIR lengths would test nothing.
        if (!limit.shell_answers)
            platform.folders.insert(kVista);
        if (limit.suite)
            platform.folders.insert(appdata + R"(\korvelle\hlx\coffre)");
        const std::string windir =
            limit.windir_length != 0 ? folder_of(limit.windir_length, 'w') : kWindows;
        if (limit.windir_set)
            platform.env["WINDIR"] = windir;
        expected = (limit.suite ? appdata + R"(\korvelle\hlx\coffre)" : windir) + R"(\DICO-FR.ZEV)";
    }

    FakePlatform platform;
    std::string expected;
};

TEST_P(PathLimits, LongestThatFitsWorksOneMoreGivesNoPath)
{
    const Limit& limit = GetParam();
    char path[kPathSize];
    // Reduced to yes or no because the rows fail for different reasons, a length or an unset
    // WINDIR.
    bool resolved = resolve_dictionary_path(platform, path) == PathProblem::kNone;
    ASSERT_EQ(resolved, limit.fits);
    if (limit.fits) {
        EXPECT_EQ(std::string(path), expected);
        EXPECT_LE(expected.size(), kPathSize - 1);
    }
}

// Through a whole load: a path that fits opens the file there (status 0);
// no path means no open at all and load status 2, even though a file waits at
// the path cut to 255 characters.
TEST_P(PathLimits, LoadOpensOnlyAPathThatFits)
{
    const Limit& limit = GetParam();
    test::CountingAllocator allocator;
    // The built-in text holds G09 and the file G77, so the label that answers tells which of the
    // two was loaded.
    test::OwnedText builtin(test::small_dictionary("G09", test::line("G09", "75", "Paris (75)")));
    // With a WINDIR of 244 characters the full path has 256, and the file waits at its first 255,
    // ending in "\DICO-FR.ZE". A path that fits is left whole by substr.
    platform.files[expected.substr(0, kPathSize - 1)] =
        test::small_dictionary("G77", test::line("G77", "1", "Fichier"));

    test::TestLibrary library(&platform, &allocator, &builtin.text);
    ASSERT_EQ(library.ensure_loaded(), kOk);
    EXPECT_EQ(platform.open_handles(), 0u);
    if (limit.fits) {
        EXPECT_EQ(library.load_status(), kOk);
        // One load opens the file twice, both times by the same path.
        EXPECT_EQ(platform.opened_paths, (Strings{expected, expected}));
        EXPECT_EQ(test::ask(library, "G77", "1").label, "Fichier");
    } else {
        EXPECT_EQ(library.load_status(), kFileNotOpened);
        EXPECT_TRUE(platform.opened_paths.empty());
        EXPECT_EQ(test::ask(library, "G09", "75").label, "Paris (75)");
    }
}

// Neighbouring rows straddle a limit. An answer of 224 passes the pattern limit, 224 + 22 = 246,
// and fails on the path, 224 + 32 = 256. An answer of 238 gives no path although WINDIR is set and
// short: a pattern that cannot be formed does not lead on to WINDIR. The last row shows that
// WINDIR is not needed once the suite folder is found.
INSTANTIATE_TEST_SUITE_P(
    Buffers, PathLimits,
    testing::Values(
        Limit{"shell answer 237, suite pattern 259", true, 237, false, true, 0, true},
        Limit{"shell answer 238, suite pattern 260", true, 238, false, true, 0, false},
        Limit{"shell answer 259, the longest the shell gives", true, 259, false, true, 0, false},
        Limit{"shell answer 223 with suite, path 255", true, 223, true, true, 0, true},
        Limit{"shell answer 224 with suite, path 256", true, 224, true, true, 0, false},
        Limit{"WINDIR 243, path 255", true, 0, false, true, 243, true},
        Limit{"WINDIR 244, path 256", true, 0, false, true, 244, false},
        Limit{"fixed folder, WINDIR 243", false, 0, false, true, 243, true},
        Limit{"fixed folder, WINDIR 244", false, 0, false, true, 244, false},
        Limit{"WINDIR unset", true, 0, false, false, 0, false},
        Limit{"fixed folder, WINDIR unset", false, 0, false, false, 0, false},
        Limit{"WINDIR unset, suite folder present", true, 0, true, false, 0, true}));

TEST(PathResolution, ShellAnswerWithoutItsNulGivesNoPath)
{
    FakePlatform platform;
    platform.shell_unterminated = true;
    // A usable WINDIR is at hand, so kTooLong shows that the resolver stops at the bad answer and
    // does not fall back.
    platform.env["WINDIR"] = kWindows;
    char path[kPathSize];
    EXPECT_EQ(resolve_dictionary_path(platform, path), PathProblem::kTooLong);
    EXPECT_TRUE(platform.searched_patterns.empty());
}

TEST(PathResolution, EmptyWindirGivesNoPath)
{
    // "\DICO-FR.ZEV" would name the root of the current drive.
    FakePlatform platform;
    platform.env["WINDIR"] = "";
    char path[kPathSize];
    EXPECT_EQ(resolve_dictionary_path(platform, path), PathProblem::kWindirEmpty);
}

// Folders that are or are not absolute paths, by each platform's rule. The
// POSIX platform reads a backslash as a slash, so "\x" is absolute there.
struct Folder {
    const char* folder;
    bool windows;   // absolute on Windows
    bool posix;     // absolute on POSIX
};

std::ostream& operator<<(std::ostream& out, const Folder& f) { return out << f.folder; }

// On Windows the accepted rows begin with one letter, a colon and a slash of either kind, or with
// exactly two slashes and a further name. On POSIX the first character decides. Nothing is
// trimmed, hence the row with a leading space.
constexpr Folder kFolders[] = {
    {"relwin", false, false},
    {".", false, false},
    {"..", false, false},
    {".\\relwin", false, false},
    {"relwin\\sub", false, false},
    {"\\relwin", false, true},           // the current drive's root
    {"/relwin", false, true},
    {"C:relwin", false, false},          // drive C's current folder
    {"C:", false, false},
    {"C:.", false, false},
    {"1:\\x", false, false},
    {"CD:\\x", false, false},
    {"C:\\x", true, false},
    {"z:\\x", true, false},
    {"C:\\", true, false},
    {"C:/x", true, false},
    {"\\\\server\\share\\x", true, true},
    {"//server/share/x", true, true},
    {"\\\\?\\C:\\x", true, true},
    {"\\\\", false, true},
    {"\\\\\\x", false, true},
    {" C:\\x", false, false},
};

class AbsoluteFolders : public testing::TestWithParam<Folder> {};

TEST_P(AbsoluteFolders, EachPlatformsRule)
{
    const Folder& f = GetParam();
    EXPECT_EQ(is_absolute_windows_path(f.folder), f.windows);
    EXPECT_EQ(is_absolute_posix_path(f.folder), f.posix);
}

// WINDIR, the shell's answer and (for POSIX paths) the fixed folder: a
// folder that is not absolute gives no path, and nothing is searched after it.
TEST_P(AbsoluteFolders, OnlyAnAbsoluteFolderGivesAPath)
{
    const Folder& f = GetParam();
    for (bool posix : {false, true}) {
        SCOPED_TRACE(posix ? "POSIX rule" : "Windows rule");
        const bool absolute = posix ? f.posix : f.windows;
        char path[kPathSize];

        FakePlatform windir;
        windir.posix_paths = posix;
        // The shell's folder must be absolute under the rule in force, or resolution would stop
        // there before it read WINDIR.
        windir.shell_folder = posix ? "/var/lib" : kShell;
        windir.env["WINDIR"] = f.folder;
        EXPECT_EQ(resolve_dictionary_path(windir, path),
                  absolute ? PathProblem::kNone : PathProblem::kNotAbsolute);
        if (absolute)
            EXPECT_EQ(std::string(path), std::string(f.folder) + R"(\DICO-FR.ZEV)");

        FakePlatform shell;
        shell.posix_paths = posix;
        shell.shell_folder = f.folder;
        shell.env["WINDIR"] = posix ? "/windows" : kWindows;
        // Registered even for a folder that must be refused, and WINDIR is valid as well, so
        // neither a missing folder nor a missing fallback can explain the refusal.
        shell.folders.insert(std::string(f.folder) + R"(\korvelle\hlx\coffre)");
        EXPECT_EQ(resolve_dictionary_path(shell, path),
                  absolute ? PathProblem::kNone : PathProblem::kNotAbsolute);
        if (!absolute)
            EXPECT_TRUE(shell.searched_patterns.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AbsoluteFolders, testing::ValuesIn(kFolders));

// Both begin with a drive letter, which the POSIX rule does not count as absolute. The refusal
// comes before the search, so the list of patterns is empty exactly when posix is true.
TEST(PathResolution, FixedFoldersAreAbsoluteOnlyAsWindowsPaths)
{
    for (bool posix : {false, true}) {
        FakePlatform platform;
        platform.posix_paths = posix;
        platform.shell_answers = false;
        char path[kPathSize];
        EXPECT_EQ(resolve_dictionary_path(platform, path),
                  posix ? PathProblem::kNotAbsolute : PathProblem::kNone);
        EXPECT_EQ(platform.searched_patterns.empty(), posix);
    }
}

// Through a whole load: a sealed file where a relative WINDIR would lead is
// never opened.
TEST(PathResolution, RelativeWindirLoadsTheBuiltinText)
{
    const std::string file = test::small_dictionary("G77", test::line("G77", "1", "Fichier"));
    for (const char* windir : {"relwin", R"(\relwin)", "C:relwin"}) {
        test::LibraryOnText l(test::small_dictionary("G09", test::line("G09", "75", "Paris (75)")));
        l.platform.env["WINDIR"] = windir;
        // Filed under the very path that joining would form, so an attempt to open it would
        // succeed and be counted.
        l.platform.files[std::string(windir) + R"(\DICO-FR.ZEV)"] = file;
        ASSERT_EQ(l.library.ensure_loaded(), kOk) << windir;
        EXPECT_EQ(l.library.load_status(), kFileNotOpened) << windir;
        EXPECT_EQ(l.platform.opens, 0u) << windir;
        EXPECT_EQ(test::ask(l.library, "G09", "75").label, "Paris (75)") << windir;
    }
}

}  // namespace
}  // namespace veltorix
