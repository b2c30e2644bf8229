// What VELTORIX.dll has in place of the C runtime's start-up code: its entry
// point, and atexit.
//
// Loading or unloading the library, and threads starting or ending in the
// process, run nothing: the dictionary is loaded by the first query and its
// store lives until the process ends. No static object has a constructor or
// a destructor (everything is constant-initialised), there is no guarded
// local static and no thread-local data and no data imported from other
// libraries, so the runtime's start-up code would have nothing to do either;
// the build links without it (cmake/windows_dll.cmake) and checks that this
// stays so (tests/win32/dll_image.cmake).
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
// the library never uses, would ask (and a function-local static with a
// destructor, of which there is none).
int __cdecl atexit(void(__cdecl*)(void))
{
    return -1;
}

}  // extern "C"
