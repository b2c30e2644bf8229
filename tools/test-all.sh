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

# VELTORIX_JOBS caps the tests' parallelism (default: one job per core).
jobs=${VELTORIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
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
    run "$preset" ctest --preset "$preset" -j "$jobs"
done

# The Windows suites: each ctest run warms its build's own Wine prefix (a
# 32-bit one, a 64-bit one) and stops its server at the end; when Wine cannot
# start, the suite fails and is listed below.
export WINEDEBUG=-all
for preset in win32 win64; do
    run "$preset" ctest --preset "$preset" -j "$jobs"
done

run valgrind bash tools/valgrind.sh

run bindings sh bindings/test.sh build/host/libveltorix.so

run fuzz bash fuzz/run.sh "${FUZZ_SECONDS:-60}"

# Integrators' programs against the installed library, the Python binding in
# a new venv, the Debian packages (installed with dpkg, then removed) and the
# Windows ZIPs.
run consumers sh tests/consumers/run.sh host python debs win32 win64

if [ -n "$failed" ]; then
    printf '\ntest-all: failed:%s\n' "$failed"
    exit 1
fi
printf '\ntest-all: every suite passed\n'
