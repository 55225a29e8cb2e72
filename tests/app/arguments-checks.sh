#!/bin/sh
# tarvex-programmer --help and --version answer with one line each and exit, with no display and
# no window; a standard output that cannot be written is a failure, not a success.
set -u
program=$1
failed=0
check() { # name, expected status, expected output, arguments...
    name=$1 want_status=$2 want_out=$3
    shift 3
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" 2>&1)
    status=$?
    [ "$status" -eq "$want_status" ] || { echo "FAIL: $name: exit $status, expected $want_status"; failed=1; }
    [ "$out" = "$want_out" ] || { echo "FAIL: $name: printed '$out', expected '$want_out'"; failed=1; }
}
version=$2
check "--version" 0 "tarvex-programmer $version" --version
check "--help" 0 "Usage: tarvex-programmer [--help | --version]: opens the window that programs a Tarvex 5871 accelerometer; tarvex-cli does it from a command line." --help
check "--version after an ignored argument" 0 "tarvex-programmer $version" --ignored --version
env -u DISPLAY "$program" --version >/dev/full 2>/dev/null
[ $? -ne 0 ] || { echo "FAIL: --version into a full disk exited 0"; failed=1; }
exit $failed
