// What VELTORIX.dll has in place of the C and C++ runtimes' start-up and
// threading support: its entry point, the guards of function-local statics,
// and atexit.
//
// Loading or unloading the library, and threads starting or ending in the
// process, run nothing: the dictionary is loaded by the first query and its
// store lives until the process ends. No static object has a constructor or
// a destructor (everything is constant-initialised or a function-local
// static), there is no thread-local data and no data imported from other
// libraries, so the runtime's start-up code would have nothing to do either;
// the build links without it (cmake/windows_dll.cmake) and checks that this
// stays so (tests/win32/dll_image.cmake).
#ifndef _WIN32
#error "dll_main.cpp belongs to the Windows DLL only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Guards of function-local statics (the C++ ABI's __cxa_guard_*), in place
// of the C++ runtime's, which wait through a POSIX threads layer that needs
// Windows Vista. The first byte of a guard says "initialised" (the compiler
// tests it before calling in); the second, "being initialised": a thread
// that finds it taken sleeps until the first byte is set or the taker gives
// up (an exception, which the library never throws).
namespace {

unsigned char* guard_bytes(void* guard)
{
    return static_cast<unsigned char*>(guard);
}

}  // namespace

int __cxa_guard_acquire(void* guard)
{
    unsigned char* g = guard_bytes(guard);
    for (;;) {
        if (__atomic_load_n(&g[0], __ATOMIC_ACQUIRE) != 0)
            return 0;
        unsigned char free_byte = 0;
        if (__atomic_compare_exchange_n(&g[1], &free_byte, 1, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            if (__atomic_load_n(&g[0], __ATOMIC_ACQUIRE) == 0)
                return 1;   // this thread initialises
            __atomic_store_n(&g[1], 0, __ATOMIC_RELEASE);
            return 0;
        }
        Sleep(1);
    }
}

void __cxa_guard_release(void* guard)
{
    unsigned char* g = guard_bytes(guard);
    __atomic_store_n(&g[0], 1, __ATOMIC_RELEASE);
    __atomic_store_n(&g[1], 0, __ATOMIC_RELEASE);
}

void __cxa_guard_abort(void* guard)
{
    __atomic_store_n(&guard_bytes(guard)[1], 0, __ATOMIC_RELEASE);
}

// Nothing may run when the library is unloaded, so the library registers
// nothing to run then: registration is refused, as the C library allows.
// Only the floating-point formatting of the runtime's printf family, which
// the library never uses, would ask (and a function-local static with a
// destructor, of which there is none).
int __cdecl atexit(void(__cdecl*)(void))
{
    return -1;
}

}  // extern "C"
