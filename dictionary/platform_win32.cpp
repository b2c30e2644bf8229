// The platform seam on Windows: the shell's folder query, the OS version,
// folder tests, the environment and the C runtime's buffered file streams.
//
// Only calls that Windows XP already offers are used. The shell is reached at
// run time (LoadLibraryA + GetProcAddress), so the DLL imports nothing from
// it and loads where the shell or its folder query is missing. This is the
// one file of the library that sees <windows.h>.
#ifndef _WIN32
#error "platform_win32.cpp is the Windows platform; build platform_posix.cpp elsewhere"
#endif

#include "dictionary/windows_xp.h"

#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absolute_path.h"
#include "platform.h"
#include "stream_file.h"

namespace veltorix {
namespace {

// SHGetFolderPathA(hwnd, csidl, token, flags, path), as Shell32.dll exports it.
using ShGetFolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

constexpr int kCsidlCommonAppData = 0x0023;   // CSIDL_COMMON_APPDATA
constexpr DWORD kFolderCurrent = 0;           // SHGFP_TYPE_CURRENT

class Win32Platform final : public Platform {
public:
    constexpr Win32Platform() = default;

    bool common_appdata_folder(char* folder) override
    {
        folder[0] = '\0';
        // The module stays loaded: the shell is a system library that other
        // parts of the process may hold too, and unloading it is not safe
        // once it has run. Each lookup adds one reference, and lookups happen
        // only while the dictionary loads.
        HMODULE shell = LoadLibraryA("Shell32.dll");
        if (shell == nullptr)
            return false;
        FARPROC proc = GetProcAddress(shell, "SHGetFolderPathA");
        if (proc == nullptr)
            return false;
        // Through void(*)() so that the compiler accepts the change of type.
        auto query = reinterpret_cast<ShGetFolderPathA>(reinterpret_cast<void (*)()>(proc));
        char answer[kShellFolderSize] = {};
        if (query(nullptr, kCsidlCommonAppData, nullptr, kFolderCurrent, answer) != S_OK) {
            return false;
        }
        answer[kShellFolderSize - 1] = '\0';
        for (std::size_t i = 0; i < kShellFolderSize; ++i) {
            folder[i] = answer[i];
            if (answer[i] == '\0')
                break;
        }
        return true;
    }

    unsigned os_major_version() override
    {
        return static_cast<unsigned>(LOBYTE(LOWORD(GetVersion())));
    }

    bool folder_exists(const char* pattern) override
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        FindClose(search);
        return true;
    }

    // The C runtime's copy of the environment, as the process started with
    // it (and as changed through the runtime's own putenv).
    const char* environment(const char* name) override { return std::getenv(name); }

    bool is_absolute(const char* folder) override { return is_absolute_windows_path(folder); }

    // Binary reading, denying other processes neither read nor write access.
    // Only a file on disk is taken: a pipe, a console or another device put
    // at the path is refused at once, before anything waits on it.
    PlatformFile* open_read(const char* path) override
    {
        HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            CloseHandle(handle);
            return nullptr;
        }
        int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        std::FILE* stream = _fdopen(fd, "rb");
        if (stream == nullptr)
            _close(fd);   // closes the handle too
        return reinterpret_cast<PlatformFile*>(stream);
    }

    std::size_t read_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override
    {
        return read_stream_block(file, buffer, size, error);
    }

    bool close(PlatformFile* file) override { return close_stream(file); }
};

// Constant-initialised: no constructor runs when the DLL is loaded, and the
// destructor is trivial, so nothing runs when it is unloaded.
#if defined(__cpp_constinit)
constinit
#endif
    Win32Platform g_platform;

}  // namespace

// Polls with a pause: the C++ atomic wait would bring in a threads runtime
// that needs Windows Vista. A load takes well under a millisecond, and only
// the first calls of a process ever wait.
void Platform::wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value)
{
    while (state.load(std::memory_order_acquire) == value)
        Sleep(1);
}

void Platform::wake_all(std::atomic<std::uint16_t>&) {}

Platform& system_platform()
{
    return g_platform;
}

bool system_path(const char* path, char (&out)[Platform::kPathMax + 1])
{
    std::size_t n = std::strlen(path);
    if (n >= sizeof out)
        return false;
    std::memcpy(out, path, n + 1);
    return true;
}

}  // namespace veltorix
