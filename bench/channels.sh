#!/usr/bin/env bash
# Times brellix --channels against cat of the same files and sox -M on channel files, and shows
# its peak memory on many long ones.
#
# usage: bash bench/channels.sh [--quick]
#   eight: 8 mono files of 10 minutes (48 kHz, 24-bit: 86,400,000 sample bytes each), combined
#          into one 8-channel file; cat writes the same bytes end to end, sox -M interleaves them
#   wide:  64 mono files of an hour each (518,400,000 sample bytes, sparse: no disk taken),
#          combined into standard output sent to /dev/null: peak RSS and time
#   --quick: 1 minute per file on eight, 1 minute per file on wide, 3 rounds
# environment:
#   BRELLIX, BRELLIX_BUILD_DIR, BENCH_DIR as for bench/run.sh; BENCH_ROUNDS (default 5)
#
# Exits 1 when brellix fails or writes a wrong file; speed and memory are only reported.
set -uo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
quick=0
[ "${1:-}" = --quick ] && quick=1
rounds=${BENCH_ROUNDS:-$([ $quick = 1 ] && echo 3 || echo 5)}
minutes=$([ $quick = 1 ] && echo 1 || echo 10)
wide_minutes=$([ $quick = 1 ] && echo 1 || echo 60)

bench_setup
out=$work/channels-out
rm -rf "$out"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
failed=0

# --- eight ------------------------------------------------------------------------------------
bytes=$((minutes * 60 * 48000 * 3))
eight=$work/channels-eight-$minutes
if [ "$(cat "$eight/.complete" 2>/dev/null)" != "$bytes" ]; then
    echo "== generating 8 mono files of $minutes minutes"
    rm -rf "$eight"
    python3 "$here/genwav.py" "$eight" ch 8 "$bytes" 48000 24 1 >"$eight.list" || die "genwav failed"
    mv "$eight.list" "$eight/playlist.txt"
    echo "$bytes" >"$eight/.complete"
fi
mapfile -t files <"$eight/playlist.txt"

# timed LABEL STDOUT CMD...: one run after removing the outputs and sync; prints and keeps
# "LABEL wall_s rss_kib cpu_s".
declare -A walls rsss cpus
timed() {
    local label=$1 stdout=$2
    shift 2
    find "$out" -mindepth 1 -delete
    sync
    timed_run "$stdout" "$work/channels.err" "$@"
    local status=$run_status wall=$run_wall rss=$run_rss cpu=$run_cpu
    walls[$label]+="$wall "
    rsss[$label]=$rss
    cpus[$label]+="$cpu "
    printf '   %-8s %7.3f s wall  %5.2f s cpu  %7s KiB%s\n' "$label" "$wall" "$cpu" "$rss" \
        "$([ $status = 0 ] || echo "  (exit $status)")"
    return $status
}

echo "== brellix: $brellix"
echo "== load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== eight: 8 mono files of $minutes minutes, 48 kHz 24-bit; $rounds rounds"
checked=0
for ((r = 1; r <= rounds; r++)); do
    order=(brellix cat)
    ((r % 2 == 0)) && order=(cat brellix)
    for cmd in "${order[@]}"; do
        if [ "$cmd" = cat ]; then
            timed cat "$out/cat.wav" cat "${files[@]}"
            continue
        fi
        if ! timed brellix "$work/channels.log" "$brellix" --channels "$eight/playlist.txt" "$out/out.wav"; then
            echo "   WRONG: brellix failed: $(tail -n 1 "$work/channels.log")"
            failed=1
            continue
        fi
        if [ $checked = 0 ]; then
            checked=1
            if verdict=$(python3 "$here/channelcheck.py" "$out/out.wav" "${files[@]}"); then
                echo "   check: $verdict"
            else
                echo "   WRONG: $verdict"
                failed=1
            fi
        fi
    done
done
if command -v sox >/dev/null; then
    for ((r = 1; r <= 3; r++)); do timed sox /dev/null sox -M "${files[@]}" "$out/sox.wav"; done
fi

echo
echo "| command | median wall | × cat | median CPU | peak RSS |"
echo "|---|---|---|---|---|"
cat_wall=$(median "${walls[cat]}")
for label in brellix cat sox; do
    [ -n "${walls[$label]:-}" ] || continue
    w=$(median "${walls[$label]}")
    printf '| %s | %s s | %.2f | %s s | %.1f MiB |\n' "$label" "$w" \
        "$(python3 -c "print($w / $cat_wall)")" "$(median "${cpus[$label]}")" \
        "$(python3 -c "print(${rsss[$label]} / 1024)")"
done

# --- wide -------------------------------------------------------------------------------------
wide_bytes=$((wide_minutes * 60 * 48000 * 3))
wide=$work/channels-wide-$wide_minutes
if [ "$(cat "$wide/.complete" 2>/dev/null)" != "$wide_bytes" ]; then
    echo "== making 64 sparse mono files of $wide_minutes minutes"
    rm -rf "$wide"
    mkdir -p "$wide"
    for ((i = 0; i < 64; i++)); do
        f=$wide/w$i.wav
        python3 - "$f" "$wide_bytes" <<'EOF'
import struct, sys
name, size = sys.argv[1], int(sys.argv[2])
with open(name, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + size) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 48000, 144000, 3, 24) + b"data" + struct.pack("<I", size))
    f.truncate(44 + size)
EOF
        echo "$f" >>"$wide/playlist.txt"
    done
    echo "$wide_bytes" >"$wide/.complete"
fi
echo
echo "== wide: 64 sparse mono files of $wide_minutes minutes into standard output (/dev/null)"
if timed wide /dev/null "$brellix" --channels "$wide/playlist.txt" -; then
    echo "   peak RSS $((${rsss[wide]} / 1024)) MiB for $((64 * wide_bytes / 1048576)) MiB of samples"
else
    echo "   WRONG: brellix failed: $(tail -n 1 "$work/channels.err")"
    failed=1
fi
rm -f "$work/channels.err" "$work/channels.log"
echo "== load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ $failed = 0 ] && echo "brellix: all outputs correct" || echo "brellix: FAILED or wrote a wrong output"
exit $failed
