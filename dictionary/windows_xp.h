// <windows.h> as the Windows code takes it: lean, without the min and max
// macros, and declaring nothing newer than Windows XP, the oldest system the
// DLL and zev run on.
#ifndef VELTORIX_DICTIONARY_WINDOWS_XP_H
#define VELTORIX_DICTIONARY_WINDOWS_XP_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif
#include <windows.h>

#endif
