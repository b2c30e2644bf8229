// Whether a folder is an absolute path, in each platform's own form.
//
// A folder that is not absolute would make the dictionary file depend on the
// caller's current folder (or current drive), so path resolution gives no
// path for one. Each platform answers with the rule of its kind; both rules
// live here so that the tests can hold them side by side.
#ifndef VELTORIX_DICTIONARY_ABSOLUTE_PATH_H
#define VELTORIX_DICTIONARY_ABSOLUTE_PATH_H

namespace veltorix {

// A drive letter, a colon and a separator ("C:\WINDOWS"), or a UNC path
// ("\\server\share\..."); Windows reads '/' as a separator too. Not
// absolute: "WINDOWS", "\WINDOWS" (the current drive's root), "C:WINDOWS"
// (the current folder of drive C).
bool is_absolute_windows_path(const char* path);

// Starts with '/', or with '\', which the POSIX platform reads as '/'.
bool is_absolute_posix_path(const char* path);

}  // namespace veltorix

#endif
