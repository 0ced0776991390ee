#!/bin/sh
# Runs scripts/install-deps against stand-ins for apt-get, dpkg-query, id,
# sudo and sleep (a folder of small scripts that is the whole PATH), so
# that nothing is installed: which packages each purpose asks for, root
# and sudo and neither, waiting while another process holds the package
# lock, giving up after the allowed wait, and other apt-get failures.
#
#   check_install_deps.sh SOURCE_DIR
set -eu
script=$1/scripts/install-deps
tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

demo="cmake g++ make pkg-config libcairo2-dev fonts-dejavu-core libmseed-dev libxml2-dev"
rest="clang libclang-rt-dev parallel python3 openssh-client openssh-server chromium libgtest-dev libbenchmark-dev sac2mseed libxml2-utils mseed2sac groff-base mandoc dpkg-dev debhelper file lintian"

# A fresh set of stand-ins in $tmp/case. FAKE_UID is what id -u says;
# $fake/installed lists the installed packages, $fake/config-only those
# removed with their configuration kept; $fake/locked holds how many more
# apt-get calls find the lock held; $fake/apt-fail makes every apt-get fail.
setup() {
    fake=$tmp/case
    rm -rf "$fake"
    mkdir -p "$fake/bin"
    for tool in cat grep head mktemp rm env; do
        ln -s "$(command -v "$tool")" "$fake/bin/$tool"
    done
    : >"$fake/installed"
    : >"$fake/config-only"
    echo 0 >"$fake/locked"
    cat >"$fake/bin/dpkg-query" <<STUB
#!/bin/sh
pkg=\$3
if grep -qx "\$pkg" "$fake/installed"; then printf 'install ok installed'
elif grep -qx "\$pkg" "$fake/config-only"; then printf 'deinstall ok config-files'
else echo "dpkg-query: no packages found matching \$pkg" >&2; exit 1; fi
STUB
    cat >"$fake/bin/id" <<STUB
#!/bin/sh
echo "\$FAKE_UID"
STUB
    cat >"$fake/bin/sleep" <<STUB
#!/bin/sh
echo "\$1" >>"$fake/sleep.log"
STUB
    cat >"$fake/bin/apt-get" <<STUB
#!/bin/sh
echo "via=\${VIA_SUDO:-none} LC_ALL=\${LC_ALL:-} DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >>"$fake/apt.log"
left=\$(cat "$fake/locked")
if [ "\$left" -gt 0 ]; then
    echo \$((left - 1)) >"$fake/locked"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
if [ -f "$fake/apt-fail" ]; then echo "E: Unable to locate package sac2mseed" >&2; exit 100; fi
STUB
    chmod +x "$fake/bin/"*
}

# sudo as configured by default: the exported environment is not passed on.
add_sudo() {
    cat >"$fake/bin/sudo" <<STUB
#!/bin/sh
exec "$fake/bin/env" -i PATH="\$PATH" VIA_SUDO=sudo "\$@"
STUB
    chmod +x "$fake/bin/sudo"
}

# Runs install-deps with the stand-ins: status, stdout and stderr in
# $status, $out and $err.
run() {
    status=0
    PATH=$fake/bin DEBIAN_FRONTEND=dialog /bin/sh "$script" "$@" >"$fake/out" 2>"$fake/err" || status=$?
    out=$(cat "$fake/out")
    err=$(cat "$fake/err")
}
apt_calls() { cat "$fake/apt.log" 2>/dev/null || true; }
sleeps() { [ -f "$fake/sleep.log" ] && grep -c . "$fake/sleep.log" || echo 0; }
expect_calls() {
    what=$1 want=$2
    got=$(apt_calls)
    [ "$got" = "$want" ] || fail "$what: apt-get calls
$got
-- expected --
$want"
}
words() { echo "$*" | tr -s ' ' | sed 's/^ //'; }

# Purposes and what each installs (as root: no sudo).
for purpose in demo test-all ""; do
    setup
    export FAKE_UID=0
    if [ -n "$purpose" ]; then run "$purpose"; else run; fi
    case $purpose in demo) want=$demo ;; *) want="$demo $rest" ;; esac
    [ "$status" -eq 0 ] || fail "root '$purpose': status $status ($err)"
    expect_calls "root '$purpose'" "via=none LC_ALL=C DEBIAN_FRONTEND=noninteractive update -qq
via=none LC_ALL=C DEBIAN_FRONTEND=noninteractive install -y -qq $(words "$want")"
done

# Only what is missing; a package removed with its configuration kept is missing.
setup
FAKE_UID=0
echo "$demo $rest" | tr ' ' '\n' | grep -v '^clang$\|^lintian$' >"$fake/installed"
echo clang >"$fake/config-only"
run test-all
[ "$status" -eq 0 ] || fail "partly installed: status $status ($err)"
expect_calls "partly installed" "via=none LC_ALL=C DEBIAN_FRONTEND=noninteractive update -qq
via=none LC_ALL=C DEBIAN_FRONTEND=noninteractive install -y -qq clang lintian"

# Nothing missing: no apt-get, no output.
setup
echo "$demo" | tr ' ' '\n' >"$fake/installed"
run demo
if [ "$status" -ne 0 ] || [ -n "$out$err" ]; then
    fail "demo installed: status $status, output '$out$err'"
fi
expect_calls "demo installed" ""

# Not root: through sudo, whose reset environment still gets the settings.
setup
FAKE_UID=1000
add_sudo
run demo
[ "$status" -eq 0 ] || fail "sudo: status $status ($err)"
expect_calls "sudo" "via=sudo LC_ALL=C DEBIAN_FRONTEND=noninteractive update -qq
via=sudo LC_ALL=C DEBIAN_FRONTEND=noninteractive install -y -qq $demo"

# Neither root nor sudo: what to run, and nothing attempted.
setup
run demo
[ "$status" -eq 1 ] || fail "no sudo: status $status"
case $err in
*"apt-get update && apt-get install -y $demo"*) ;;
*) fail "no sudo: the command to run is not shown: $err" ;;
esac
expect_calls "no sudo" ""

# The lock held by another apt-get for three tries: a message, then it goes on.
setup
FAKE_UID=0
echo 3 >"$fake/locked"
run demo
[ "$status" -eq 0 ] || fail "lock: status $status ($err)"
case $out in
*"waiting for it to finish"*"It is held by process 4242"*) ;;
*) fail "lock: no waiting message: $out" ;;
esac
[ "$(sleeps)" -eq 3 ] || fail "lock: $(sleeps) waits, expected 3"
[ "$(apt_calls | grep -c ' update ')" -eq 4 ] || fail "lock: update not tried again: $(apt_calls)"
[ "$(apt_calls | grep -c ' install ')" -eq 1 ] || fail "lock: install not run once: $(apt_calls)"

# Held longer than allowed: gives up with apt-get's status and its message.
setup
echo 99 >"$fake/locked"
INSTALL_DEPS_LOCK_WAIT=10 run demo
[ "$status" -eq 100 ] || fail "lock timeout: status $status"
case $err in
*"Could not get lock"*"gave up after waiting 10 s"*) ;;
*) fail "lock timeout: message: $err" ;;
esac
[ "$(sleeps)" -eq 2 ] || fail "lock timeout: $(sleeps) waits, expected 2"
expect_calls "lock timeout" "$(for _ in 1 2 3; do echo "via=none LC_ALL=C DEBIAN_FRONTEND=noninteractive update -qq"; done)"

# Any other failure: no waiting, apt-get's message and status.
setup
: >"$fake/apt-fail"
run demo
[ "$status" -eq 100 ] || fail "apt failure: status $status"
case $err in *"Unable to locate package"*) ;; *) fail "apt failure: message: $err" ;; esac
[ "$(sleeps)" -eq 0 ] || fail "apt failure: waited"

# Unknown purpose, or more than one: usage, status 2, nothing attempted.
for args in "tests" "demo test-all"; do
    setup
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq 2 ] || fail "'$args': status $status"
    case $err in *"Usage: scripts/install-deps [demo | test-all]"*) ;; *) fail "'$args': usage: $err" ;; esac
    expect_calls "'$args'" ""
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "install-deps: purposes, root and sudo, lock waits and failures as expected"
