#!/usr/bin/env bash
# Runs each fuzzer for SECONDS seconds and prints its executions and coverage.
#
#     fuzz/run.sh [SECONDS]          (default 60)
#
# Builds the "fuzz" preset first when its fuzzers are missing. Environment:
#   VELTORIX_FUZZ_DIR  the build folder (default build/fuzz)
#   FUZZ_JOBS          fuzzing processes per fuzzer, sharing one corpus (default 1)
# Each fuzzer grows its corpus in <build>/fuzz/corpus/<name>, starting from
# the seeds copied at configure time; a crash leaves its input as
# <build>/fuzz/artifacts/<name>/crash-* and makes the script fail.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTORIX_FUZZ_DIR:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}
fuzzers=(fuzz_dictionary fuzz_exports)

if [[ ! -x $build/fuzz/fuzz_dictionary || ! -x $build/fuzz/fuzz_exports ]]; then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        (cd "$root" && cmake --preset fuzz)
    fi
    cmake --build "$build" --target "${fuzzers[@]}" -j "$(nproc)"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
summary=()
for name in "${fuzzers[@]}"; do
    corpus=$build/fuzz/corpus/$name
    artifacts=$build/fuzz/artifacts/$name
    log=$build/fuzz/$name.log
    mkdir -p "$corpus" "$artifacts"
    echo "== $name: ${seconds}s"
    args=(-max_total_time="$seconds" -print_final_stats=1 -max_len=70000
          -artifact_prefix="$artifacts/" -timeout=20 -rss_limit_mb=2048)
    if (( jobs > 1 )); then
        args+=(-jobs="$jobs" -workers="$jobs")
    fi
    rc=0
    (cd "$build/fuzz" && ./"$name" "${args[@]}" "$corpus" "$build/fuzz/seeds/$name") \
        >"$log" 2>&1 || rc=$?
    # The last status line: "#N  DONE  cov: C ft: F corp: ..."; the final stats.
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    # A log without stats lines (a fuzzer that crashed or never started)
    # still gets its summary line: grep finding nothing is no error here.
    runs=$({ grep -E '^stat::number_of_executed_units' "$log" || true; } | awk '{s += $2} END {print s + 0}')
    rate=$({ grep -E '^stat::average_exec_per_sec' "$log" || true; } | awk '{s += $2} END {print s + 0}')
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    files=$(find "$corpus" -type f | wc -l)
    line="$name: ${runs} executions (${rate}/s), cov: ${cov:-?} ft: ${ft:-?}, corpus ${files} files"
    if (( rc != 0 )); then
        line+=", FAILED (exit $rc; see $log and $artifacts)"
        status=1
        grep -E 'ERROR|check failed|runtime error|SUMMARY' "$log" | head -n 20 || true
    fi
    echo "$line"
    summary+=("$line")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
