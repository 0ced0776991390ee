#!/bin/sh
# Installs the build into a temporary prefix and runs every installed
# program once from there: pk_sac on the demo recording, each batch program
# on its golden cases (files and console compared byte for byte). Also
# checks that every program has its man page and that the documentation
# files are in place.
#
#   check_install.sh CMAKE BUILD_DIR SOURCE_DIR DOC_SUBDIR PROGRAM...
#
# PROGRAM... are the programs that must be installed; a program in bin/
# that this script does not know how to run fails the test, so that every
# installed program stays covered.
set -eu
cmake=$1 build=$2 src=$3 docdir=$4
shift 4

tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
prefix=$tmp/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
}

for program in "$@"; do
    [ -x "$prefix/bin/$program" ] || fail "$program is not installed in bin/"
done
for f in README.md copyright examples/sample.pas examples/pku.ini; do
    [ -f "$prefix/$docdir/$f" ] || fail "$docdir/$f is not installed"
done
# Every picture the installed README shows is installed where its link
# points; lintian's overrides go into the Debian package alone.
for picture in $(sed -n 's/^ *!\[[^]]*\](\([^)]*\)).*/\1/p' "$prefix/$docdir/README.md"); do
    [ -f "$prefix/$docdir/$picture" ] || fail "the README shows $picture, which is not installed"
done
if [ -e "$prefix/share/lintian" ]; then fail "a plain install holds share/lintian"; fi

# Runs a batch program in a fresh folder holding the inputs of one golden
# case and compares what it leaves with the case's expected/ folder.
run_golden() {
    program=$1 case_dir=$2
    work=$tmp/run-$program-$(basename "$case_dir")
    mkdir -p "$work"
    find "$case_dir" -maxdepth 1 -type f -exec cp {} "$work/" \;
    status=0
    (cd "$work" && "$prefix/bin/$program" >"$tmp/stdout" 2>"$tmp/stderr") || status=$?
    [ "$status" -eq 0 ] || { fail "$program ($case_dir): status $status"; cat "$tmp/stderr"; return; }
    [ -s "$tmp/stderr" ] && fail "$program ($case_dir): wrote on standard error"
    if [ -f "$case_dir/expected/stdout" ]; then
        cmp -s "$tmp/stdout" "$case_dir/expected/stdout" || fail "$program ($case_dir): console differs"
    else
        [ -s "$tmp/stdout" ] && fail "$program ($case_dir): unexpected console output"
    fi
    for expected in "$case_dir"/expected/*; do
        name=$(basename "$expected")
        [ "$name" = stdout ] && continue
        cmp -s "$work/$name" "$expected" || fail "$program ($case_dir): $name differs"
    done
}

for path in "$prefix"/bin/*; do
    program=$(basename "$path")
    page=$prefix/share/man/man1/$program.1
    [ -f "$page.gz" ] || [ -f "$page" ] || fail "$program has no man page"
    case $program in
    pk_sac)
        work=$tmp/run-pk_sac
        mkdir -p "$work"
        status=0
        PKU="$src/demo/pku.ini" "$path" -VN -Q+ "$src/demo/sample.pas" "$work" \
            >"$tmp/pk_sac.out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || { fail "pk_sac: status $status"; cat "$tmp/pk_sac.out"; }
        [ -s "$work/sample.pkl" ] || fail "pk_sac: no log file"
        [ -s "$work/sample.qcc" ] || fail "pk_sac: no QC file"
        ls "$work"/*.sac >/dev/null 2>&1 || fail "pk_sac: no SAC file"
        ;;
    pk_campaign)
        # A source tree of one recording, converted with the installed
        # pk_sac beside it; pk_look then draws the result.
        mkdir -p "$tmp/campaign-src/site a"
        cp "$src/demo/sample.pas" "$tmp/campaign-src/site a/"
        status=0
        PKU="$src/demo/pku.ini" "$path" -j 2 "$tmp/campaign-src" "$tmp/campaign-out" \
            >"$tmp/pk_campaign.out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || { fail "pk_campaign: status $status"; cat "$tmp/pk_campaign.out"; }
        ls "$tmp/campaign-out/site a/sample.pas/"*.sac >/dev/null 2>&1 || fail "pk_campaign: no SAC file"
        ;;
    pk_stationxml_merge)
        "$path" --version | grep -q "^pk_stationxml_merge " || fail "pk_stationxml_merge: no version line"
        status=0
        "$path" "$tmp/merged.xml" "$tmp/none.xml" 2>/dev/null || status=$?
        [ "$status" -eq 1 ] || fail "pk_stationxml_merge: status $status for a missing input"
        ;;
    pk_mseed_merge)
        "$path" --version | grep -q "^pk_mseed_merge " || fail "pk_mseed_merge: no version line"
        status=0
        "$path" "$tmp/merged-sds" "$tmp/none" 2>/dev/null || status=$?
        [ "$status" -eq 1 ] || fail "pk_mseed_merge: status $status for a missing staged archive"
        ;;
    pk_look)
        work=$tmp/run-pk_look
        mkdir -p "$work"
        PKU="$src/demo/pku.ini" "$prefix/bin/pk_sac" -VN "$src/demo/sample.pas" "$work" >/dev/null 2>&1 ||
            fail "pk_look: the demo conversion failed"
        status=0
        "$path" "$work" >"$tmp/pk_look.out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || { fail "pk_look: status $status"; cat "$tmp/pk_look.out"; }
        [ -s "$work/quicklook/index.html" ] || fail "pk_look: no index page"
        ls "$work/quicklook/"*.png >/dev/null 2>&1 || fail "pk_look: no picture"
        ;;
    *)
        cases=$src/tests/tools/golden/$program
        if [ -d "$cases" ]; then
            for case_dir in "$cases"/*/; do
                run_golden "$program" "${case_dir%/}"
            done
        else
            fail "$program is installed but this check does not know how to run it"
        fi
        ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "installed and ran:" "$prefix"/bin/*
