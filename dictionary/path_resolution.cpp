/*
 * Forms the dictionary file's path in steps, each of which checks its length and ends the
 * resolution on a problem. A base folder comes from the shell or, failing that, from a fixed
 * choice by system version; the suite folder under it is preferred to WINDIR. The file itself is
 * never tested for, so kNone says only that a path was formed.
 */
#include "dictionary/path_resolution.h"

#include <cstdio>
#include <cstring>

namespace veltorix {

namespace {

constexpr char kFixedFolderUpTo5[] = "C:\\Documents and Settings\\All Users\\Application Data\\";
constexpr char kFixedFolderFrom6[] = "C:\\Users\\Public\\AppData\\";
constexpr char kFolderPattern[] = "%s\\*";
constexpr char kSuitePattern[] = "%s\\korvelle\\hlx\\coffre\\*";
constexpr char kSuiteFolder[] = "%s\\korvelle\\hlx\\coffre";
constexpr char kWindowsFolder[] = "WINDIR";
constexpr char kDictionaryFile[] = "%s\\DICO-FR.ZEV";

// Formats `folder` into `out` with a "%s" format; false when it does not fit.
bool format(char* out, std::size_t size, const char* pattern, const char* folder)
{
    int n = std::snprintf(out, size, pattern, folder);
    // snprintf returns the length the whole text needs, without its NUL: in 256 bytes, 255
    // characters fit and 256 are refused as cut.
    return n >= 0 && static_cast<std::size_t>(n) < size;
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
        // The answer is used as a string only once a NUL is found within the buffer; otherwise
        // later reads would run past its end.
        if (std::memchr(shell, '\0', sizeof shell) == nullptr)
            return kTooLong;
        appdata = shell;
    } else {
        appdata = platform.os_major_version() <= 5 ? kFixedFolderUpTo5 : kFixedFolderFrom6;
    }
    if (!platform.is_absolute(appdata))
        return PathProblem::kNotAbsolute;
    if (!shell_answered) {
        if (!format(pattern, sizeof pattern, kFolderPattern, appdata))
            return kTooLong;
        // When the fixed folder is missing, the path is formed directly under it, and neither the
        // suite folder nor WINDIR is tried.
        if (!platform.folder_exists(pattern))
            return format(path, sizeof path, kDictionaryFile, appdata) ? PathProblem::kNone
                                                                       : kTooLong;
    }

    if (!format(pattern, sizeof pattern, kSuitePattern, appdata))
        return kTooLong;
    if (platform.folder_exists(pattern)) {
        if (!format(folder, sizeof folder, kSuiteFolder, appdata))
            return kTooLong;
    } else {
        const char* windows = platform.environment(kWindowsFolder);
        if (windows == nullptr)
            return PathProblem::kWindirUnset;
        // An empty value would give "\DICO-FR.ZEV", a path that depends on the current drive.
        if (windows[0] == '\0')
            return PathProblem::kWindirEmpty;
        if (!platform.is_absolute(windows))
            return PathProblem::kNotAbsolute;
        if (!format(folder, sizeof folder, "%s", windows))
            return kTooLong;
    }
    // For the suite folder this is the tightest limit: a base folder of 223 characters grows to
    // 243 with the suite folder and to 255 with the file name, which just fits; one of 224 is too
    // long.
    return format(path, sizeof path, kDictionaryFile, folder) ? PathProblem::kNone : kTooLong;
}

}  // namespace veltorix
