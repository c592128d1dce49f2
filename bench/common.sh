# shellcheck shell=bash
# Sourced by the benchmark scripts (run.sh, channels.sh, timecode.sh): the set-up they share and
# the helpers that time a run. Sourcing it sets here (this folder) and repo, and defines the
# functions; bench_setup does the rest.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

# die TEXT...: the text on standard error after the script's name, and status 2.
die() {
    echo "${0##*/}: $*" >&2
    exit 2
}

# bench_setup: checks for GNU time (the peak RSS) and python3, and sets
#   brellix  the binary to time: $BRELLIX, else built (Release) into $BRELLIX_BUILD_DIR
#            (default build-bench in the repository)
#   work     the work directory, made: $BENCH_DIR (default bench/work), as an absolute name
# Ends the script with status 2 when one cannot be had.
# shellcheck disable=SC2034  # brellix and work are the caller's
bench_setup() {
    [ -x /usr/bin/time ] || die "/usr/bin/time (GNU time) is needed for peak RSS: apt-get install time"
    command -v python3 >/dev/null || die "python3 is needed"

    if [ -n "${BRELLIX:-}" ]; then
        [ -x "$BRELLIX" ] || die "BRELLIX=$BRELLIX is not an executable file"
        brellix=$(cd "$(dirname "$BRELLIX")" && pwd)/$(basename "$BRELLIX")
    else
        local build=${BRELLIX_BUILD_DIR:-$repo/build-bench}
        echo "== building $build/brellix (Release)"
        if [ ! -f "$build/CMakeCache.txt" ]; then
            cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELLIX_TESTS=OFF >/dev/null ||
                die "cmake configure failed"
        fi
        cmake --build "$build" -j2 --target brellix >/dev/null || die "build failed"
        brellix=$build/brellix
    fi

    work=${BENCH_DIR:-$here/work}
    mkdir -p "$work" || die "cannot create $work"
    work=$(cd "$work" && pwd)
}

# seconds_between T0 T1: the seconds from one $EPOCHREALTIME to another, to the millisecond.
seconds_between() { python3 -c "print(f'{$2 - $1:.3f}')"; }

# median VALUES...: the middle one of the values in numeric order (of an even count, the lower of
# the two in the middle); an argument may hold several, separated by spaces.
median() { tr ' ' '\n' <<<"$*" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# timed_run STDOUT STDERR CMD...: runs CMD under GNU time, its standard output and standard error
# to the files named, and sets run_status (its exit status), run_wall (seconds, from
# $EPOCHREALTIME around it), run_rss (its peak RSS in KiB; empty when time wrote nothing) and
# run_cpu (user + sys seconds, to two decimals). The caller removes old outputs and syncs first.
# shellcheck disable=SC2034  # the run_ variables are the caller's
timed_run() {
    local stdout=$1 stderr=$2
    shift 2
    local times=$work/${0##*/}.time t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -f "%M %U %S" -o "$times" "$@" >"$stdout" 2>"$stderr"
    run_status=$?
    t1=$EPOCHREALTIME
    run_wall=$(seconds_between "$t0" "$t1")
    run_rss='' run_cpu=''
    read -r run_rss run_cpu < <(awk 'END {printf "%s %.2f\n", $1, $2 + $3}' "$times")
    rm -f "$times"
}
