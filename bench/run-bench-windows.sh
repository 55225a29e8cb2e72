#!/bin/sh
# The Windows rows of make bench, measured under Wine: start-up of the cross-built program
# against the cross-built minimal frame, run alternately in one warm Wine prefix, and the size of
# the .exe. Prints rows for run-bench.sh's table on standard output; when there is no Windows
# build or no Wine, prints none and says why on standard error.
#
#   bench/run-bench-windows.sh WINDOWS_BUILD_DIR MAP_TIME
set -eu

build=${1:?usage: run-bench-windows.sh WINDOWS_BUILD_DIR MAP_TIME}
mapTime=${2:?usage: run-bench-windows.sh WINDOWS_BUILD_DIR MAP_TIME}
here=$(cd "$(dirname "$0")" && pwd)
program=$build/tarvex-programmer.exe
floorProgram=$build/bench_minimal_frame.exe

if [ -z "${TARVEX_WINE_SESSION:-}" ]; then
    if [ ! -f "$program" ] || [ ! -f "$floorProgram" ]; then
        echo "Windows figures skipped: no Windows build in $build (make windows)" >&2
        exit 0
    fi
    for tool in wine wineserver; do
        command -v $tool >/dev/null || { echo "Windows figures skipped: $tool is not installed" >&2; exit 0; }
    done
    session=$(mktemp -d)
    trap 'rm -rf "$session"' EXIT INT TERM
    # A Wine prefix and an Xvfb of its own, both gone afterwards; the rows come back in a file.
    BENCH_WINDOWS_ROWS=$session/rows "$here/../tests/windows/wine-session.sh" "$session" \
        sh "$0" "$@" >&2
    cat "$session/rows"
    exit 0
fi
exec >&2

runs=${BENCH_WINDOWS_RUNS:-11}
warmups=2
title="Tarvex - Accelerometer"
floorTitle="Minimal Frame"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fixed() { awk -v d="$1" -v v="$2" 'BEGIN { printf "%.*f", d, v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
lowest() { sort -n "$1" | head -n 1; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# start NAME TITLE PROGRAM: one start under Wine; appends the time to the map and the processor
# time of the program's process to NAME.ms and NAME.cpu. The program is killed once mapped, so
# it never stores settings: every start is a first start.
start() {
    line=$("$mapTime" "$2" 60000 wine "$3") || { echo "no window \"$2\" from $3 under Wine" >&2; exit 1; }
    echo "$line" | awk '{ print $1 }' >>"$work/$1.ms"
    echo "$line" | awk '{ print $4 }' >>"$work/$1.cpu"
    # The killed process's wineserver bookkeeping, before the next start.
    sleep 0.5
}

echo "Windows under Wine: warming the prefix ($warmups starts of each)..."
i=0
while [ $i -lt $warmups ]; do
    start warm "$title" "$program"
    start warm "$floorTitle" "$floorProgram"
    i=$((i + 1))
done

echo "Windows under Wine: $runs starts of each, interleaved..."
i=0
while [ $i -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then
        start ours "$title" "$program"
        start floor "$floorTitle" "$floorProgram"
    else
        start floor "$floorTitle" "$floorProgram"
        start ours "$title" "$program"
    fi
    i=$((i + 1))
done
oursMs=$(fixed 1 "$(median "$work/ours.ms")")
floorMs=$(fixed 1 "$(median "$work/floor.ms")")
oursLowest=$(fixed 1 "$(lowest "$work/ours.ms")")
floorLowest=$(fixed 1 "$(lowest "$work/floor.ms")")
startRatio=$(ratio "$oursMs" "$floorMs")
oursCpu=$(fixed 1 "$(median "$work/ours.cpu")")
floorCpu=$(fixed 1 "$(median "$work/floor.cpu")")
cpuRatio=$(ratio "$oursCpu" "$floorCpu")

x86_64-w64-mingw32-strip -o "$work/ours.exe" "$program"
x86_64-w64-mingw32-strip -o "$work/floor.exe" "$floorProgram"
oursSize=$(mib "$(stat -c %s "$program")")
oursStripped=$(mib "$(stat -c %s "$work/ours.exe")")
floorSize=$(mib "$(stat -c %s "$floorProgram")")
floorStripped=$(mib "$(stat -c %s "$work/floor.exe")")
sizeRatio=$(ratio "$(stat -c %s "$work/ours.exe")" "$(stat -c %s "$work/floor.exe")")

wineVersion=$(wine --version)
{
    echo "| Windows under Wine ($wineVersion): start-up, exec of wine to MapNotify of the main window (median of $runs; lowest) | $oursMs ms; $oursLowest ms | $floorMs ms; $floorLowest ms (minimal frame under Wine) | $startRatio | | |"
    echo "| Windows under Wine: start-up, processor time of the program's own process by then (median of $runs) | $oursCpu ms | $floorCpu ms (minimal frame under Wine) | $cpuRatio | | |"
    echo "| Windows: size of tarvex-programmer.exe, as built / stripped as shipped | $oursSize / $oursStripped MiB | $floorSize / $floorStripped MiB (minimal frame) | $sizeRatio | | |"
} >"$BENCH_WINDOWS_ROWS"
