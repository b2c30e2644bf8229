// The platform seam on POSIX systems, standing in for the Windows shell.
//
// The common application-data folder is /var/lib, the OS major version is 6,
// WINDIR comes from the environment, and every backslash of a formed path is
// read as a slash. So the dictionary file is
// /var/lib/korvelle/hlx/coffre/DICO-FR.ZEV, or $WINDIR/DICO-FR.ZEV when the
// suite folder is missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dictionary/absolute_path.h"
#include "dictionary/path_resolution.h"
#include "dictionary/platform.h"

namespace veltorix {

namespace {

constexpr char kCommonAppData[] = "/var/lib";

static_assert(kPatternSize == Platform::kPathMax + 1);

class PosixPlatform final : public Platform {
public:
    constexpr PosixPlatform() = default;

    bool common_appdata_folder(char* folder) override
    {
        std::memcpy(folder, kCommonAppData, sizeof kCommonAppData);
        return true;
    }

    unsigned os_major_version() override { return 6; }

    bool folder_exists(const char* pattern) override
    {
        char path[kPatternSize];
        if (!system_path(pattern, path))
            return false;
        std::size_t n = std::strlen(path);
        if (n >= 2 && std::strcmp(path + n - 2, "/*") == 0)
            path[n - 2] = '\0';
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }

    const char* environment(const char* name) override { return std::getenv(name); }

    bool is_absolute(const char* folder) override { return is_absolute_posix_path(folder); }

    // Only a regular file is taken. The open does not block, so that a FIFO
    // or a device put at the path is refused at once instead of waiting for
    // a writer (for ever); a folder is refused too, as on Windows. The file
    // is read by plain read calls on its descriptor, in the blocks its
    // callers ask for: a stream's buffer would only copy them once more.
    PlatformFile* open_read(const char* path) override
    {
        char posix[kPatternSize];
        if (!system_path(path, posix))
            return nullptr;
        int fd = open(posix, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Then reads block again as usual (the open set no other status flag).
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        return file_of(fd);
    }

    std::size_t read_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override
    {
        std::size_t got = 0;
        while (got < size) {
            std::size_t n = read_some(descriptor_of(file), buffer + got, size - got);
            if (n == kFailed) {
                error = true;
                return got;
            }
            if (n == 0)
                break;
            got += n;
        }
        error = false;
        return got;
    }

    bool close(PlatformFile* file) override { return ::close(descriptor_of(file)) == 0; }

private:
    // The handle is the descriptor plus one, so that no handle is null.
    static PlatformFile* file_of(int fd)
    {
        return reinterpret_cast<PlatformFile*>(static_cast<std::intptr_t>(fd) + 1);
    }
    static int descriptor_of(PlatformFile* file)
    {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(file) - 1);
    }

    static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

    // One read, retried when a signal interrupts it: the bytes read (0 at
    // the end of the file), or kFailed.
    static std::size_t read_some(int fd, unsigned char* buffer, std::size_t size)
    {
        for (;;) {
            ssize_t n = ::read(fd, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                return kFailed;
        }
    }
};

constinit PosixPlatform posix_platform;

}  // namespace

// The C++ atomic wait: a futex on Linux.
void Platform::wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value)
{
    state.wait(value, std::memory_order_acquire);
}

void Platform::wake_all(std::atomic<std::uint16_t>& state) { state.notify_all(); }

Platform& system_platform() { return posix_platform; }

bool system_path(const char* path, char (&out)[Platform::kPathMax + 1])
{
    std::size_t n = std::strlen(path);
    if (n >= sizeof out)
        return false;
    for (std::size_t i = 0; i <= n; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

}  // namespace veltorix
