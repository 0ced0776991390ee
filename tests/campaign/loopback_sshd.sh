#!/bin/sh
# An SSH server on 127.0.0.1 for the tests of pk_campaign --transfer, with
# its own host key and a user key made here, for the current user:
#
#   loopback_sshd.sh DIR PORT HIDDEN
#
# writes DIR/ssh_config (client settings for the host "pkremote") and then
# runs sshd in the foreground.  sshd runs in a mount namespace of its own in
# which HIDDEN (the test's local folders) is covered by an empty tmpfs and
# the user's home is an empty folder DIR/home: whatever a remote job reads or
# writes, it cannot reach the local paths.  Ends with status 77 (before
# sshd starts) where this cannot be set up: no sshd, ssh or ssh-keygen, not
# root, no mount namespaces.
set -eu
dir=$1 port=$2 hidden=$3
skip() { echo "loopback sshd: $*" >&2; exit 77; }
[ -x /usr/sbin/sshd ] || skip "no /usr/sbin/sshd (package openssh-server)"
command -v ssh >/dev/null || skip "no ssh (package openssh-client)"
command -v ssh-keygen >/dev/null || skip "no ssh-keygen"
command -v unshare >/dev/null || skip "no unshare (package util-linux)"
[ "$(id -u)" -eq 0 ] || skip "not root: cannot hide the local folders from the server"
unshare --mount --propagation private true 2>/dev/null || skip "no mount namespaces here"

user=$(id -un)
home=$(getent passwd "$user" | cut -d: -f6)
[ -d "$home" ] || skip "the home folder of $user does not exist"
mkdir -p "$dir/home"
chmod 700 "$dir"
ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
cp "$dir/user_key.pub" "$dir/authorized_keys"
printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1-2 "$dir/host_key.pub")" >"$dir/known_hosts"
cat >"$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
LogLevel ERROR
EOF
cat >"$dir/ssh_config" <<EOF
Host pkremote
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
EOF
# sshd wants its privilege separation folder; where the system has none, a
# tmpfs on /run inside the namespace gives it one.
exec unshare --mount --propagation private sh -c '
    mount -t tmpfs tmpfs "$1" && mount --bind "$2" "$3" || exit 77
    [ -d /run/sshd ] || { mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd; } || exit 77
    exec /usr/sbin/sshd -D -e -f "$4"' sh "$hidden" "$dir/home" "$home" "$dir/sshd_config"
