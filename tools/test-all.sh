#!/bin/sh
# Runs every test suite of the project; tools/build-all.sh must have run.
#
#   sh tools/test-all.sh
#
# Each suite's whole output goes to build/logs/test-<suite>.log; the console
# gets one line as each suite starts and ends, then a summary that names
# every suite that failed, with its log and what failed in it (for a ctest
# suite, its failed tests). With CI=true the log of every failed suite is
# printed in full before the summary, since a CI machine's files are lost.
# Exit status: 0 when every suite passed, 1 otherwise.
#
# FUZZ_SECONDS (default 60) bounds each fuzzer's run.
set -eu
cd "$(dirname "$0")/.."

# HOME, and the temporary folder and the caches under build/.
. tools/environment.sh

# VELTORIX_JOBS caps the tests' parallelism (default: one job per core).
jobs=${VELTORIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
logs=build/logs
mkdir -p "$logs"
started_all=$(date +%s)
results=""   # one "name status seconds" line a suite
failed=""

# run NAME COMMAND...: one suite, its output to build/logs/test-NAME.log.
run() {
    name=$1
    shift
    log=$logs/test-$name.log
    printf 'test-all: %s ...\n' "$name"
    started=$(date +%s)
    if "$@" >"$log" 2>&1 </dev/null; then
        status=passed
    else
        status=FAILED
        failed="$failed $name"
    fi
    seconds=$(($(date +%s) - started))
    printf 'test-all: %s %s (%ss)\n' "$name" "$status" "$seconds"
    results="$results$name $status $seconds
"
}

# What failed in a suite, from its log: for ctest, the tests it lists as
# failed; for the scripts, their lines that say FAILED.
failures_in() {
    log=$1
    if grep -q '^The following tests FAILED:' "$log"; then
        sed -n '/^The following tests FAILED:/,/^Errors while running CTest/{
            s/^[[:space:]]*[0-9][0-9]* - \(.*\)$/\1/p
        }' "$log"
    elif grep -q '^No tests were found\|^Could not find\|^CMake Error' "$log"; then
        grep -m 5 '^No tests were found\|^Could not find\|^CMake Error' "$log"
    else
        grep 'FAILED\|FAIL:\|ERROR SUMMARY: [1-9]\|==ERROR\|^Error' "$log" | head -n 20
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

# Under CI, last: nothing left outside build/ and the Wine prefixes since
# build-all.sh started (tests/leftovers.sh lists what is).
if [ "${CI:-}" = true ] && [ -f "$logs/outside-before.txt" ]; then
    # Reported, not counted: the machine's own programs may write to /tmp or
    # the home folder while the suites run (a service's private /tmp folder,
    # a timer's); the log names every path.
    if ! sh tests/leftovers.sh after "$logs/outside-before.txt" >"$logs/test-leftovers.log" 2>&1; then
        printf 'test-all: warning: files left outside build/ (see %s):\n' "$logs/test-leftovers.log"
        sed -n '2,40p' "$logs/test-leftovers.log"
    fi
fi

if [ -n "$failed" ] && [ "${CI:-}" = true ]; then
    for name in $failed; do
        printf '\n---- %s/test-%s.log\n' "$logs" "$name"
        cat "$logs/test-$name.log"
    done
fi

printf '\ntest-all: summary (%ss in all; each suite'"'"'s output in %s/test-SUITE.log)\n' \
    "$(($(date +%s) - started_all))" "$logs"
printf '%s' "$results" | while read -r name status seconds; do
    printf '  %-10s %-7s %6ss\n' "$name" "$status" "$seconds"
    if [ "$status" = FAILED ]; then
        printf '             see %s/test-%s.log\n' "$logs" "$name"
        failures_in "$logs/test-$name.log" | sed 's/^/             /'
    fi
done
if [ -n "$failed" ]; then
    printf 'test-all: failed:%s\n' "$failed"
    exit 1
fi
printf 'test-all: every suite passed\n'
