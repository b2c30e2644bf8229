#!/bin/sh
# Runs every test suite of the project; tools/build-all.sh must have run.
#
#   sh tools/test-all.sh
#
# FUZZ_SECONDS (default 60) bounds each fuzzer's run.
set -eu
cd "$(dirname "$0")/.."

# The Wine prefix lives under HOME; a bare CI shell may not set it.
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export HOME

failed=""
run() {
    name=$1
    shift
    printf '\n== %s\n' "$name"
    if "$@"; then
        printf '== %s: passed\n' "$name"
    else
        printf '== %s: FAILED\n' "$name"
        failed="$failed $name"
    fi
}

for preset in host asan tsan; do
    run "$preset" ctest --preset "$preset"
done

WINEPREFIX=$(sh tools/wine-warm.sh)
export WINEPREFIX WINEDEBUG=-all
run win32 ctest --preset win32

run valgrind bash tools/valgrind.sh

run bindings sh bindings/test.sh build/host/libveltorix.so

run fuzz bash fuzz/run.sh "${FUZZ_SECONDS:-60}"

if [ -n "$failed" ]; then
    printf '\ntest-all: failed:%s\n' "$failed"
    exit 1
fi
printf '\ntest-all: every suite passed\n'
