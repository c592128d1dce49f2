#!/usr/bin/env bash
# Times brellix against cat (and sox, ffmpeg, shntool where installed) on generated WAV workloads.
# Beside its file join, brellix also writes the joined file to standard output into `wc -c`
# ("piped"; not on the scale workloads).
#
# usage: bash bench/run.sh [--quick] [--no-peers] [workload...]
#   workloads: big many huge scale (default: all four; with --quick: small big and many only)
#   many lists its files by absolute name and sends brellix's console lines to a file; scale runs
#   1,000, 100,000 and 1,000,000 entries of 4 KiB (the last two in 1,000 folders) to show that the
#   time per entry stays the same; scale-1m alone runs only the largest (inputs: 8 GiB, 1,001,000
#   inodes, made once)
# environment:
#   BRELLIX      brellix binary to time (default: build it into $BRELLIX_BUILD_DIR)
#   BRELLIX_BUILD_DIR  build directory (default: build-bench in the repository)
#   BENCH_DIR    work directory for inputs and outputs (default: bench/work), on the file system
#                being measured; inputs are kept there and reused between runs
#   BENCH_ROUNDS rounds of brellix and cat per workload (default 5, 3 for huge, scale-100k,
#                scale-1m and --quick)
#   BENCH_PEER_ROUNDS rounds of each peer (default 3, 1 for huge and --quick)
#
# Exits 1 when brellix fails or writes a wrong file; speed and memory are only reported.
set -uo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

quick=0
peers_on=1
workloads=()
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        --no-peers) peers_on=0 ;;
        big | many | huge) workloads+=("$arg") ;;
        scale) workloads+=(scale-1k scale-100k scale-1m) ;;
        scale-1m) workloads+=(scale-1m) ;;
        -h | --help)
            sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "unknown argument: $arg (try --help)" >&2
            exit 2
            ;;
    esac
done
if [ ${#workloads[@]} -eq 0 ]; then
    if [ $quick = 1 ]; then
        workloads=(big many)
    else
        workloads=(big many huge scale-1k scale-100k scale-1m)
    fi
fi

# The binary and the work directory.
bench_setup
outdir=$work/out
results=$work/results.tsv
: >"$results"
: >"$work/wrong.txt"
rm -rf "$outdir"
mkdir -p "$outdir"
trap 'rm -rf "$outdir"' EXIT

# Sox keeps every input open at once.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

failed=0
notes=()

# name count data_bytes rate bits channels rounds peer_rounds [folders]
params() {
    local r=${BENCH_ROUNDS:-} p=${BENCH_PEER_ROUNDS:-}
    case "$1:$quick" in
        big:0) echo "big 8 268435452 48000 24 2 ${r:-5} ${p:-3}" ;;  # 256 MiB less 4: whole 6-byte blocks
        big:1) echo "big-quick 8 8388606 48000 24 2 ${r:-3} ${p:-1}" ;;
        many:0) echo "many 5000 32768 44100 16 2 ${r:-5} ${p:-3}" ;;
        many:1) echo "many-quick 500 32768 44100 16 2 ${r:-3} ${p:-1}" ;;
        huge:0) echo "huge 3 1717986918 48000 24 2 ${r:-3} ${p:-1}" ;;  # 1.6 GiB, whole blocks
        huge:1) echo "" ;;
        scale-1k:0) echo "scale-1k 1000 4096 44100 16 2 ${r:-5} ${p:-3}" ;;
        scale-100k:0) echo "scale-100k 100000 4096 44100 16 2 ${r:-3} ${p:-1} 1000" ;;
        scale-1m:0) echo "scale-1m 1000000 4096 44100 16 2 ${r:-3} ${p:-1} 1000" ;;
        scale-*:1) echo "" ;;
    esac
}

# Makes the inputs, playlist.txt and ffmpeg's list.txt unless a finished set is already there.
prepare() {
    local dir=$1 name=$2 count=$3 bytes=$4 rate=$5 bits=$6 channels=$7 folders=$8
    local stamp="$count $bytes $rate $bits $channels${folders:+ in $folders folders}"
    if [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$stamp" ]; then
        return 0
    fi
    # KiB for the inputs (each takes whole 4 KiB blocks) and one output.
    local need=$((count * (((bytes + 44 + 4095) / 4096) * 4) + (count * (bytes + 44)) / 1024))
    local avail inodes
    avail=$(df -Pk "$work" | awk 'NR==2 {print $4}')
    if [ "$avail" -lt $((need + 1048576)) ]; then
        echo "not enough disk for $name: $((avail / 1024)) MiB free, about $((need / 1024)) MiB needed" >&2
        return 1
    fi
    inodes=$(df -Pi "$work" | awk 'NR==2 {print $4}')
    if [[ $inodes =~ ^[0-9]+$ ]] && [ "$inodes" -lt $((count + folders + 100000)) ]; then
        echo "not enough inodes for $name: $inodes free, $((count + folders)) needed" >&2
        return 1
    fi
    echo "== generating $name: $count files of $bytes sample bytes (${rate} Hz, $bits bit, $channels ch)${folders:+ in $folders folders}"
    rm -rf "$dir"
    mkdir -p "$dir"
    python3 "$here/genwav.py" "$dir" "$name" "$count" "$bytes" "$rate" "$bits" "$channels" \
        ${folders:+"$folders"} >"$dir/playlist.txt" || return 1
    sed "s/'/'\\\\''/g; s/^/file '/; s/\$/'/" "$dir/playlist.txt" >"$dir/list.txt"
    echo "$stamp" >"$dir/.complete"
}

# run_timed WORKLOAD COMMAND ROUND STDOUT CMD... : one timed run after removing old output and sync.
# Records "workload command round wall_s rss_kib exit_status cpu_s" in the results file.
last_status=0
run_timed() {
    local wl=$1 label=$2 round=$3 stdout=$4
    shift 4
    clean_out
    sync
    timed_run "$stdout" "$work/$label.err" "$@"
    last_status=$run_status
    local secs=$run_wall rss=$run_rss cpu=$run_cpu
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$wl" "$label" "$round" "$secs" "${rss:-0}" "$last_status" \
        "${cpu:-0}" >>"$results"
    printf '   %-8s round %s: %7.3f s wall  %5.2f s cpu  %6s KiB%s\n' "$label" "$round" "$secs" "${cpu:-0}" "${rss:-?}" \
        "$([ "$last_status" = 0 ] || echo "  (exit $last_status)")"
}

# wrong WORKLOAD TEXT...: brellix failed or wrote a wrong output on the workload.
wrong() {
    local wl=$1
    shift
    echo "   WRONG: $*"
    notes+=("$wl: WRONG: $*")
    echo "$wl" >>"$work/wrong.txt"
    failed=1
}

clean_out() { find "$outdir" -mindepth 1 -delete; }

peer_available() { command -v "$1" >/dev/null; }

bench_workload() {
    local wl=$1 p
    p=$(params "$wl")
    if [ -z "$p" ]; then
        echo "== $wl: not part of --quick, skipped"
        return
    fi
    local name count bytes rate bits channels rounds peer_rounds folders
    read -r name count bytes rate bits channels rounds peer_rounds folders <<<"$p"
    local dir=$work/$name
    if ! prepare "$dir" "$name" "$count" "$bytes" "$rate" "$bits" "$channels" "$folders"; then
        echo "   $name: inputs could not be made; skipped" >&2
        notes+=("$name: inputs could not be made, workload skipped")
        failed=1
        return
    fi
    local -a files
    mapfile -t files <"$dir/playlist.txt"
    local out=$outdir/out.wav
    echo "== $name: $count files${folders:+ in $folders folders}, $(((count * bytes) >> 20)) MiB of samples; $rounds rounds"

    local r brellix_ok=1 checked=0 brellix_bytes=""
    for ((r = 1; r <= rounds; r++)); do
        local order=(brellix piped cat)
        ((r % 2 == 0)) && order=(cat piped brellix)
        for cmd in "${order[@]}"; do
            if [ "$cmd" = piped ]; then
                [[ $name != scale-* ]] || continue
                # The pipeline's status is brellix's when it fails (pipefail); wc counts the bytes.
                run_timed "$name" piped "$r" "$work/piped.count" bash -c \
                    'set -o pipefail; "$@" | wc -c' bash "$brellix" "$dir/playlist.txt" -
                if [ "$last_status" != 0 ]; then
                    wrong "$name" "brellix to standard output failed (exit $last_status):" \
                        "$(tail -n 1 "$work/piped.err")"
                elif [ -n "$brellix_bytes" ] && [ "$(cat "$work/piped.count")" != "$brellix_bytes" ]; then
                    wrong "$name" "brellix sent $(cat "$work/piped.count") bytes to standard output," \
                        "its file has $brellix_bytes"
                fi
                continue
            fi
            if [ "$cmd" = cat ] && [ "$count" -gt 10000 ]; then
                # Too many names for one command line: xargs runs cat a few times.
                run_timed "$name" cat "$r" "$out" xargs -d '\n' -a "$dir/playlist.txt" cat
                [ "$last_status" = 0 ] || notes+=("$name: cat failed (exit $last_status)")
                continue
            elif [ "$cmd" = cat ]; then
                run_timed "$name" cat "$r" "$out" cat "${files[@]}"
                [ "$last_status" = 0 ] || notes+=("$name: cat failed (exit $last_status)")
                continue
            fi
            [ $brellix_ok = 1 ] || continue
            run_timed "$name" brellix "$r" "$work/brellix.log" "$brellix" "$dir/playlist.txt" "$out"
            if [ "$last_status" != 0 ]; then
                brellix_ok=0
                wrong "$name" "brellix failed (exit $last_status): $({ tail -n 1 "$work/brellix.log"
                    tail -n 1 "$work/brellix.err"; } | tr '\n' ' ')"
                continue
            fi
            [ $checked = 0 ] || continue
            checked=1
            brellix_bytes=$(stat -c %s "$out")
            # Checked once per workload, outside the timed region.
            local oks errors leftover verdict
            oks=$(grep -c ': ok\.$' "$work/brellix.log")
            errors=$(grep -c 'error' "$work/brellix.log")
            if [ "$oks" != $((count - 1)) ] || [ "$errors" != 0 ]; then
                wrong "$name" "brellix printed $oks 'ok.' lines and $errors errors for $count files" \
                    "(want $((count - 1)) and 0); first error: $(grep -m 1 error "$work/brellix.log")"
            fi
            leftover=$(find "$outdir" -mindepth 1 ! -name out.wav | head -n 3 | tr '\n' ' ')
            [ -z "$leftover" ] || wrong "$name" "brellix left files beside its output: $leftover"
            if verdict=$(python3 "$here/wavcheck.py" "$out" "$dir/playlist.txt"); then
                echo "   check: $verdict"
                notes+=("$name: brellix output checked: $verdict")
            else
                wrong "$name" "brellix output $verdict"
            fi
            # The same join to standard output, untimed: byte for byte the file.
            if "$brellix" "$dir/playlist.txt" - 2>/dev/null | cmp -s - "$out"; then
                notes+=("$name: brellix to standard output: the file's bytes")
            else
                wrong "$name" "brellix to standard output differs from its file"
            fi
        done
    done

    [ $peers_on = 1 ] || return 0
    # Scale is about brellix's time per entry; the peers' command lines could not hold 100,000 names.
    [[ $name != scale-* ]] || return 0
    local peer
    for peer in sox ffmpeg shntool; do
        if ! peer_available "$peer"; then
            notes+=("$name: $peer not installed, not run")
            continue
        fi
        for ((r = 1; r <= peer_rounds; r++)); do
            case $peer in
                sox)
                    run_timed "$name" sox "$r" /dev/null sox "${files[@]}" "$out" ;;
                ffmpeg)
                    local -a extra=()
                    [ "$name" = huge ] && extra=(-rf64 auto)  # plain RIFF cannot hold it
                    run_timed "$name" ffmpeg "$r" /dev/null ffmpeg -nostdin -hide_banner -loglevel error \
                        -y -f concat -safe 0 -i "$dir/list.txt" -c copy "${extra[@]}" "$out" ;;
                shntool)
                    run_timed "$name" shntool "$r" /dev/null shntool join -q -n -r none -O always -P none \
                        -d "$outdir" -F "$dir/playlist.txt" ;;
            esac
            if [ "$last_status" != 0 ]; then
                notes+=("$name: $peer failed (exit $last_status): $(tail -n 1 "$work/$peer.err")")
                break
            fi
            if [ "$r" = 1 ]; then
                local produced
                produced=$(stat -c %s "$outdir"/*.wav 2>/dev/null | head -n 1)
                notes+=("$name: $peer wrote ${produced:-no} bytes (brellix: ${brellix_bytes:-?})")
            fi
        done
    done
    clean_out
}

echo "== brellix: $brellix"
echo "== work dir: $work ($(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || echo '?'))"
# Other work on the machine shows in the wall times; the load average says how much there was.
echo "== load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for wl in "${workloads[@]}"; do
    bench_workload "$wl"
done
rm -f "$work"/*.err "$work/brellix.log" "$work/piped.count"
echo "== load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
python3 "$here/table.py" "$results" "$work/wrong.txt"

if [ ${#notes[@]} -gt 0 ]; then
    echo
    printf '%s\n' "${notes[@]}"
fi
echo
if [ $failed = 0 ]; then
    echo "brellix: all outputs correct"
else
    echo "brellix: FAILED or wrote a wrong output (see above)"
fi
exit $failed
