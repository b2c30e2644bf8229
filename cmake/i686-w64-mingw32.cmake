# Cross toolchain: 32-bit Windows (i686) with mingw-w64, programs run by Wine
# in a 32-bit prefix (cmake/mingw-w64.cmake has the rest).
#
#   cmake -S . -B /tmp/build-win32 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
#
# /usr/lib/wine/wine is Debian's 32-bit loader; the prefix is $WINEPREFIX, else
# $HOME/.wine-veltorix. ctest warms it before the tests (tests/win32/wine.cmake,
# through tools/wine-warm.sh).

set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELTORIX_MINGW_TRIPLE i686-w64-mingw32)
set(VELTORIX_WINE_LOADER wine)
set(VELTORIX_WINEARCH win32)
set(VELTORIX_WINEPREFIX_ENV WINEPREFIX)
set(VELTORIX_WINEPREFIX_DEFAULT "$ENV{HOME}/.wine-veltorix")
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
