#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one for a bounded time, starting from a
# copy of its seed corpus (the repository's corpus is never written). Exits non-zero on any
# crash, leak, timeout, memory blow-up or sanitizer report, printing the input as a hex string.
#
# Usage: fuzz/run.sh [build directory] [seconds per fuzzer]
#   defaults: build-fuzz in the source tree, 60 seconds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-60}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DBRELLIX_FUZZERS=ON \
    -DBRELLIX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target parse_fuzz playlist_fuzz placement_fuzz make_corpus >/dev/null

# A smaller quarantine than the default keeps the playlist reader's 64 KiB buffer from costing
# a fresh mapping on every input; recent frees are still caught.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run NAME SEEDS DICTIONARY
run() {
    local name=$1 seeds=$2 dict=$3
    local dir=$work/$name
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp "$root/fuzz/corpus/$seeds"/* "$dir/corpus/"
    local rc=0
    "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$root/fuzz/$dict" -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
        "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
    local done units
    done=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "$dir/log" | tail -n 1 || true)
    units=$(grep -Eo 'number_of_executed_units: *[0-9]+' "$dir/log" | grep -Eo '[0-9]+$' || true)
    echo "$name: ${done:-stopped after ${units:-an unknown number of} runs}," \
        "corpus now $(ls "$dir/corpus" | wc -l) files, exit status $rc"
    local reported=0
    if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|^finding:' \
        "$dir/log"; then
        reported=1
    fi
    if [ "$rc" -ne 0 ] || [ "$reported" -ne 0 ] || [ -z "$done" ]; then
        failed=1
        echo "---- $name: last lines of its log"
        tail -n 60 "$dir/log"
        for artifact in "$dir"/artifacts/*; do
            [ -e "$artifact" ] || continue
            echo "---- $name: $(basename "$artifact") as hex:"
            od -An -v -tx1 "$artifact" | tr -d ' \n'
            echo
        done
    fi
}

run parse_fuzz wave wave.dict
run playlist_fuzz playlist playlist.dict
run placement_fuzz placement placement.dict

if [ "$failed" -ne 0 ]; then
    echo "fuzzing found a problem"
    exit 1
fi
echo "fuzzing found no problem"
