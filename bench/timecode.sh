#!/usr/bin/env bash
# Times --timecode against the plain join on a 2-hour take of 60 recorder splits (48 kHz 16-bit
# stereo, 1.3 GiB of samples): once with parts that follow each other (--timecode must write the
# plain join's bytes at its speed), once with 5 gaps of 10 s filled with silence. Prints wall
# time, MB/s of output and peak RSS per round, and the medians.
#
# usage: bash bench/timecode.sh
# environment: BRELLIX (binary; default: build it into build-bench), BENCH_DIR (default
# bench/work), BENCH_ROUNDS (default 5)
set -uo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds=${BENCH_ROUNDS:-5}
bench_setup

for set in take-contiguous take-gaps; do
    dir=$work/$set
    gaps=0
    [ "$set" = take-gaps ] && gaps=5
    if [ ! -f "$dir/.complete" ]; then
        echo "== generating $set"
        rm -rf "$dir" && mkdir -p "$dir"
        python3 "$here/genbwf.py" "$dir" 60 120 "$gaps" 10 >"$dir/playlist.txt" || exit 2
        touch "$dir/.complete"
    fi
done

out=$work/timecode-out.wav
trap 'rm -f "$out" "$work/plain.wav"' EXIT
failed=0

# run LABEL DIR ARGS...: rounds of brellix ARGS DIR/playlist.txt out; prints and keeps medians.
run() {
    local label=$1 dir=$2
    shift 2
    local times=()
    for ((r = 1; r <= rounds; r++)); do
        rm -f "$out"
        sync
        timed_run /dev/null "$work/err.txt" "$brellix" "$@" "$dir/playlist.txt" "$out"
        if [ "$run_status" != 0 ]; then
            echo "   $label: brellix failed"
            cat "$work/err.txt"
            failed=1
            return
        fi
        local size rss=$run_rss secs=$run_wall
        size=$(stat -c %s "$out")
        times+=("$secs")
        printf '   %-22s round %s: %7.3f s  %7.0f MB/s  %6s KiB\n' "$label" "$r" "$secs" \
            "$(python3 -c "print($size / 1e6 / $secs)")" "$rss"
    done
    local middle
    middle=$(median "${times[@]}")
    printf '   %-22s median %7.3f s  %7.0f MB/s of output (%s bytes)\n' "$label" "$middle" \
        "$(python3 -c "print($size / 1e6 / $middle)")" "$size"
    eval "median_${label//[^a-z]/_}=$middle"
}

echo "== 60 splits, 2 hours, parts that follow each other"
run plain "$work/take-contiguous"
cp "$out" "$work/plain.wav"
run timecode "$work/take-contiguous" --timecode
cmp -s "$out" "$work/plain.wav" || { echo "   WRONG: --timecode differs from the plain join"; failed=1; }
echo "== the same with 5 gaps of 10 s"
run plain-gaps "$work/take-gaps"
run timecode-gaps "$work/take-gaps" --timecode
python3 - "$median_plain" "$median_timecode" <<'PY'
import sys
plain, timecode = (float(a) for a in sys.argv[1:])
print(f"   --timecode / plain on parts that follow each other: {timecode / plain * 100:.1f} %")
PY
exit $failed
