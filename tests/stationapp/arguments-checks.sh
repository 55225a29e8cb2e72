#!/bin/sh
# tarvex-station --help and --version answer and exit, with no display and no window.
set -u
program=$1
version=$2
failed=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
[ $? -eq 0 ] && [ "$out" = "tarvex-station $version" ] ||
    { echo "FAIL: --version printed '$out'"; failed=1; }
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help 2>&1)
[ $? -eq 0 ] || { echo "FAIL: --help did not exit 0"; failed=1; }
case $out in
"Usage: tarvex-station [--fixture FILE | --port PORT...] --range 4g|12g"*) ;;
*) echo "FAIL: --help printed '$out'"; failed=1 ;;
esac
env -u DISPLAY "$program" --version >/dev/full 2>/dev/null
[ $? -ne 0 ] || { echo "FAIL: --version into a full disk exited 0"; failed=1; }
exit $failed
