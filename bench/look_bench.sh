#!/bin/sh
# Quick-look benchmark of pk_look against the conversion it follows.
# Writes a synthetic recording of SIZE_MB megabytes of UNITS interleaved
# recording units (bench/make_recording), converts it with pk_sac -VN -LN,
# then draws the quick look of that output folder with pk_look -j 1 and
# -j JOBS (and, given an earlier pk_look BEFORE, with that one too, one
# after the other so that all see the same machine load).  Prints the wall
# time, processor time and peak memory of each run and its ratio to the
# conversion's wall time, the -j 1 / -j JOBS speed-up, and whether the
# pictures and the page of every run are byte for byte those of the first.
# The load average is printed before and after.
#
# Each run is repeated REPEAT times (environment, default 3); the fastest
# is shown.
#
#   bench/look_bench.sh [SIZE_MB] [WORK_DIR] [BEFORE] [UNITS] [JOBS]
#       defaults: 512, /tmp/pk_look_bench, none, 4, 8
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-512}
work=${2:-/tmp/pk_look_bench}
before=${3:-}
units=${4:-4}
jobs=${5:-8}
repeat=${REPEAT:-3}
build="$root/build-release"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target pk_sac pk_look make_recording >/dev/null

rm -rf "$work"
mkdir -p "$work"
cp "$build/campaign/pk_look" "$work/pk_look-after"
[ -n "$before" ] && cp "$before" "$work/pk_look-before"
"$build/bench/make_recording" pooled "$work/rec.pas" "$size_mb" "$units"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# timed LABEL COMMAND...: runs COMMAND REPEAT times; prints the label and
# sets seconds, cpu and peak_mb (fastest wall time, its processor time, the
# largest peak memory).
timed() {
    t_label=$1; shift
    seconds=""; cpu=""; peak_kb=0; k=0
    while [ "$k" -lt "$repeat" ]; do
        [ -n "${t_reset:-}" ] && eval "$t_reset"
        /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || true
        read -r s_k kb_k user_k sys_k < "$work/time"
        c_k=$(awk -v u="$user_k" -v s="$sys_k" 'BEGIN { print u + s }')
        if [ -z "$seconds" ] || awk -v a="$s_k" -v b="$seconds" 'BEGIN { exit !(a < b) }'; then
            seconds=$s_k; cpu=$c_k
        fi
        [ "$kb_k" -gt "$peak_kb" ] && peak_kb=$kb_k
        k=$((k + 1))
    done
    peak_mb=$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }')
    [ "$seconds" = "0.00" ] && seconds=0.01
    printf "%-28s %7.2f s  cpu %7.2f s  peak %6.1f MB" "$t_label" "$seconds" "$cpu" "$peak_mb"
}

t_reset='rm -rf "$work/sac"; mkdir -p "$work/sac"'
timed "pk_sac -VN -LN" env PKU="$work/none.ini" "$build/converter/pk_sac" -VN -LN "$work/rec.pas" "$work/sac"
echo
convert=$seconds
sac_mb=$(find "$work/sac" -name '*.sac' -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s / 1048576}')
echo "    $(find "$work/sac" -name '*.sac' | wc -l) SAC files, $sac_mb MB"

# look ID LABEL PROGRAM SWITCHES...: the quick look into $work/look-ID.
t_reset='rm -rf "$work/sac/quicklook"'
look() {
    l_id=$1; l_label=$2; l_prog=$3; shift 3
    timed "$l_label" "$l_prog" "$@" "$work/sac"
    awk -v s="$seconds" -v c="$convert" 'BEGIN { printf "  %5.2fx the conversion\n", s / c }'
    rm -rf "$work/look-$l_id"
    mv "$work/sac/quicklook" "$work/look-$l_id"
    cp "$work/stderr" "$work/look-$l_id.stderr"
    eval "seconds_$l_id=$seconds"
}

# same ID: the quick look of run ID against that of the first run.
same() {
    if diff -r "$work/look-$first" "$work/look-$1" >/dev/null &&
        cmp -s "$work/look-$first.stderr" "$work/look-$1.stderr"; then
        echo "    $1: pictures, page and messages identical to $first ($(ls "$work/look-$1" | wc -l) files)"
    else
        echo "    $1: DIFFERS from $first"
    fi
}

first=j1
look j1 "pk_look -j 1" "$work/pk_look-after" -j 1
look jn "pk_look -j $jobs" "$work/pk_look-after" -j "$jobs"
if [ -n "$before" ]; then
    look before "before: pk_look" "$work/pk_look-before"
fi
awk -v a="$seconds_j1" -v b="$seconds_jn" -v j="$jobs" \
    'BEGIN { printf "-j %s against -j 1: %.2fx faster\n", j, a / b }'
if [ -n "$before" ]; then
    awk -v a="$seconds_before" -v b="$seconds_j1" \
        'BEGIN { printf "one thread against the earlier build: %.2fx faster\n", a / b }'
fi
same jn
[ -n "$before" ] && same before
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
