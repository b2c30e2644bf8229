# Cross toolchain: 64-bit Windows (x86-64) with mingw-w64, programs run by
# Debian's 64-bit Wine (/usr/lib/wine/wine64, package wine64) in a 64-bit
# prefix of their own (cmake/mingw-w64.cmake has the rest).
#
#   cmake -S . -B /tmp/build-win64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#
# The prefix is $WINEPREFIX64, else $HOME/.wine-veltorix64, apart from the
# 32-bit one ($WINEPREFIX names that one). ctest warms it before the tests
# (tests/win32/wine.cmake, through tools/wine-warm.sh with WINEARCH=win64).

set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELTORIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(VELTORIX_WINE_LOADER wine64)
set(VELTORIX_WINEARCH win64)
set(VELTORIX_WINEPREFIX_ENV WINEPREFIX64)
set(VELTORIX_WINEPREFIX_DEFAULT "$ENV{HOME}/.wine-veltorix64")
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
