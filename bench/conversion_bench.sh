#!/bin/sh
# Conversion benchmark of pk_sac.  Writes two synthetic recordings of SIZE_MB
# megabytes with the packet builder: one of UNITS recording units whose
# packets interleave every few packets (as a field computer pooling several
# recorders writes them) and one of a single unit, both with three-channel
# events cycling through Steim-1, Steim-2 and 32-bit data.  Converts them
# with
#   -VN -LN      logging off
#   -VN -LN --mseed DIR   logging off, a miniSEED archive too, beside
#                -VN -LN run again right after it (the ratio of the two is
#                printed; with BEFORE, for both programs)
#   -VN          logging on (the default)
#   -VN -Q+      logging and QC files on
#   defaults     verbose console, written to a file
#   -VN -LN / -VN   the single-unit recording, logging off and on
# and prints input MB/s, samples/s, processor time (user + system) and peak
# memory (the largest of the repeats) of each run; on a shared machine the
# processor time is the steadier figure.  With a second
# pk_sac (BEFORE, e.g. a build of an earlier commit) every case runs with
# both programs one after the other, so that the two columns see the same
# machine load, and the SAC, log and QC files of the two are compared byte
# for byte (the time stamp line of the log headers aside).
#
# After each quiet case (-VN -LN) the copy limit of the same bytes is timed:
# reading the input (cat to /dev/null) and writing as many bytes as the SAC
# files hold (dd from /dev/zero, one file, flushed like the SAC files are not:
# both leave the data in the page cache), and the ratio of each program's
# time (and processor time) to it is printed.  The load average is printed at the start and end.
#
# Each run is repeated REPEAT times (environment, default 3) and the fastest
# is shown, which evens out the noise of a shared machine.
#
#   bench/conversion_bench.sh [SIZE_MB] [WORK_DIR] [BEFORE] [UNITS]
#       defaults: 512, /tmp/pk_bench, none, 4
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-512}
work=${2:-/tmp/pk_bench}
before=${3:-}
units=${4:-4}
repeat=${REPEAT:-3}
build="$root/build-release"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target pk_sac make_recording >/dev/null
after="$build/converter/pk_sac"

rm -rf "$work"
mkdir -p "$work/bin" "$work/bin-after" "$work/bin-before"
cp "$after" "$work/bin-after/pk_sac"
[ -n "$before" ] && cp "$before" "$work/bin-before/pk_sac"
"$build/bench/make_recording" pooled "$work/pooled.pas" "$size_mb" "$units"
"$build/bench/make_recording" pooled "$work/single.pas" "$size_mb" 1

# run ID LABEL PROGRAM_DIR INPUT SWITCHES...: converts into $work/out-ID and
# prints one line of figures.
run() {
    r_id=$1; r_label=$2; r_bin=$3; r_input=$4; shift 4
    # Every run writes into the same folder (its path shows on the console
    # and in the log headers), renamed afterwards.
    out="$work/out"
    rm -rf "$out" "$work/out-$r_id"; mkdir -p "$out"
    # Both programs run under one name: the command line shows in the logs.
    cp "$work/$r_bin/pk_sac" "$work/bin/pk_sac"
    seconds=""; cpu=""; peak_kb=0; k=0
    while [ "$k" -lt "$repeat" ]; do
        rm -rf "$out"; mkdir -p "$out"
        /usr/bin/time -f "%e %M %U %S" -o "$work/time-$r_id" \
            env PKU="$work/none.ini" "$work/bin/pk_sac" "$@" "$r_input" "$out" >"$work/console-$r_id"
        read -r s_k kb_k user_k sys_k < "$work/time-$r_id"
        if [ -z "$seconds" ] || awk -v a="$s_k" -v b="$seconds" 'BEGIN { exit !(a < b) }'; then seconds=$s_k; fi
        c_k=$(awk -v u="$user_k" -v s="$sys_k" 'BEGIN { print u + s }')
        if [ -z "$cpu" ] || awk -v a="$c_k" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then cpu=$c_k; fi
        [ "$kb_k" -gt "$peak_kb" ] && peak_kb=$kb_k
        k=$((k + 1))
    done
    mv "$out" "$work/out-$r_id"
    out="$work/out-$r_id"
    input_bytes=$(stat -c %s "$r_input")
    sac_bytes=$(find "$out" -name '*.sac' -printf '%s\n' | awk '{s += $1 - 632} END {print s + 0}')
    awk -v l="$r_label" -v s="$seconds" -v c="$cpu" -v in_b="$input_bytes" -v sb="$sac_bytes" -v kb="$peak_kb" 'BEGIN {
        if (s <= 0) s = 0.001;
        printf "%-30s %6.2f s %7.1f MB/s %11.0f samples/s  cpu %5.2f s  peak %5.1f MB\n",
               l, s, in_b / 1048576 / s, sb / 4 / s, c, kb / 1024 }'
}

# Same files and console, the time stamp line of the log headers aside.
same_outputs() {
    a="$work/out-$1"; b="$work/out-$2"
    cmp -s "$work/console-$1" "$work/console-$2" || { echo "    console differs"; return; }
    (cd "$a" && find . -type f | sort) > "$work/list-a"
    (cd "$b" && find . -type f | sort) > "$work/list-b"
    cmp -s "$work/list-a" "$work/list-b" || { echo "    file lists differ"; return; }
    while read -r f; do
        case "$f" in
            *.pkl|*.qcc)
                sed 's/^System time: .*$//' "$a/$f" > "$work/norm-a"
                sed 's/^System time: .*$//' "$b/$f" > "$work/norm-b"
                cmp -s "$work/norm-a" "$work/norm-b" || { echo "    $f differs"; return; } ;;
            *) cmp -s "$a/$f" "$b/$f" || { echo "    $f differs"; return; } ;;
        esac
    done < "$work/list-a"
    echo "    outputs identical ($(wc -l < "$work/list-a") files)"
}

# copy_limit INPUT SAC_BYTES: the fastest of REPEAT copies of the same bytes,
# in seconds and processor seconds (stored in $copy_s and $copy_cpu and
# printed).
copy_limit() {
    c_in=$1; c_bytes=$2; copy_s=""; copy_cpu=""; k=0
    while [ "$k" -lt "$repeat" ]; do
        rm -f "$work/copy"
        /usr/bin/time -f "%e %U %S" -o "$work/time-copy" sh -c \
            'cat "$1" > /dev/null && dd if=/dev/zero of="$2" bs=1048576 count="$3" iflag=count_bytes status=none' \
            sh "$c_in" "$work/copy" "$c_bytes"
        read -r s_k user_k sys_k < "$work/time-copy"
        if [ -z "$copy_s" ] || awk -v a="$s_k" -v b="$copy_s" 'BEGIN { exit !(a < b) }'; then copy_s=$s_k; fi
        c_k=$(awk -v u="$user_k" -v s="$sys_k" 'BEGIN { print u + s }')
        if [ -z "$copy_cpu" ] || awk -v a="$c_k" -v b="$copy_cpu" 'BEGIN { exit !(a < b) }'; then copy_cpu=$c_k; fi
        k=$((k + 1))
    done
    rm -f "$work/copy"
    awk -v s="$copy_s" -v c="$copy_cpu" -v in_b="$(stat -c %s "$c_in")" -v sb="$c_bytes" 'BEGIN {
        printf "%-30s %6.2f s  cpu %5.2f s  (cat of %.0f MB, dd of %.0f MB)\n", "copy limit", s, c, in_b / 1048576, sb / 1048576 }'
}

# ratio LABEL SECONDS CPU_SECONDS: the times against the copy limit's.
ratio() {
    awk -v l="$1" -v s="$2" -v c="$3" -v cs="$copy_s" -v cc="$copy_cpu" 'BEGIN {
        if (cs <= 0) cs = 0.001;
        if (cc <= 0) cc = 0.001;
        printf "    %-26s %5.2fx the copy limit (time), %5.2fx (processor time)\n", l, s / cs, c / cc }'
}

# case_run ID LABEL INPUT SWITCHES...
case_run() {
    id=$1; case_label=$2; input=$3; shift 3
    run "$id-after" "$case_label  after" bin-after "$input" "$@"
    after_s=$seconds; after_cpu=$cpu
    case_sac_bytes=$(find "$work/out-$id-after" -name '*.sac' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    if [ -n "$before" ]; then
        run "$id-before" "$case_label  before" bin-before "$input" "$@"
        before_s=$seconds; before_cpu=$cpu
        same_outputs "$id-after" "$id-before"
        rm -rf "$work/out-$id-before"
    fi
    rm -rf "$work/out-$id-after"
    case "$id" in
        *-ln)
            copy_limit "$input" "$case_sac_bytes"
            ratio "after" "$after_s" "$after_cpu"
            [ -n "$before" ] && ratio "before" "$before_s" "$before_cpu" ;;
    esac
    return 0
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "recordings: $size_mb MB of $units interleaved units, $size_mb MB of one unit"
case_run pooled-ln "$units units -VN -LN" "$work/pooled.pas" -VN -LN
# The same conversion writing a miniSEED archive too (into the output folder,
# so that every repeat starts from an empty archive), right after the one
# without it.
# mseed_pair LABEL PROGRAM_DIR: the two runs one after the other, and the
# time and processor time of the archive run against the plain one.
mseed_pair() {
    run pooled-mseed "$units units -VN -LN --mseed  $1" "$2" "$work/pooled.pas" -VN -LN --mseed "$work/out/archive"
    mseed_s=$seconds; mseed_cpu=$cpu
    run pooled-plain "$units units -VN -LN  $1 (again)" "$2" "$work/pooled.pas" -VN -LN
    awk -v l="$1" -v a="$mseed_s" -v b="$seconds" -v ac="$mseed_cpu" -v bc="$cpu" 'BEGIN {
        if (b <= 0) b = 0.001;
        if (bc <= 0) bc = 0.001;
        printf "    %-26s %5.2fx the time of -VN -LN, %5.2fx its processor time\n", l " --mseed", a / b, ac / bc }'
    rm -rf "$work/out-pooled-mseed" "$work/out-pooled-plain"
}
mseed_pair after bin-after
# (An earlier build without the option is left out.)
if [ -n "$before" ] && "$work/bin-before/pk_sac" --help 2>/dev/null | grep -q -- --mseed; then
    mseed_pair before bin-before
fi
case_run pooled-log "$units units -VN" "$work/pooled.pas" -VN
case_run pooled-qc "$units units -VN -Q+" "$work/pooled.pas" -VN -Q+
case_run pooled-defaults "$units units defaults" "$work/pooled.pas"
case_run single-ln "1 unit -VN -LN" "$work/single.pas" -VN -LN
case_run single-log "1 unit -VN" "$work/single.pas" -VN
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
