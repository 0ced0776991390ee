#!/bin/sh
# Campaign benchmark of pk_campaign: how much faster a whole field campaign
# converts on several cores, and where the time that does not scale goes.
#
# Writes COUNT synthetic recordings of SIZE_MB megabytes (bench/make_recording
# pooled, 1 to 4 interleaved units and a seed of their own each, so no two
# files are alike) into WORK_DIR/src, then times, side by side in every
# round, for each N of JOBS:
#   pk_campaign -j N   the whole campaign into an empty output folder
#                      (pk_sac with pk_campaign's -VN, logging on)
#   plain -P N         the same pk_sac runs without pk_campaign: xargs -P N
#                      runs pk_sac -VN on each recording into its own
#                      (made beforehand) folder, console to /dev/null; the
#                      difference to the campaign is the wrapper's cost
#                      (GNU parallel and its perl, the per-job bash, link
#                      checks, markers)
#   copy N streams     the copy limit of the same bytes: xargs -P N runs,
#                      per recording, cat of the input to /dev/null and dd
#                      from /dev/zero of as many bytes as pk_sac writes for
#                      it (SAC files and logs, one file, left in the page
#                      cache like pk_sac's outputs): what the page cache and
#                      the memory let N streams do at best
#   empty -j N         pk_campaign -j N with /bin/true as the converter: the
#                      wrapper alone, the least a campaign of COUNT files
#                      takes whatever the converter's speed
#   parallel -j N      GNU parallel -j N running /bin/true once per
#                      recording: GNU parallel's own share of that
#   spawn N streams    8 x COUNT starts of /bin/true by xargs -P N, about
#                      as many processes as the campaign starts: whether
#                      starting processes gets faster with more cores
# and, given an earlier pk_campaign script BEFORE, "before -j N" beside the
# campaign (before it in every other round); at the end, untimed, the
# outputs of both are compared byte for byte (the time stamp line of the
# logs and the seconds of the markers aside).
#
# Every run starts from the same state: its output folder removed and the
# page cache's dirty pages written out (sync, not timed); the recordings
# stay in the page cache after the first round.  Each line gives the wall
# time, processor time (user + system of everything the run started), the
# speed-up over the first N of JOBS of the same kind, the one-minute load
# average when the run ended, the share of the wall time in which some task
# stalled on I/O and on memory (/proc/pressure), the most dirty page cache
# seen (sampled every 0.2 s) and the pages written back to the disk during
# the run (/proc/vmstat).  REPEAT rounds (environment, default 2) are run;
# the fastest of each kind is shown in the summary, which also gives the
# wrapper's cost per recording and the speed-up the copy allows.  The load
# average is printed at the start and end.  Outputs are removed as soon as
# they are measured, the recordings at the end unless KEEP=1 (a rerun with
# the same COUNT and SIZE_MB then reuses them).
#
#   bench/campaign_bench.sh [COUNT] [SIZE_MB] [WORK_DIR] [JOBS] [BEFORE]
#       defaults: 64, 64, /tmp/pk_campaign_bench, "1 2 4 8", none
#   e.g. git show main:campaign/pk_campaign >/tmp/old_pk_campaign
#        bench/campaign_bench.sh 64 64 /tmp/pk_campaign_bench "1 8" /tmp/old_pk_campaign
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-64}
size_mb=${2:-64}
work=${3:-/tmp/pk_campaign_bench}
jobs=${4:-1 2 4 8}
before=${5:-}
repeat=${REPEAT:-2}
build="$root/build-release"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target pk_sac make_recording >/dev/null
pk_sac="$build/converter/pk_sac"
campaign="$build/campaign/pk_campaign"
[ -z "$before" ] || [ -r "$before" ] || { echo "no pk_campaign '$before'" >&2; exit 2; }
command -v parallel >/dev/null || { echo "GNU parallel is not installed" >&2; exit 2; }

mkdir -p "$work"
# The earlier script runs itself for each job: it needs a name it can run.
if [ -n "$before" ]; then
    mkdir -p "$work/before"
    cp "$before" "$work/before/pk_campaign"
    chmod +x "$work/before/pk_campaign"
fi
rm -rf "$work/out" "$work/copy" "$work/before-out"
stamp="$count x $size_mb MB"
if [ "$(cat "$work/src.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$work/src" "$work/src.stamp"
    mkdir -p "$work/src"
    i=1
    while [ "$i" -le "$count" ]; do
        printf '%s %s\n' "$(printf 'R%03d.pas' "$i")" "$i"
        i=$((i + 1))
    done | xargs -P 4 -n 2 sh -c \
        'exec "$0" pooled "'"$work"'/src/$1" '"$size_mb"' $(($2 % 4 + 1)) $2 >/dev/null' "$build/bench/make_recording"
    echo "$stamp" >"$work/src.stamp"
fi
# Recording paths, one a line (their names hold no blanks).
find "$work/src" -type f -name '*.pas' | LC_ALL=C sort >"$work/list"
# The copy of one recording: COPY-ONE INPUT OUTPUT_BYTES.
cat >"$work/copy-one" <<EOF
#!/bin/sh
cat "\$1" >/dev/null && exec dd if=/dev/zero of="$work/copy/\${1##*/}" bs=1048576 count="\$2" iflag=count_bytes status=none
EOF
chmod +x "$work/copy-one"
# A station file that is not there: every run takes the defaults.
PKU="$work/none.ini"
export PKU

# Sums of the stall times (microseconds) of /proc/pressure/$1 ("some"), and
# of the pages written back (/proc/vmstat nr_written).
pressure() { awk '/^some/ { sub("total=", "", $5); print $5 }' "/proc/pressure/$1" 2>/dev/null || echo 0; }
written() { awk '$1 == "nr_written" { print $2 }' /proc/vmstat; }

# Samples the dirty page cache (kB) every 0.2 s into $work/dirty-peak until
# $work/sampling is removed.
sample_dirty() {
    peak=0
    while [ -e "$work/sampling" ]; do
        d=$(awk '$1 == "Dirty:" { print $2 }' /proc/meminfo)
        [ "$d" -le "$peak" ] || { peak=$d; echo "$peak" >"$work/dirty-peak"; }
        sleep 0.2
    done
}

# timed KIND LABEL COMMAND...: runs COMMAND once into $work/out (made empty
# and synced first), prints one line of figures and keeps the fastest run
# of KIND in $work/best-KIND ("seconds cpu").
timed() {
    t_kind=$1; t_label=$2; shift 2
    rm -rf "$work/out" "$work/copy"
    mkdir -p "$work/out" "$work/copy"
    [ "$t_kind" = "${t_kind#plain}" ] || sed "s|^$work/src/|$work/out/|" "$work/list" | xargs mkdir -p
    sync
    echo 0 >"$work/dirty-peak"
    : >"$work/sampling"
    sample_dirty &
    sampler=$!
    io0=$(pressure io); mem0=$(pressure memory); wr0=$(written)
    status=0
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/console" 2>&1 || status=$?
    io1=$(pressure io); mem1=$(pressure memory); wr1=$(written)
    rm -f "$work/sampling"
    wait "$sampler" || true
    read -r s user sys <"$work/time"
    c=$(awk -v u="$user" -v y="$sys" 'BEGIN { print u + y }')
    if [ "$status" -ne 0 ]; then
        echo "$t_label FAILED (status $status), not counted:"
        tail -n 5 "$work/console"
    elif [ ! -f "$work/best-$t_kind" ] || awk -v a="$s" -v b="$(cut -d' ' -f1 "$work/best-$t_kind")" 'BEGIN { exit !(a < b) }'; then
        echo "$s $c" >"$work/best-$t_kind"
    fi
    awk -v l="$t_label" -v s="$s" -v c="$c" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
        -v io="$((io1 - io0))" -v mem="$((mem1 - mem0))" -v dirty="$(cat "$work/dirty-peak")" \
        -v wr="$((wr1 - wr0))" 'BEGIN {
        if (s <= 0) s = 0.01;
        printf "%-22s %7.2f s  cpu %7.2f s  load %5.2f  io stall %3.0f%%  mem stall %3.0f%%  dirty peak %5.0f MB  written back %5.0f MB\n",
               l, s, c, load, io / 1e4 / s, mem / 1e4 / s, dirty / 1024, wr * 4 / 1024 }'
}

# The bytes pk_sac writes for each recording (SAC files and logs), measured
# once from a plain run: "input output_bytes" lines for the copy.
output_sizes() {
    while read -r f; do
        printf '%s %s\n' "$f" "$(find "$work/out/${f##*/}" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
    done <"$work/list" >"$work/sizes"
}

# Campaign outputs against those of BEFORE: SAC files byte for byte (one
# diff -r), logs and consoles but for the run's time stamp line, markers but
# for their seconds (each side read by one process per kind, so that tens of
# thousands of files take seconds).
same_outputs() {
    a=$1; b=$2
    if ! diff -r -q -x '*.pkl' -x '*.qcc' -x .pk_campaign "$a" "$b" >"$work/diff" 2>&1; then
        echo "    outputs DIFFER: $(head -n 1 "$work/diff")"
        return 0
    fi
    for side in a b; do
        eval "d=\$$side"
        (cd "$d" && find . -type f | LC_ALL=C sort -o "$work/list-$side")
        (cd "$d" && grep -E '\.(pkl|qcc|txt)$' "$work/list-$side" | xargs -r -d '\n' cat |
            sed 's/^System time: .*$//') | cksum >"$work/norm-$side"
        (cd "$d" && grep -E '^\./\.pk_campaign/(done|failed)/' "$work/list-$side" | xargs -r -d '\n' head -q -n 1) |
            cksum >>"$work/norm-$side"
    done
    grep -v '/joblog$' "$work/list-a" >"$work/list-a2"
    grep -v '/joblog$' "$work/list-b" >"$work/list-b2"
    if cmp -s "$work/list-a2" "$work/list-b2" && cmp -s "$work/norm-a" "$work/norm-b"; then
        echo "    before and after: identical outputs and state ($(wc -l <"$work/list-a2") files)"
    else
        echo "    outputs DIFFER: file lists, logs or markers"
    fi
}

in_mb=$(awk -v n="$count" -v s="$size_mb" 'BEGIN { print n * s }')
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$count recordings of $size_mb MB ($in_mb MB), $(nproc) cores, $(free -g | awk '/^Mem/ { print $2 }') GB memory; repeats: $repeat"
rm -f "$work"/best-*
round=1
while [ "$round" -le "$repeat" ]; do
    echo "-- round $round"
    for n in $jobs; do
        # The earlier script first in every other round, so that neither
        # always runs right after the other's writes.
        [ -z "$before" ] || [ $((round % 2)) -eq 1 ] ||
            timed "before-$n" "before -j$n" "$work/before/pk_campaign" -j "$n" --pk-sac "$pk_sac" "$work/src" "$work/out"
        timed "campaign-$n" "pk_campaign -j$n" "$campaign" -j "$n" --pk-sac "$pk_sac" "$work/src" "$work/out"
        [ -z "$before" ] || [ $((round % 2)) -eq 0 ] ||
            timed "before-$n" "before -j$n" "$work/before/pk_campaign" -j "$n" --pk-sac "$pk_sac" "$work/src" "$work/out"
        timed "plain-$n" "plain -P$n" sh -c \
            'sed "s|^\(.*/\)\(.*\)$|\1\2 '"$work"'/out/\2/|" "$1" | exec xargs -P "$2" -n 2 "$3" -VN >/dev/null' \
            sh "$work/list" "$n" "$pk_sac"
        [ -f "$work/sizes" ] || output_sizes
        timed "copy-$n" "copy $n streams" sh -c 'exec xargs -P "$2" -n 2 "$3" <"$1"' \
            sh "$work/sizes" "$n" "$work/copy-one"
        timed "empty-$n" "empty -j$n" "$campaign" -j "$n" --pk-sac /bin/true "$work/src" "$work/out"
        timed "parallel-$n" "parallel -j$n" sh -c 'exec parallel --will-cite -j "$2" /bin/true <"$1"' \
            sh "$work/list" "$n"
        timed "spawn-$n" "spawn $n streams" sh -c \
            'for k in 1 2 3 4 5 6 7 8; do cat "$1"; done | exec xargs -P "$2" -n 1 /bin/true' sh "$work/list" "$n"
    done
    round=$((round + 1))
done
rm -rf "$work/out" "$work/copy"
# Outputs of both scripts side by side, untimed (two folders of outputs in
# the page cache would slow whichever run came second).
if [ -n "$before" ]; then
    n=${jobs##* }
    PKU="$work/none.ini" "$campaign" -j "$n" --pk-sac "$pk_sac" "$work/src" "$work/out" >/dev/null 2>&1 || true
    mv "$work/out" "$work/before-out"
    PKU="$work/none.ini" "$work/before/pk_campaign" -j "$n" --pk-sac "$pk_sac" "$work/src" "$work/out" >/dev/null 2>&1 || true
    echo "-- outputs of -j$n:"
    same_outputs "$work/before-out" "$work/out"
    rm -rf "$work/out" "$work/before-out"
fi

out_mb=$(awk '{ s += $2 } END { printf "%.0f", s / 1048576 }' "$work/sizes")
echo "-- fastest of $repeat ($in_mb MB read, $out_mb MB written per run)"
first=${jobs%% *}
for kind in campaign before plain copy empty parallel spawn; do
    [ -f "$work/best-$kind-$first" ] || continue
    read -r base_s base_c <"$work/best-$kind-$first"
    for n in $jobs; do
        [ -f "$work/best-$kind-$n" ] || { echo "$kind -j$n: no run succeeded"; continue; }
        read -r s c <"$work/best-$kind-$n"
        # Throughput only where the bytes are converted or copied.
        case $kind in empty|parallel|spawn) in_mb=0 ;; esac
        awk -v k="$kind" -v n="$n" -v s="$s" -v c="$c" -v b="$base_s" -v f="$first" \
            -v in_mb="$in_mb" -v out_mb="$out_mb" 'BEGIN {
            if (s <= 0) s = 0.01;
            printf "%-8s -j%-3s %7.2f s  cpu %7.2f s  %5.2fx over -j%s", k, n, s, c, b / s, f
            if (in_mb > 0) printf "  %6.0f MB/s in, %6.0f MB/s out", in_mb / s, out_mb / s
            printf "\n" }'
    done
    in_mb=$(awk -v n="$count" -v s="$size_mb" 'BEGIN { print n * s }')
done
# Where the time of each campaign goes: the wrapper (campaign against the
# plain runs), its floor (the empty campaign) and GNU parallel's part of it,
# the plain runs against the copy of their bytes.
best() { cut -d' ' -f"$2" "$work/best-$1" 2>/dev/null || echo 0; }
for n in $jobs; do
    [ -f "$work/best-campaign-$n" ] && [ -f "$work/best-plain-$n" ] || continue
    awk -v n="$n" -v cs="$(best "campaign-$n" 1)" -v cc="$(best "campaign-$n" 2)" \
        -v ps="$(best "plain-$n" 1)" -v pc="$(best "plain-$n" 2)" -v ks="$(best "copy-$n" 1)" \
        -v es="$(best "empty-$n" 1)" -v gs="$(best "parallel-$n" 1)" -v count="$count" 'BEGIN {
        if (cs <= 0) cs = 0.01;
        if (ps <= 0) ps = 0.01;
        if (ks <= 0) ks = 0.01;
        printf "-j%-3s campaign %.2fx plain: wrapper %+6.2f s (%+5.1f ms per recording), %+6.2f s processor;\n", n, cs / ps,
               cs - ps, (cs - ps) * 1000 / count, cc - pc
        printf "      empty campaign %.2f s (%.0f%% of the campaign; GNU parallel alone %.2f s); plain %.2fx the copy\n",
               es, 100 * es / cs, gs, ps / ks }'
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$work"/best-* "$work"/list* "$work"/norm-* "$work/diff" "$work/console" "$work/time" "$work/dirty-peak" "$work/sizes" "$work/copy-one"
rm -rf "$work/before"
[ "${KEEP:-0}" = 1 ] || rm -rf "$work"
