# What the two Windows toolchains (cmake/i686-w64-mingw32.cmake and
# cmake/x86_64-w64-mingw32.cmake) share; each sets, before including this:
#   VELTORIX_MINGW_TRIPLE       i686-w64-mingw32 or x86_64-w64-mingw32
#   VELTORIX_WINE_LOADER        the Wine loader that runs its programs
#   VELTORIX_WINEARCH           win32 or win64, the kind of prefix it needs
#   VELTORIX_WINEPREFIX_ENV     the environment variable that names the prefix
#   VELTORIX_WINEPREFIX_DEFAULT the prefix when that variable is not set
#
# The -posix compilers have the posix thread model (std::mutex, std::thread),
# which GoogleTest needs. Executables and DLLs link the GCC runtime and the
# C++ library statically, so they import only KERNEL32.dll, msvcrt.dll and
# whatever system DLLs the code itself names: nothing has to be copied next
# to them.
#
# Tests run through Wine (CMAKE_CROSSCOMPILING_EMULATOR) in the prefix that
# tools/wine-warm.sh prepares: the variable above as set when CMake
# configures, else the default; VELTORIX_WINEPREFIX in the cache.

set(CMAKE_SYSTEM_NAME Windows)

find_program(VELTORIX_MINGW_CC  ${VELTORIX_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(VELTORIX_MINGW_CXX ${VELTORIX_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(VELTORIX_MINGW_RC  ${VELTORIX_MINGW_TRIPLE}-windres   REQUIRED)

set(CMAKE_C_COMPILER   ${VELTORIX_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VELTORIX_MINGW_CXX})
set(CMAKE_RC_COMPILER  ${VELTORIX_MINGW_RC})

# Libraries and headers come from the target's sysroot only; programs from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTORIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs beside the programs (libgcc_s_*, libstdc++-6,
# libwinpthread-1).
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine, called through env so that the prefix, the loader, a quiet debug
# channel and a UTF-8 locale go with every run: under no locale, or another
# character set, Wine hands a program its non-ASCII arguments mangled.
get_filename_component(loader_name "${VELTORIX_WINE_LOADER}" NAME)
find_program(VELTORIX_WINE ${loader_name} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT VELTORIX_WINE)
    find_program(VELTORIX_WINE ${loader_name})
endif()
if(VELTORIX_WINE)
    set(prefix_env "${VELTORIX_WINEPREFIX_ENV}")
    if(DEFINED ENV{${prefix_env}} AND NOT "$ENV{${prefix_env}}" STREQUAL "")
        set(VELTORIX_WINEPREFIX "$ENV{${prefix_env}}" CACHE PATH "Wine prefix the tests run in")
    else()
        set(VELTORIX_WINEPREFIX "${VELTORIX_WINEPREFIX_DEFAULT}" CACHE PATH
            "Wine prefix the tests run in")
    endif()
    find_program(VELTORIX_ENV env REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${VELTORIX_ENV} WINEPREFIX=${VELTORIX_WINEPREFIX} WINEARCH=${VELTORIX_WINEARCH}
        WINELOADER=${VELTORIX_WINE} WINEDEBUG=-all LC_ALL=C.UTF-8 ${VELTORIX_WINE})
endif()
