#!/bin/sh
# Compares two bench builds (make bench's build-bench, or the same built from an older commit)
# on the rows a change of the tree can move, in one run, the builds' runs interleaved (A B, then
# B A, ...), so that the load of a shared machine falls on both alike:
#
#   bench/compare-builds.sh OLD_BUILD NEW_BUILD [ROUNDS]
#
# start-up (each build's program beside its own minimal frame), the window's Program (one timed
# press a round), tarvex-cli program from exec to exit. Prints, per row, each build's median and
# spread (min, quartiles, max) and the ratio new/old of the medians.
set -eu

old=${1:?usage: compare-builds.sh OLD_BUILD NEW_BUILD [ROUNDS]}
new=${2:?usage: compare-builds.sh OLD_BUILD NEW_BUILD [ROUNDS]}
rounds=${3:-15}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TARVEX_BENCH_ON_XVFB:-}" ]; then
    TARVEX_BENCH_ON_XVFB=1 exec "$here/../tests/support/with-xvfb.sh" sh "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# The new programs record every operation: in this run's folder, never the user's.
XDG_STATE_HOME=$work/state
export XDG_STATE_HOME
mkdir -p "$XDG_STATE_HOME"

title="Tarvex - Accelerometer"
floorTitle="Minimal Frame"
mapTime=$new/bench_map_time
fakePorts=$here/../tests/app/run-with-fake-ports.sh

# cli BUILD: where the build put tarvex-cli
cli() {
    for path in "$1/tarvex/src/cli/tarvex-cli" "$1/tarvex/src/tarvex-cli" "$1/tarvex/tarvex-cli"; do
        [ -x "$path" ] && { echo "$path"; return; }
    done
    echo "no tarvex-cli in $1" >&2
    exit 1
}
oldCli=$(cli "$old")
newCli=$(cli "$new")

# start NAME TITLE PROGRAM: one start in a fresh settings home, its time appended to NAME.ms
# and its processor time to NAME.cpu
start() {
    home=$(mktemp -d "$work/home.XXXXXX")
    line=$(XDG_CONFIG_HOME=$home "$mapTime" "$2" 20000 "$3")
    echo "$line" | awk '{ print $1 }' >>"$work/$1.ms"
    echo "$line" | awk '{ print $4 }' >>"$work/$1.cpu"
    rm -rf "$home"
}
# press NAME BUILD: one warm press and one timed press of Program in the build's window
press() {
    "$2/bench_program" 1 | awk '/^run/ { print $3 }' >>"$work/$1.program"
}
# program NAME BUILD CLI: one tarvex-cli program, exec to exit (and 3 pairs of --version starts)
program() {
    "$2/bench_cli" "$3" "$2/bench_trivial" "$2/bench_exec_time" "$fakePorts" 1 |
        awk '/^program median/ { print $3 }' >>"$work/$1.cli"
}
# one SIDE: every measure of a round for one build
one() {
    if [ "$1" = old ]; then b=$old c=$oldCli; else b=$new c=$newCli; fi
    start "$1.start" "$title" "$b/tarvex/tarvex-programmer"
    start "$1.floor" "$floorTitle" "$b/bench_minimal_frame"
    press "$1" "$b"
    program "$1" "$b" "$c"
}

echo "Warming the X server..." >&2
for b in "$old" "$new" "$old" "$new"; do
    start warm "$title" "$b/tarvex/tarvex-programmer"
    start warm "$floorTitle" "$b/bench_minimal_frame"
done

loadStart=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M:%S UTC')
i=0
while [ $i -lt "$rounds" ]; do
    echo "Round $((i + 1)) of $rounds..." >&2
    if [ $((i % 2)) -eq 0 ]; then one old; one new; else one new; one old; fi
    i=$((i + 1))
done
loadEnd=$(cut -d' ' -f1-3 /proc/loadavg)

# spread FILE DECIMALS: median min q1 q3 max (quartiles by the nearest rank)
spread() { sort -n "$1" | awk -v d="$2" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    q1 = v[int((NR + 3) / 4)]; q3 = v[NR + 1 - int((NR + 3) / 4)]
    printf "%.*f %.*f %.*f %.*f %.*f\n", d, m, d, v[1], d, q1, d, q3, d, v[NR] }'; }
# perStart NAME: the ratio start/floor of each round, one a line
perStart() { paste "$work/$1.start.$2" "$work/$1.floor.$2" | awk '{ printf "%.4f\n", $1 / $2 }'; }
# row LABEL UNIT OLDFILE NEWFILE: both spreads, the ratio of the medians, and the median and
# range of the ratios new/old of the same round (neighbours in time, so under the same load)
row() {
    d=1
    [ "$2" = "×" ] && d=3
    paste "$3" "$4" | awk '{ printf "%.4f\n", $2 / $1 }' >"$work/paired"
    set -- "$1" "$2" "$(spread "$3" $d)" "$(spread "$4" $d)" "$(spread "$work/paired" 3)"
    echo "$1|$2|$3|$4|$5" | awk -F'|' '{
        split($3, o, " "); split($4, n, " "); split($5, p, " ")
        printf "| %s | %s %s (%s–%s, IQR %s–%s) | %s %s (%s–%s, IQR %s–%s) | %.3f | %s (%s–%s) |\n",
            $1, o[1], $2, o[2], o[5], o[3], o[4], n[1], $2, n[2], n[5], n[3], n[4], n[1] / o[1],
            p[1], p[2], p[5] }'
}
for side in old new; do
    perStart "$side" ms >"$work/$side.startratio"
    perStart "$side" cpu >"$work/$side.cpuratio"
done

echo "Measured $started, $rounds rounds, the builds interleaved (old new, new old, ...);"
echo "load average (1, 5, 15 min) $loadStart at the start, $loadEnd at the end; $(nproc) processors."
echo "old: $old"
echo "new: $new"
echo
echo "| Row | old: median (min–max, IQR) | new: median (min–max, IQR) | new/old of the medians | new/old in the same round: median (min–max) |"
echo "|---|---|---|---|---|"
row "Start-up: exec to MapNotify, tarvex-programmer" ms "$work/old.start.ms" "$work/new.start.ms"
row "Start-up: exec to MapNotify, the build's minimal frame" ms "$work/old.floor.ms" "$work/new.floor.ms"
row "Start-up: tarvex-programmer / minimal frame, per round" "×" "$work/old.startratio" "$work/new.startratio"
row "Start-up: processor time by the map, tarvex-programmer" ms "$work/old.start.cpu" "$work/new.start.cpu"
row "Start-up: processor time, tarvex-programmer / minimal frame, per round" "×" "$work/old.cpuratio" "$work/new.cpuratio"
row "Program in the window: press to port closed" ms "$work/old.program" "$work/new.program"
row "tarvex-cli program: exec to exit" ms "$work/old.cli" "$work/new.cli"
