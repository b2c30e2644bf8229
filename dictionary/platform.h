// The platform seam: everything the library needs from the operating system.
//
// The engine reaches the Windows shell, the OS version, folder tests, the
// environment and the dictionary file only through this interface.
// platform_win32.cpp implements it with the real Win32 calls and the C
// runtime's streams; platform_posix.cpp stands in for them on Linux, with
// file descriptors. Tests inject their own implementation.
#ifndef VELTORIX_DICTIONARY_PLATFORM_H
#define VELTORIX_DICTIONARY_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace veltorix {

// An open file stream; what it is belongs to the platform.
struct PlatformFile;

class Platform {
public:
    // Sizes of the path buffers that path resolution works with.
    static constexpr std::size_t kShellFolderSize = 260;

    // The longest path that open_read and folder_exists take (Windows'
    // MAX_PATH less its NUL); a longer one is never opened.
    static constexpr std::size_t kPathMax = 259;

    // The common application-data folder as the shell reports it. Returns
    // true when the shell answered with success, the folder then being in
    // `folder` (kShellFolderSize bytes, NUL-terminated); false when the shell
    // or its folder query is unavailable or the query did not succeed.
    virtual bool common_appdata_folder(char* folder) = 0;

    // The operating system's major version.
    virtual unsigned os_major_version() = 0;

    // Whether a search for `pattern` (a folder followed by "\*") finds
    // anything, that is whether the folder exists. Keeps nothing open.
    virtual bool folder_exists(const char* pattern) = 0;

    // The value of an environment variable, or null when it is not set.
    virtual const char* environment(const char* name) = 0;

    // Whether `folder` is an absolute path on this platform, one that does
    // not depend on the current folder or drive (absolute_path.h has the
    // rules).
    virtual bool is_absolute(const char* folder) = 0;

    // Opens `path` for binary reading ("rb") without denying other processes
    // access. Null when the file cannot be opened.
    virtual PlatformFile* open_read(const char* path) = 0;

    // Reads up to `size` bytes; returns how many were read. Sets `error`
    // when the read failed (as opposed to reaching the end of the file).
    virtual std::size_t read_block(PlatformFile* file, unsigned char* buffer,
                                   std::size_t size, bool& error) = 0;

    // Closes the stream; false when the close failed.
    virtual bool close(PlatformFile* file) = 0;

    // Sleeps while `state` holds `value` (a call waiting for another call's
    // load); may return early. wake_all() ends such waits. Each platform
    // file defines them for every platform object, its own and the tests'.
    virtual void wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value);
    virtual void wake_all(std::atomic<std::uint16_t>& state);

protected:
    constexpr Platform() = default;
    ~Platform() = default;
};

// The platform the library runs on (Win32 or POSIX, chosen by the build).
// Its files are the C runtime's streams (std::FILE*, opened for binary
// reading) on Windows and file descriptors on POSIX systems; a stream that a
// program opened itself is read through stream_file.h (FilePlatform).
Platform& system_platform();

// The path that the system platform's open_read opens for `path`, a path
// formed by path resolution, into `out`: on POSIX systems every backslash is
// read as a slash. False when `path` is longer than Platform::kPathMax.
bool system_path(const char* path, char (&out)[Platform::kPathMax + 1]);

}  // namespace veltorix

#endif
