#!/bin/sh
# Runs the program in a private mount namespace where the system's table of serial ports is a
# fake one and /dev/ttyUSB0 is a pseudo-terminal:  run-with-fake-ports.sh TABLE SLAVE PROGRAM
# Exits 99 when this machine allows no such namespace.
set -eu
table=$1 slave=$2 program=$3

if [ "${TARVEX_IN_NAMESPACE:-}" != 1 ]; then
    TARVEX_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@" || exit 99
fi

work=$(mktemp -d)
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
touch /dev/ttyUSB0
mount --bind "$slave" /dev/ttyUSB0
mount --bind "$table" /sys/class/tty
exec "$program"
