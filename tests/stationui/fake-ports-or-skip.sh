#!/bin/sh
# Runs the window's tests inside run-with-fake-ports.sh, or skips them (77, the reason on
# standard error) where the machine gives no private mount namespace, as in a chroot.
#   fake-ports-or-skip.sh RUN_WITH_FAKE_PORTS ARGUMENT...
set -u
fake=$1
shift
if ! why=$("$fake" --probe 2>&1); then
    echo "SKIP: no private mount namespace for the fake port table here: $why" >&2
    exit 77
fi
exec "$fake" "$@"
