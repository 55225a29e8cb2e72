#!/bin/sh
# Runs a cross-built Windows program under Wine, inside the session that wine-session.sh set up
# (its prefix and display). CTest uses this for every Windows test program.
set -eu
if [ "${TARVEX_WINE_SESSION:-}" != 1 ]; then
    echo "wine-run: run the Windows tests through tests/windows/wine-session.sh (make test)" >&2
    exit 1
fi
exec wine "$@"
