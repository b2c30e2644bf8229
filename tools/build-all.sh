#!/bin/sh
# Installs what is missing, builds every configuration and the packages, and
# prints answers from the built-in dictionary through the Linux library and
# through the 32-bit and 64-bit Windows DLLs under Wine.
#
#   sh tools/build-all.sh
set -eu
cd "$(dirname "$0")/.."

# HOME, and the temporary folder and the caches under build/.
. tools/environment.sh

sh tools/install-deps.sh

# What is outside the tree once the packages are there (their own scripts
# may add to the home folder: systemd's makes /root/.ssh), before anything
# is built, for test-all's check that nothing is left there (kept from the
# first run).
[ -f build/logs/outside-before.txt ] || sh tests/leftovers.sh before build/logs/outside-before.txt

# VELTORIX_JOBS caps the build's parallelism (default: one job per core).
jobs=${VELTORIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
log=build/logs
mkdir -p "$log"
for preset in host asan tsan win32 win64 fuzz; do
    printf 'build-all: %s\n' "$preset"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } \
            >"$log/build-$preset.log" 2>&1; then
        tail -n 40 "$log/build-$preset.log" >&2
        printf 'build-all: %s failed (see %s)\n' "$preset" "$log/build-$preset.log" >&2
        exit 1
    fi
done

# The packages: Debian's from host, the ZIPs from win32 and win64.
for preset in host win32 win64; do
    printf 'build-all: %s packages\n' "$preset"
    if ! cmake --build --preset "$preset" --target package >"$log/package-$preset.log" 2>&1; then
        tail -n 40 "$log/package-$preset.log" >&2
        printf 'build-all: %s packages failed (see %s)\n' "$preset" "$log/package-$preset.log" >&2
        exit 1
    fi
done

printf '\nLinux, build/host/libveltorix.so:\n'
build/host/lookup G09 75
build/host/lookup G102 30 3

# The DLLs' answers, each in its build's own prefix (the one its tests use);
# the servers started here are stopped on the way out.
status=0
started=""
stop_wine() {
    for arch_prefix in $started; do
        WINEARCH=${arch_prefix%%:*} WINEPREFIX=${arch_prefix#*:} \
            sh tools/wine-warm.sh --stop >/dev/null 2>&1 || true
    done
}
trap stop_wine EXIT
for preset in win32 win64; do
    # Each preset is named for its kind of prefix; its cache has the prefix
    # and the loader that its tests run in.
    arch=$preset
    prefix=$(sed -n 's/^VELTORIX_WINEPREFIX:PATH=//p' "build/$preset/CMakeCache.txt")
    loader=$(sed -n 's/^VELTORIX_WINE:FILEPATH=//p' "build/$preset/CMakeCache.txt")
    printf '\nWindows, build/%s/VELTORIX.dll under Wine (%s):\n' "$preset" "$prefix"
    if ! WINEARCH=$arch WINEPREFIX=$prefix sh tools/wine-warm.sh >/dev/null; then
        printf 'build-all: Wine cannot start in %s\n' "$prefix" >&2
        status=1
        continue
    fi
    started="$started $arch:$prefix"
    if ! out=$(WINEARCH=$arch WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8 \
            "$loader" "build/$preset/lookup.exe" G09 75 </dev/null 2>&1); then
        printf '%s\n' "$out" | tr -d '\r'
        printf 'build-all: lookup.exe failed under Wine (%s)\n' "$preset" >&2
        status=1
        continue
    fi
    printf '%s\n' "$out" | tr -d '\r'
done
exit "$status"
