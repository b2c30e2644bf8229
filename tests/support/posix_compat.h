// The few POSIX calls that the tests use, for the Windows build of the tests
// (mingw-w64 has no setenv, unsetenv or mkdtemp). tests/CMakeLists.txt
// includes this header ahead of every test source of a Windows build (and
// only there), so the tests are written once, against POSIX.
//
// The environment is the C runtime's, the one the library reads through
// getenv; an empty value removes the variable, as _putenv does.
#ifndef VELTORIX_TESTS_SUPPORT_POSIX_COMPAT_H
#define VELTORIX_TESTS_SUPPORT_POSIX_COMPAT_H

#include <direct.h>
#include <errno.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#include <string>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (name == nullptr || *name == '\0' || strchr(name, '=') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!overwrite && getenv(name) != nullptr)
        return 0;
    return _putenv((std::string(name) + "=" + value).c_str()) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name)
{
    return setenv(name, "", 1);
}

// Replaces the final "XXXXXX" of `pattern` and creates that folder.
inline char* mkdtemp(char* pattern)
{
    const size_t n = strlen(pattern);
    if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned value = static_cast<unsigned>(_getpid()) * 7919u + ++counter;
        for (size_t i = n - 6; i < n; ++i) {
            pattern[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
            value /= 36;
        }
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
#endif  // __cplusplus

#endif
