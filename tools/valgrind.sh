#!/usr/bin/env bash
# Runs the host unit tests under valgrind's memcheck: any memory error or
# definite leak fails the run.
#
#     tools/valgrind.sh [TEST_BINARY [GTEST_ARGUMENTS...]]
#
# TEST_BINARY defaults to build/host/tests/veltorix_tests, which is built with
# the "host" preset when it is missing. The race rounds of the concurrency
# tests are lowered (VELTORIX_RACE_ROUNDS, 20 unless set), since valgrind runs
# one thread at a time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/host/tests/veltorix_tests}
shift || true

if [[ ! -x $binary && $binary == "$root/build/host/tests/veltorix_tests" ]]; then
    (cd "$root" && cmake --preset host && cmake --build --preset host --target veltorix_tests)
fi

export VELTORIX_RACE_ROUNDS=${VELTORIX_RACE_ROUNDS:-20}
# Through isolated.sh, like every test of the real platform (exit 77: skipped).
exec sh "$root/tests/isolated.sh" valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite --track-origins=yes "$binary" "$@"
