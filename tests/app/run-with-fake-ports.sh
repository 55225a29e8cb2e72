#!/bin/sh
# Runs the program in a private mount namespace where the system's table of serial ports is a
# fake one and /dev/ttyUSB0 is a pseudo-terminal, and /dev/ttyUSB1 the next one if given:
#   run-with-fake-ports.sh TABLE SLAVE [SLAVE...] PROGRAM
#   run-with-fake-ports.sh TABLE SLAVE [SLAVE...] -- PROGRAM [ARGUMENT...]
# Exits 99 with the reason on standard error when a mount is refused inside the namespace;
# when the namespace itself is refused, with unshare's status and message.
#   run-with-fake-ports.sh --probe
# sets up the very same namespace around `true` (the real table, /dev/null as the port) and
# exits 0 when it can be had, 99 with the reason on standard error when not: tests ask it
# before they start the program, so that a machine without the namespace skips them at once.
set -eu

if [ "${1:-}" = --probe ]; then
    "$0" /sys/class/tty /dev/null true || exit 99
    exit 0
fi
if [ $# -lt 3 ]; then
    echo "usage: $0 TABLE SLAVE [SLAVE...] [--] PROGRAM [ARGUMENT...] | --probe" >&2
    exit 2
fi

# --propagation private fails with EINVAL where / is no mount point (a chroot), and without
# root with EPERM; either way nothing below may run in the host's namespace.
if [ "${TARVEX_IN_NAMESPACE:-}" != 1 ]; then
    TARVEX_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

# The real /dev stays reachable under a directory of our own while a tmpfs takes its place.
work=$(mktemp -d)
# rmdir only: while /dev is bound there, a recursive removal would reach the real nodes.
trap 'umount -R "$work/dev" 2>/dev/null; rmdir "$work/dev" "$work" 2>/dev/null' EXIT
mkdir "$work/dev"
mount --rbind /dev "$work/dev" || exit 99
mount -t tmpfs tmpfs /dev || exit 99
for node in null zero full random urandom tty ptmx; do
    [ -e "$work/dev/$node" ] || continue
    touch "/dev/$node"
    mount --bind "$work/dev/$node" "/dev/$node"
done
for dir in pts shm; do
    mkdir "/dev/$dir"
    mount --rbind "$work/dev/$dir" "/dev/$dir"
done
table=$1
shift
# The slaves, up to -- or the last argument, are bound at /dev/ttyUSB0, /dev/ttyUSB1, ... in turn.
n=0
while [ $# -gt 1 ] && [ "$1" != -- ]; do
    touch "/dev/ttyUSB$n"
    mount --bind "$1" "/dev/ttyUSB$n"
    n=$((n + 1))
    shift
done
[ "$1" = -- ] && shift
mount --bind "$table" /sys/class/tty
# The binds hold what they need; the directory must not stay behind in /tmp.
umount -R "$work/dev"
rmdir "$work/dev" "$work"
trap - EXIT
exec "$@"
