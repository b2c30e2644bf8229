#!/bin/sh
# Installs what is missing, builds every configuration, and prints answers
# from the built-in dictionary through the Linux library and through the
# Windows DLL under Wine.
#
#   sh tools/build-all.sh
set -eu
cd "$(dirname "$0")/.."

# The Wine prefix lives under HOME; a bare CI shell may not set it.
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export HOME

sh tools/install-deps.sh

log=build/logs
mkdir -p "$log"
for preset in host asan tsan win32 fuzz; do
    printf 'build-all: %s\n' "$preset"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset"; } \
            >"$log/build-$preset.log" 2>&1; then
        tail -n 40 "$log/build-$preset.log" >&2
        printf 'build-all: %s failed (see %s)\n' "$preset" "$log/build-$preset.log" >&2
        exit 1
    fi
done

WINEPREFIX=$(sh tools/wine-warm.sh)
export WINEPREFIX WINEDEBUG=-all

printf '\nLinux, build/host/libveltorix.so:\n'
build/host/tools/lookup G09 75
build/host/tools/lookup G102 30 3
printf '\nWindows, build/win32/VELTORIX.dll under Wine:\n'
wine build/win32/lookup.exe G09 75 </dev/null 2>/dev/null | tr -d '\r'
