#!/bin/sh
# Conversion benchmark of pk_sac: writes a synthetic recording (three units,
# three channels each, Steim-1, Steim-2 and 32-bit events) of SIZE_MB
# megabytes, converts it with -VN once without logs (-LN) and once with
# logging on, and prints input MB/s, samples/s and peak memory.
#
#   bench/conversion_bench.sh [SIZE_MB] [WORK_DIR]     (defaults: 512, /tmp/pk_bench)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-512}
work=${2:-/tmp/pk_bench}
build="$root/build-release"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target pk_sac make_recording >/dev/null

rm -rf "$work"
mkdir -p "$work"
recording="$work/bench.pas"
"$build/bench/make_recording" bench "$recording" "$size_mb"
input_bytes=$(stat -c %s "$recording")

run() {
    label=$1; shift
    out="$work/out-$label"
    rm -rf "$out"; mkdir -p "$out"
    /usr/bin/time -f "%e %M" -o "$work/time-$label" \
        env PKU="$work/none.ini" "$build/converter/pk_sac" -VN "$@" "$recording" "$out" >/dev/null
    read -r seconds peak_kb < "$work/time-$label"
    sac_bytes=$(find "$out" -name '*.sac' -printf '%s\n' | awk '{s += $1 - 632} END {print s + 0}')
    files=$(find "$out" -name '*.sac' | wc -l)
    awk -v l="$label" -v s="$seconds" -v in_b="$input_bytes" -v sb="$sac_bytes" -v kb="$peak_kb" -v f="$files" 'BEGIN {
        if (s <= 0) s = 0.001;
        printf "%-12s %8.1f MB in %6.2f s  %8.1f MB/s  %12.0f samples/s  peak %6.1f MB  (%d SAC files)\n",
               l, in_b / 1048576, s, in_b / 1048576 / s, sb / 4 / s, kb / 1024, f }'
}

run logs-off -LN
run logs-on -LY
