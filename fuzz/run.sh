#!/usr/bin/env bash
# Runs each fuzzer for SECONDS seconds and prints its executions and coverage.
#
#     fuzz/run.sh [SECONDS]          (default 60)
#     fuzz/run.sh --merge            minimise the working corpora into fuzz/corpus/
#
# Builds the "fuzz" preset first when its fuzzers are missing. Environment:
#   VELTORIX_FUZZ_DIR  the build folder (default build/fuzz)
#   FUZZ_JOBS          fuzzing processes per fuzzer, sharing one corpus (default 1)
#   FUZZ_RUNS          executions per process, in place of the time limit
# Each fuzzer grows a working corpus in <build>/fuzz/corpus/<name>, which
# starts from a copy of the repository's minimised corpus fuzz/corpus/<name>
# and from the seeds copied at configure time; the repository's corpus is only
# read. A crash leaves its input as <build>/fuzz/artifacts/<name>/crash-* and
# makes the script fail.
#
# After a long run, --merge replaces fuzz/corpus/<name> with the smallest set
# of inputs, from it, the working corpus and the seeds, that keeps every
# feature any of them reaches (libFuzzer's -merge=1), but only when that set
# reaches more features than the stored corpus does; otherwise the stored
# corpus is left as it is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTORIX_FUZZ_DIR:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}
fuzzers=(fuzz_dictionary fuzz_exports fuzz_requests fuzz_release)
merge=0
if [[ ${1:-} == --merge ]]; then
    merge=1
    shift
fi
seconds=${1:-60}

missing=0
for name in "${fuzzers[@]}"; do
    [[ -x $build/fuzz/$name ]] || missing=1
done
if (( missing )); then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        (cd "$root" && cmake --preset fuzz)
    fi
    cmake --build "$build" --target "${fuzzers[@]}" -j "$(nproc)"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-max_len=70000 -timeout=20 -rss_limit_mb=2048)

# merge_features FUZZER OUT DIR...: merges DIR... into the empty folder OUT
# (libFuzzer's -merge=1) and prints how many features the inputs reach.
merge_features() {
    local name=$1 out=$2 log=$build/fuzz/$1-merge.log
    shift 2
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$build/fuzz" && ./"$name" -merge=1 "${common[@]}" "$out" "$@") >"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; return 1; }
    sed -nE 's/^MERGE-OUTER: [0-9]+ new files with ([0-9]+) new features added.*/\1/p' "$log" |
        tail -n 1 | grep . || { echo "$name: no MERGE-OUTER line in $log" >&2; return 1; }
}

if (( merge )); then
    for name in "${fuzzers[@]}"; do
        kept=$root/fuzz/corpus/$name
        seeds=$build/fuzz/seeds/$name
        fresh=$build/fuzz/merged/$name
        mkdir -p "$kept" "$build/fuzz/corpus/$name"
        # What the stored corpus reaches (with the seeds, which every run
        # reads), against what the smallest set of inputs from it, the working
        # corpus and the seeds reaches: a short run cannot replace the stored
        # corpus with a poorer one.
        before=$(merge_features "$name" "$build/fuzz/merged/$name-stored" "$kept" "$seeds")
        after=$(merge_features "$name" "$fresh" "$kept" "$build/fuzz/corpus/$name" "$seeds")
        rm -rf "$build/fuzz/merged/$name-stored"
        if (( after <= before )); then
            echo "$name: the merge reaches $after features, the stored corpus $before:" \
                "fuzz/corpus/$name left as it is ($(find "$kept" -type f | wc -l) files)"
            continue
        fi
        # The seeds are read by every run anyway.
        for input in "$fresh"/*; do
            for seed in "$seeds"/*; do
                if cmp -s "$input" "$seed"; then
                    rm "$input"
                    break
                fi
            done
        done
        rm -rf "$kept"
        mv "$fresh" "$kept"
        echo "$name: $after features (the stored corpus had $before):" \
            "$(find "$kept" -type f | wc -l) files, $(du -sb "$kept" | cut -f1) bytes" \
            "in fuzz/corpus/$name"
    done
    exit 0
fi

status=0
summary=()
for name in "${fuzzers[@]}"; do
    corpus=$build/fuzz/corpus/$name
    artifacts=$build/fuzz/artifacts/$name
    logs=$build/fuzz/logs/$name
    mkdir -p "$corpus" "$artifacts"
    rm -rf "$logs"
    mkdir -p "$logs"
    if [[ -d $root/fuzz/corpus/$name ]]; then
        cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
    fi
    args=(-print_final_stats=1 "${common[@]}" -artifact_prefix="$artifacts/")
    if [[ -n ${FUZZ_RUNS:-} ]]; then
        args+=(-runs="$FUZZ_RUNS")
        echo "== $name: $FUZZ_RUNS executions x $jobs"
    else
        args+=(-max_total_time="$seconds")
        echo "== $name: ${seconds}s x $jobs"
    fi
    if (( jobs > 1 )); then
        # Each job logs to fuzz-<n>.log in its working folder.
        args+=(-jobs="$jobs" -workers="$jobs")
    fi
    touch "$logs/start"
    rc=0
    (cd "$logs" && "$build/fuzz/$name" "${args[@]}" "$corpus" "$build/fuzz/seeds/$name") \
        >"$logs/main.log" 2>&1 || rc=$?
    # Each process's last status line "#N  DONE  cov: C ft: F corp: ...", and
    # its final stats; executions add up, coverage is the best process's.
    # With several jobs, main.log repeats the jobs' own logs. A log without
    # stats lines (a fuzzer that crashed or never started) still gets its
    # summary line: grep finding nothing is no error here.
    own=("$logs/main.log")
    if (( jobs > 1 )) && compgen -G "$logs/fuzz-*.log" >/dev/null; then
        own=("$logs"/fuzz-*.log)
    fi
    runs=$(cat "${own[@]}" | { grep -E '^stat::number_of_executed_units' || true; } |
        awk '{s += $2} END {print s + 0}')
    rate=$(cat "${own[@]}" | { grep -E '^stat::average_exec_per_sec' || true; } |
        awk '{s += $2} END {print s + 0}')
    cov=$(cat "${own[@]}" | sed -nE 's/^#[0-9]+.* cov: ([0-9]+).*/\1/p' | sort -n | tail -n 1)
    ft=$(cat "${own[@]}" | sed -nE 's/^#[0-9]+.* ft: ([0-9]+).*/\1/p' | sort -n | tail -n 1)
    files=$(find "$corpus" -type f | wc -l)
    crashes=$(find "$artifacts" -type f -newer "$logs/start" | wc -l)
    line="$name: ${runs} executions (${rate}/s), cov: ${cov:-?} ft: ${ft:-?}, corpus ${files} files"
    line+=", ${crashes} crash/leak/timeout inputs"
    if (( rc != 0 || crashes != 0 )); then
        line+=", FAILED (exit $rc; see $logs and $artifacts)"
        status=1
        cat "$logs"/*.log | grep -E 'ERROR|check failed|runtime error|SUMMARY' | head -n 20 || true
    fi
    echo "$line"
    summary+=("$line")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
