// The entry point of VELTORIX.dll, in place of the C runtime's.
//
// Loading or unloading the library, and threads starting or ending in the
// process, run nothing: the dictionary is loaded by the first query and its
// store lives until the process ends. The library has no constructors or
// destructors of static objects (everything is constant-initialised), no
// thread-local data and no data imported from other libraries, so the
// runtime's start-up code would have nothing to do either; the build links
// without it (cmake/windows_dll.cmake) and checks that this stays so
// (tests/win32/dll_image.cmake).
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

// Nothing may run when the library is unloaded, so the library registers
// nothing to run then: registration is refused, as the C library allows.
// Only the floating-point formatting of the runtime's printf family, which
// the library never uses, would ask.
int __cdecl atexit(void(__cdecl*)(void))
{
    return -1;
}

}  // extern "C"
