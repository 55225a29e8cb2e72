#!/bin/sh
# The station window's accessibility tree under Xvfb, as a screen reader reads it (AT-SPI): a
# tile of a socket that reaches no port, after a scan, names its socket, the unit and FAILED.
#   accessibility-check.sh TARVEX_STATION      (run under with-xvfb.sh)
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "accessibility-check.sh: SKIP: $*" >&2; exit 77; }
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "at-spi2-core's bus launcher is missing"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing"
command -v xdotool >/dev/null || skip "xdotool is missing"
if [ "${TARVEX_IN_DBUS_SESSION:-}" != 1 ]; then
    # The bus's own notes (an fd limit it may not raise) are dropped; what fails is told on
    # standard output.
    TARVEX_IN_DBUS_SESSION=1 exec dbus-run-session --dbus-daemon=dbus-daemon -- sh "$0" "$@" \
        2>/dev/null
fi

home=$(mktemp -d)
"$launcher" --launch-immediately >/dev/null 2>&1 </dev/null &
launcher_pid=$!
XDG_CONFIG_HOME=$home XDG_STATE_HOME=$home "$program" --port /dev/tarvex-no-such-port \
    --range 4g --threshold 250 --no-record >/dev/null 2>&1 &
station=$!
trap 'kill $station $launcher_pid 2>/dev/null; rm -rf "$home"' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvex Station$' | head -n1)
[ -n "$window" ] || { echo "FAIL: the station window did not map"; exit 1; }
timeout 10 xdotool windowfocus --sync "$window" || exit 1
timeout 10 xdotool type --delay 5 'U-1' && timeout 10 xdotool key Return || exit 1
# The batch of a socket without a port ends at once; the tree is read until it shows the tile.
tries=0
while :; do
    /usr/bin/python3 "$here/atspi-tiles.py" 1 U-1 FAILED >"$home/tree.txt" 2>&1
    status=$?
    [ $status -eq 1 ] && [ $tries -lt 20 ] || break
    tries=$((tries + 1))
    sleep 0.25
done
[ $status -eq 0 ] || cat "$home/tree.txt"
exit $status
