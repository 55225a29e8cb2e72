#!/bin/sh
# Names every test that skipped itself in a CTest run, with its reason, so that a run shows what
# this machine could not test:   skip-report.sh BUILD_DIR/Testing/Temporary/LastTest.log
set -eu
[ -f "$1" ] || exit 0
awk '
    /: Skipped$/ { if ((getline line) > 0) reason = line; if (reason == "") reason = "(no reason given)"; next }
    /^\[  SKIPPED \] [^ ]+ \(/ { if (reason != "") print "skipped: " $4 ": " reason; reason = "" }
' "$1"
