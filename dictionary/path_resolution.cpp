/*
 * Builds the dictionary file's path from the first folder that qualifies, testing folders through
 * the platform but never the file itself. The application-data folder comes from the shell or,
 * failing that, from a fixed path chosen by OS version; the suite folder below it is preferred to
 * the Windows folder. Each join is checked for length, and the first failure ends the resolution
 * with its reason.
 */
#include "dictionary/path_resolution.h"

#include <cstring>

namespace veltorix {

namespace {

constexpr char kFixedFolderUpTo5[] = "C:\\Documents and Settings\\All Users\\Application Data\\";
constexpr char kFixedFolderFrom6[] = "C:\\Users\\Public\\AppData\\";
// What follows a folder in each path formed from it.
constexpr char kFolderPattern[] = "\\*";
constexpr char kSuitePattern[] = "\\korvelle\\hlx\\coffre\\*";
constexpr char kSuiteFolder[] = "\\korvelle\\hlx\\coffre";
constexpr char kWindowsFolder[] = "WINDIR";
constexpr char kDictionaryFile[] = "\\DICO-FR.ZEV";

// Writes `folder` and then `suffix` into `out`, with a NUL; false when they
// do not fit. (Plain copies: a first query need not bind the C library's
// formatted output for this.)
bool join(char* out, std::size_t size, const char* folder, const char* suffix)
{
    const std::size_t head = std::strlen(folder);
    const std::size_t tail = std::strlen(suffix);
    // Equality is refused too, since the NUL needs a byte: with a size of 256, at most 255
    // characters fit.
    if (head + tail >= size)
        return false;
    std::memcpy(out, folder, head);
    std::memcpy(out + head, suffix, tail + 1);
    return true;
}

// Whether the shell's answer ends within its buffer.
bool ends_within(const char (&shell)[Platform::kShellFolderSize])
{
    // An answer that fills all 260 bytes without a NUL must be caught here, before strlen in join
    // would run past the buffer.
    for (char c : shell)
        if (c == '\0')
            return true;
    return false;
}

}  // namespace

PathProblem resolve_dictionary_path(Platform& platform, char (&path)[kPathSize])
{
    constexpr PathProblem kTooLong = PathProblem::kTooLong;
    char shell[Platform::kShellFolderSize];
    char pattern[kPatternSize];
    char folder[kFolderSize];

    const char* appdata;
    const bool shell_answered = platform.common_appdata_folder(shell);
    if (shell_answered) {
        if (!ends_within(shell))
            return kTooLong;
        appdata = shell;
    } else {
        appdata = platform.os_major_version() <= 5 ? kFixedFolderUpTo5 : kFixedFolderFrom6;
    }
    if (!platform.is_absolute(appdata))
        return PathProblem::kNotAbsolute;
    // Only a fixed folder is tested for existence. If it is missing, the path is formed directly
    // under it, and neither the suite folder nor WINDIR is consulted.
    if (!shell_answered) {
        if (!join(pattern, sizeof pattern, appdata, kFolderPattern))
            return kTooLong;
        if (!platform.folder_exists(pattern))
            return join(path, sizeof path, appdata, kDictionaryFile) ? PathProblem::kNone
                                                                       : kTooLong;
    }

    if (!join(pattern, sizeof pattern, appdata, kSuitePattern))
        return kTooLong;
    if (platform.folder_exists(pattern)) {
        if (!join(folder, sizeof folder, appdata, kSuiteFolder))
            return kTooLong;
    } else {
        const char* windows = platform.environment(kWindowsFolder);
        // Null is tested first because the next test reads the first character.
        if (windows == nullptr)
            return PathProblem::kWindirUnset;
        if (windows[0] == '\0')
            return PathProblem::kWindirEmpty;
        if (!platform.is_absolute(windows))
            return PathProblem::kNotAbsolute;
        // The empty suffix makes this a length-checked copy, so both branches leave their choice
        // in the same buffer.
        if (!join(folder, sizeof folder, windows, ""))
            return kTooLong;
    }
    // The file name adds 12 characters, so a folder of 243 characters still fits in path (255 and
    // the NUL), while one of 244 gives kTooLong even though it fitted in folder.
    return join(path, sizeof path, folder, kDictionaryFile) ? PathProblem::kNone : kTooLong;
}

}  // namespace veltorix
