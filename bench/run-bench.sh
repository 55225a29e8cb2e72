#!/bin/sh
# Runs every benchmark once, side by side, and prints one table (also written to OUTPUT).
#
#   bench/run-bench.sh BUILD_DIR [OUTPUT]      (make bench builds BUILD_DIR first)
#
# Everything runs on one private Xvfb that is warmed first: the first GTK client on a new X
# server loads the GL stack (about +55 MB, +40 ms), which no later start pays again. Start-up
# runs of the program and of the minimal frame alternate (ABBA), each in a fresh empty
# XDG_CONFIG_HOME; figures are medians and ratios against a floor measured in the same run.
set -eu

build=${1:?usage: run-bench.sh BUILD_DIR [OUTPUT]}
output=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TARVEX_BENCH_ON_XVFB:-}" ]; then
    TARVEX_BENCH_ON_XVFB=1 exec "$here/../tests/support/with-xvfb.sh" sh "$0" "$@"
fi

# The conditions of this run, told once above the table: the load average at the start and end
# shows how much other work shared the processors while it ran.
loadStart=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

runs=${BENCH_RUNS:-15}
warmups=3
title="Tarvex - Accelerometer"
floorTitle="Minimal Frame"
program=$build/tarvex/tarvex-programmer
floorProgram=$build/bench_minimal_frame
mapTime=$build/bench_map_time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# fixed DECIMALS VALUE
fixed() { awk -v d="$1" -v v="$2" 'BEGIN { if (v == "n/a") print v; else printf "%.*f", d, v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# verdict VALUE OP LIMIT: "ok" or "MISS"
verdict() { awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
    ok = (op == "<=") ? v <= l : (op == ">=") ? v >= l : (op == "<") ? v < l : v == l
    print ok ? "ok" : "MISS" }'; }

# all_ok VERDICT...: the worst of them
all_ok() { case "$*" in *MISS*) echo MISS ;; *n/a*) echo n/a ;; *) echo ok ;; esac; }

# start NAME TITLE PROGRAM [ARGUMENT...]: one start in a fresh settings home; appends the time to
# the map, the peak memory and the processor time to NAME.ms, NAME.kib and NAME.cpu
start() {
    home=$(mktemp -d "$work/home.XXXXXX")
    name=$1 startTitle=$2
    shift 2
    line=$(XDG_CONFIG_HOME=$home "$mapTime" "$startTitle" 20000 "$@")
    set -- "$name"
    echo "$line" | awk '{ print $1 }' >>"$work/$1.ms"
    echo "$line" | awk '{ print $2 }' >>"$work/$1.kib"
    echo "$line" | awk '{ print $4 }' >>"$work/$1.cpu"
}

echo "Warming the X server ($warmups starts of each)..." >&2
i=0
while [ $i -lt $warmups ]; do
    start warm "$title" "$program"
    start warm "$floorTitle" "$floorProgram"
    i=$((i + 1))
done

echo "Start-up: $runs starts of each, interleaved..." >&2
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
oursMiB=$(awk -v k="$(median "$work/ours.kib")" 'BEGIN { printf "%.1f", k / 1024 }')
floorMiB=$(awk -v k="$(median "$work/floor.kib")" 'BEGIN { printf "%.1f", k / 1024 }')
startRatio=$(ratio "$oursMs" "$floorMs")
oursCpu=$(fixed 1 "$(median "$work/ours.cpu")")
floorCpu=$(fixed 1 "$(median "$work/floor.cpu")")
cpuRatio=$(ratio "$oursCpu" "$floorCpu")
memRatio=$(ratio "$oursMiB" "$floorMiB")

# The station window beside the same minimal frame, started with a job, each in a fresh home;
# then the batch's start, from the Enter that fills the last socket to the first byte.
stationTitle="Tarvex Station"
station=$build/tarvex/tarvex-station
stationJob="--port /dev/tarvex-bench-none --range 4g --threshold 250 --no-record"
echo "Station window start-up: $runs starts of it and the minimal frame, interleaved..." >&2
i=0
while [ $i -lt "$runs" ]; do
    # shellcheck disable=SC2086 # the job's words
    if [ $((i % 2)) -eq 0 ]; then
        start station "$stationTitle" "$station" $stationJob
        start stationFloor "$floorTitle" "$floorProgram"
    else
        start stationFloor "$floorTitle" "$floorProgram"
        start station "$stationTitle" "$station" $stationJob
    fi
    i=$((i + 1))
done
stationWindowMs=$(fixed 1 "$(median "$work/station.ms")")
stationFloorMs=$(fixed 1 "$(median "$work/stationFloor.ms")")
stationStartRatio=$(ratio "$stationWindowMs" "$stationFloorMs")
stationRuns=11
echo "Station window: Enter to the first byte, $stationRuns batches..." >&2
if "$here/../tests/app/run-with-fake-ports.sh" /sys/class/tty /dev/null -- \
    "$build/bench_station_window" $stationRuns >"$work/station-window.txt" 2>"$work/station-window.err"; then
    stationBeyond=$(fixed 2 "$(awk '/^median/ { print $2 }' "$work/station-window.txt")")
    stationBatchRow="| Station window: Enter filling the last socket to the first byte, beyond the 500 ms settle (median of $stationRuns) | $stationBeyond ms | 0 ms | | ≤ 5 ms | $(verdict "$stationBeyond" "<=" 5) |"
else
    stationBatchRow="| Station window: Enter filling the last socket to the first byte, beyond the 500 ms settle | not measured: $(head -n1 "$work/station-window.err") | 0 ms | | ≤ 5 ms | n/a |"
fi

echo "Program through a pseudo-terminal..." >&2
programRuns=11
"$build/bench_program" $programRuns >"$work/program.txt"
programMs=$(fixed 1 "$(awk '/^median/ { print $2 }' "$work/program.txt")")
firstByteMs=$(fixed 1 "$(awk '/^median/ { print $4 }' "$work/program.txt")")
lastByteMs=$(fixed 1 "$(awk '/^median/ { print $6 }' "$work/program.txt")")
programRatio=$(ratio "$programMs" 650)

echo "tarvex-cli: program, exec to exit, and start-up beside a trivial program..." >&2
cliRuns=11
"$build/bench_cli" "$build/tarvex/tarvex-cli" "$build/bench_trivial" "$build/bench_exec_time" \
    "$here/../tests/app/run-with-fake-ports.sh" $cliRuns >"$work/cli.txt"
if grep -q '^program median' "$work/cli.txt"; then
    cliProgramMs=$(fixed 1 "$(awk '/^program median/ { print $3 }' "$work/cli.txt")")
    cliProgramRatio=$(ratio "$cliProgramMs" 650)
    cliProgramRow="| tarvex-cli program through a pseudo-terminal: exec to exit (median of $cliRuns) | $cliProgramMs ms | 650 ms (500 + 5 × 30) | $cliProgramRatio | ≤ 1.03 × floor | $(verdict "$cliProgramRatio" "<=" 1.03) |"
else
    cliProgramRow="| tarvex-cli program through a pseudo-terminal: exec to exit | not measured: $(sed -n 's/^program skipped: //p' "$work/cli.txt") | 650 ms (500 + 5 × 30) | | ≤ 1.03 × floor | n/a |"
fi
set -- $(awk '/^startup median/ { print $3, $4, $6, $7, $9 }' "$work/cli.txt")
cliStartMs=$(fixed 2 "$1")
cliFloorMs=$(fixed 2 "$3")
cliMiB=$(awk -v k="$2" 'BEGIN { printf "%.1f", k / 1024 }')
cliFloorMiB=$(awk -v k="$4" 'BEGIN { printf "%.1f", k / 1024 }')
cliStartRatio=$(ratio "$1" "$3")
cliMemRatio=$(ratio "$2" "$4")
cliStartRuns=$5

# A fixture: tarvex-cli program on 8 and on 32 ports at once beside one port, in interleaved
# rounds, with each port's gaps between bytes as its pseudo-terminal's master saw them.
portsRounds=${BENCH_PORTS_ROUNDS:-12}
echo "tarvex-cli program on 1, 8 and 32 ports at once: $portsRounds rounds..." >&2
"$build/bench_several_ports" "$build/tarvex/tarvex-cli" "$build/bench_exec_time" \
    "$here/../tests/app/run-with-fake-ports.sh" "$portsRounds" >"$work/several.txt"
if grep -q '^ports 1 median' "$work/several.txt"; then
    # several N FIELD: from the line "ports N median MS cpu MS runs N"
    several() { awk -v n="$1" -v f="$2" '$1 == "ports" && $2 == n { print $f }' "$work/several.txt"; }
    oneMs=$(fixed 1 "$(several 1 4)")
    oneCpu=$(fixed 1 "$(several 1 6)")
    eightRatio=$(ratio "$(several 8 4)" "$(several 1 4)")
    allRatio=$(ratio "$(several 32 4)" "$(several 1 4)")
    set -- $(awk '$1 == "gaps" && $2 == 32 { print $4, $6, $8, $10, $12, $14, $16, $18, $20 }' "$work/several.txt")
    gapsCount=$1
    gapsLowest=$(fixed 2 "$2")
    gapsLowestWhere="ttyUSB$3, gap $4 of 4"
    gapsP99=$(fixed 2 "$5")
    gapsP99Where="ttyUSB$6"
    gapsP99All=$(fixed 2 "$7")
    gapsMean=$(fixed 2 "$8")
    gapsMax=$(fixed 2 "$9")
    gapsVerdict=$(all_ok "$(verdict "$gapsLowest" ">=" 30)" "$(verdict "$gapsP99" "<=" 32)")
    # The runs on 32 ports again, untimed, under perf trace where it works: the link's own
    # single-byte writes with the kernel's timestamps, thread by thread, are each port's pacing
    # free of the delivery to the master and of the reader's wake-up.
    absBuild=$(cd "$build" && pwd)
    cat >"$work/traced-exec.sh" <<EOF
#!/bin/sh
case "\$*" in
*/dev/ttyUSB31*) exec perf trace -e write -o "$work/traced.\$\$" "$absBuild/bench_exec_time" "\$@" ;;
esac
exec "$absBuild/bench_exec_time" "\$@"
EOF
    chmod +x "$work/traced-exec.sh"
    writtenRows=
    if perf trace -e write -o /dev/null true 2>/dev/null; then
        echo "tarvex-cli program on 32 ports under perf trace: 2 rounds..." >&2
        "$build/bench_several_ports" "$build/tarvex/tarvex-cli" "$work/traced-exec.sh" \
            "$here/../tests/app/run-with-fake-ports.sh" 2 >/dev/null || true
        # A write that another thread's line interrupted ends on a line "[continued]: write()".
        for trace in "$work"/traced.*; do
            [ -e "$trace" ] || continue
            awk '$1 + 0 < 1e6 && (/ write[(].*count: 1[)] *= 1 *$/ || /[[]continued[]]: write[(][)][)] *= 1 *$/) {
                split($0, a, "/"); split(a[2], b, " "); t = b[1]
                if (t in last) print $1 - last[t]; last[t] = $1 }' "$trace"
        done | sort -n | awk '{ v[NR] = $1 } END {
            if (NR == 0) exit
            p = 0.99 * (NR - 1); b = int(p); a = (b + 1 < NR) ? b + 1 : b
            printf "%d %.2f %.2f %.2f\n", NR, v[1], v[b + 1] + (v[a + 1] - v[b + 1]) * (p - b), v[NR] }' >"$work/written-gaps"
    fi
    if [ -s "$work/written-gaps" ]; then
        set -- $(cat "$work/written-gaps")
        portsWrittenVerdict=$(all_ok "$(verdict "$2" ">=" 30)" "$(verdict "$3" "<=" 32)")
        writtenRows="| 32 ports at once, as written (perf trace of the link's writes, every port's thread; $1 gaps in 3 untimed runs): lowest / p99 / max | $2 / $3 / $4 ms | 30 ms | | ≥ 30 / ≤ 32 ms | $portsWrittenVerdict |"
        # A short gap seen at a master while no write came early is a late sighting.
        if [ "$gapsVerdict" = MISS ] && [ "$(verdict "$2" ">=" 30)" = ok ] &&
            [ "$(verdict "$gapsLowest" ">=" 30)" = MISS ]; then
            gapsVerdict="MISS: late sightings (no write came early)"
        fi
    else
        writtenRows="| 32 ports at once, as written (perf trace of the link's writes) | n/a (perf trace unavailable) | 30 ms | | ≥ 30 / ≤ 32 ms | n/a |"
    fi
    # The reading thread's stamps are only as early as it wakes: at a real-time priority when
    # the system grants one.
    gapsReader=$(sed -n 's/^reader //p' "$work/several.txt")
    severalSame="same rounds, interleaved with 1 and 32 ports"
    severalRows="| tarvex-cli program on 8 ports at once (8 × --port, pseudo-terminals behind the fake port table): exec to exit (median of $portsRounds, $severalSame) | $(fixed 1 "$(several 8 4)") ms | $oneMs ms (one port, same rounds) | $eightRatio | ≤ 1.03 × one port | $(verdict "$eightRatio" "<=" 1.03) |
| tarvex-cli program on 32 ports at once: exec to exit (median of $portsRounds, same rounds) | $(fixed 1 "$(several 32 4)") ms | $oneMs ms (one port, same rounds) | $allRatio | ≤ 1.05 × one port | $(verdict "$allRatio" "<=" 1.05) |
| 32 ports at once: gaps between bytes at each port's master ($gapsCount gaps; one reader, $gapsReader): lowest of all ($gapsLowestWhere) / highest of the ports' 99th percentiles ($gapsP99Where); all gaps' p99, mean, max | $gapsLowest / $gapsP99 ms; $gapsP99All, $gapsMean, $gapsMax ms | 30 ms | | ≥ 30 / ≤ 32 ms | $gapsVerdict |
$writtenRows
| tarvex-cli program, processor time (user + system, all threads): 32 ports / 8 ports at once (medians, same rounds) | $(fixed 1 "$(several 32 6)") / $(fixed 1 "$(several 8 6)") ms | $oneCpu ms (one port) | $(ratio "$(several 32 6)" "$(several 1 6)") / $(ratio "$(several 8 6)" "$(several 1 6)") | | |"
else
    severalRows="| tarvex-cli program on 8 and 32 ports at once | not measured: $(sed -n 's/^ports skipped: //p' "$work/several.txt") | one port | | ≤ 1.03 / ≤ 1.05 × one port | n/a |"
fi

# A production line: tarvex-cli station with every unit's identifier on standard input at
# once and each unit recorded, timed per unit from the first unit's line to the summary.
stationUnits=20
stationRuns=3
echo "tarvex-cli station: $stationRuns stations of $stationUnits units..." >&2
"$build/bench_station" "$build/tarvex/tarvex-cli" "$here/../tests/app/run-with-fake-ports.sh" \
    $stationUnits $stationRuns >"$work/station.txt"
if grep -q '^station median' "$work/station.txt"; then
    stationMs=$(fixed 1 "$(awk '/^station median/ { print $3 }' "$work/station.txt")")
    stationGapMs=$(fixed 1 "$(awk '/^station median/ { print $5 }' "$work/station.txt")")
    stationRatio=$(ratio "$stationMs" 650)
    stationRow="| tarvex-cli station through a pseudo-terminal, $stationUnits units on standard input, each recorded: time per unit, first unit's line to the summary (median of $stationRuns stations; median gap between two units' lines) | $stationMs ms ($stationGapMs ms) | 650 ms (500 + 5 × 30) | $stationRatio | ≤ 1.03 × floor | $(verdict "$stationRatio" "<=" 1.03) |"
else
    stationRow="| tarvex-cli station through a pseudo-terminal: time per unit | not measured: $(sed -n 's/^station skipped: //p' "$work/station.txt") | 650 ms (500 + 5 × 30) | | ≤ 1.03 × floor | n/a |"
fi

# The same figure for the Windows build, under Wine: bench/windows/ProgramBench.cpp in a
# throw-away Wine prefix, COM5 behind a pseudo-terminal that a native process holds and reads
# (tests/wine/WineComPort.cpp), which also checks that every press delivered the command.
winBuild=${BENCH_WINDOWS_BUILD:-}
winProgram=$winBuild/bench/windows/bench_program_windows.exe
comPort=$build/wine_com_port
wineRuns=7
wineSkip=
if [ -z "$winBuild" ] || [ ! -f "$winProgram" ]; then
    wineSkip="no Windows build (make windows)"
elif ! command -v wine >/dev/null 2>&1; then
    wineSkip="Wine is not installed"
fi
if [ -z "$wineSkip" ]; then
    echo "Program under Wine: $wineRuns presses in the Windows build..." >&2
    # A Wine prefix must be named by an absolute path.
    "$here/../tests/windows/wine-session.sh" "$(cd "$build" && pwd)" \
        "$comPort" COM5 40F200FA01 wine "$winProgram" $wineRuns >"$work/wine-program.txt"
    wineMs=$(fixed 1 "$(awk '/^median/ { print $2 }' "$work/wine-program.txt")")
    wineRatio=$(ratio "$wineMs" 650)
    wineVersion=$(wine --version 2>/dev/null | cut -d' ' -f1)
    wineRow="| Windows build, measured under Wine (${wineVersion:-wine}, COM5 on a pseudo-terminal): Program, press to port closed (median of $wineRuns) | $wineMs ms | 650 ms (500 + 5 × 30) | $wineRatio | | |"
else
    echo "Program under Wine: skipped, $wineSkip" >&2
    wineRow="| Windows build, under Wine: Program, press to port closed | not measured: $wineSkip | 650 ms (500 + 5 × 30) | | | n/a |"
fi

pacingRuns=${BENCH_PACING_RUNS:-10}
echo "Byte pacing: $pacingRuns runs of 100 bytes at 30 ms (3 s each)..." >&2
# The bench sees each byte when its reading thread wakes, so a late wake-up of the reader shows
# as a long gap followed by a short one. perf trace, where it works, also records the link's own
# writes and sleeps with the kernel's timestamps: the pacing itself, free of the reader's latency.
pacing=$build/serial_pacing_bench
# stats: min mean p99 (interpolated, as the bench does) max of the numbers on standard input
stats() { sort -n | awk '{ v[NR] = $1; s += $1 } END {
    if (NR == 0) { print "n/a n/a n/a n/a"; exit }
    p = 0.99 * (NR - 1); b = int(p); a = (b + 1 < NR) ? b + 1 : b
    printf "%.3f %.3f %.3f %.3f\n", v[1], s / NR, v[b + 1] + (v[a + 1] - v[b + 1]) * (p - b), v[NR] }'; }
# column N FILE: median of column N
column() { awk -v n="$1" '{ print $n }' "$2" >"$work/column"; fixed 2 "$(median "$work/column")"; }
: >"$work/seen.stats"
: >"$work/written.stats"
: >"$work/overruns"
i=0
while [ $i -lt "$pacingRuns" ]; do
    if perf trace -e write,clock_nanosleep -o "$work/calls.txt" -- "$pacing" >"$work/pacing.txt" 2>/dev/null; then
        # The link's calls all come from one thread: the one that made the single-byte writes.
        tid=$(awk '/ write[(].*count: 1[)]/ { split($0, a, "/"); split(a[2], b, " "); n[b[1]]++ }
            END { for (t in n) if (n[t] > best) { best = n[t]; id = t }; print id }' "$work/calls.txt")
        awk -v t="$tid" '/ write[(].*count: 1[)].*= 1 *$/ && index($0, "/" t " ") { print $1 }' "$work/calls.txt" |
            head -n 100 | awk 'NR > 1 { print $1 - last } { last = $1 }' | stats >>"$work/written.stats"
        awk -v t="$tid" '/ clock_nanosleep[(]/ && index($0, "/" t " ") { d = $2; gsub(/[(]/, "", d); print d - 30 }' \
            "$work/calls.txt" >>"$work/overruns"
    else
        "$pacing" >"$work/pacing.txt"
    fi
    awk '$1 == "min" { a = $2 } $1 == "mean" { b = $2 } $1 == "p99" { c = $2 } $1 == "max" { d = $2 }
        END { print a, b, c, d }' "$work/pacing.txt" >>"$work/seen.stats"
    i=$((i + 1))
done
seen="$(column 1 "$work/seen.stats") / $(column 2 "$work/seen.stats") / $(column 3 "$work/seen.stats") / $(column 4 "$work/seen.stats")"
seenLowest=$(fixed 2 "$(awk '{ print $1 }' "$work/seen.stats" | sort -n | head -n 1)")
seenVerdict=$(all_ok "$(verdict "$(column 1 "$work/seen.stats")" ">=" 30)" "$(verdict "$(column 2 "$work/seen.stats")" "<=" 30.5)" \
    "$(verdict "$(column 3 "$work/seen.stats")" "<=" 32)" "$(verdict "$seenLowest" ">=" 30)")
if grep -q '[0-9]' "$work/written.stats"; then
    written="$(column 1 "$work/written.stats") / $(column 2 "$work/written.stats") / $(column 3 "$work/written.stats") / $(column 4 "$work/written.stats")"
    writtenLowest=$(fixed 2 "$(awk '{ print $1 }' "$work/written.stats" | sort -n | head -n 1)")
    writtenVerdict=$(all_ok "$(verdict "$(column 2 "$work/written.stats")" "<=" 30.5)" \
        "$(verdict "$(column 3 "$work/written.stats")" "<=" 32)" "$(verdict "$writtenLowest" ">=" 30)")
    set -- $(stats <"$work/overruns")
    overrun="$(fixed 2 "$2") / $(fixed 2 "$4") ms"
    # A short gap seen by the reader while no write came early is the reader waking late.
    if [ "$seenVerdict" = MISS ] && [ "$(verdict "$writtenLowest" ">=" 30)" = ok ] &&
        [ "$(verdict "$seenLowest" ">=" 30)" = MISS ]; then
        seenVerdict="MISS: reader latency (no write came early)"
    fi
else
    written="n/a (perf trace unavailable)"
    writtenLowest=n/a
    writtenVerdict=n/a
    overrun=n/a
fi

echo "Port discovery..." >&2
"$build/port_list_bench" >"$work/ports.txt"
portsRuns=$(awk '/^median of/ { print $3 }' "$work/ports.txt")
portsLine=$(grep '^fake table' "$work/ports.txt")
portsEntries=$(echo "$portsLine" | awk '{ print $3 }')
portsListMs=$(echo "$portsLine" | sed 's/.*ListSerialPorts *\([0-9.]*\) us.*/\1/' | awk '{ printf "%.2f", $1 / 1000 }')
portsBareMs=$(echo "$portsLine" | sed 's/.*bare readdir *\([0-9.]*\) us.*/\1/' | awk '{ printf "%.2f", $1 / 1000 }')
portsRatio=$(ratio "$portsListMs" "$portsBareMs")
# The same listing with the descriptions of the devices, over a table with a USB adapter behind
# every entry, timed in the same rounds as the listing alone.
describeLine=$(grep '^descriptions' "$work/ports.txt")
describeEntries=$(echo "$describeLine" | awk '{ print $2 }')
describeBareMs=$(echo "$describeLine" | sed 's/.*listing *\([0-9.]*\) us,.*/\1/' | awk '{ printf "%.2f", $1 / 1000 }')
describeMs=$(echo "$describeLine" | sed 's/.*with descriptions *\([0-9.]*\) us.*/\1/' | awk '{ printf "%.2f", $1 / 1000 }')
describeRatio=$(ratio "$describeMs" "$describeBareMs")
describeAllMs=$(echo "$describeLine" | sed 's/.*every detail[^0-9]*\([0-9.]*\) us.*/\1/' | awk '{ printf "%.2f", $1 / 1000 }')
describeAllRatio=$(ratio "$describeAllMs" "$describeBareMs")
# The selector's refresh in a real window over the same table, beside the start-up listing
# (list and fill the selector) timed in the same rounds.
refreshLine=$(grep '^refresh' "$work/ports.txt")
refreshItems=$(echo "$refreshLine" | awk '{ print $2 }')
us_to_ms() { echo "$refreshLine" | sed "s/.*$1 *\([0-9.]*\) us.*/\1/" | awk '{ printf "%.2f", $1 / 1000 }'; }
startupFillMs=$(us_to_ms "start-up listing")
refreshSameMs=$(us_to_ms "refresh unchanged")
refreshChangedMs=$(us_to_ms "refresh changed")
refreshSameRatio=$(ratio "$refreshSameMs" "$startupFillMs")
refreshChangedRatio=$(ratio "$refreshChangedMs" "$startupFillMs")

# The record file: one append beside the operation it records, and the summary of a large file.
echo "Records: appends, records --summary over 100,000 and 1,000,000 records, then each form beside python3's json..." >&2
recordsRuns=3
"$build/records_bench" "$build/tarvex/tarvex-cli" 200 "$(dirname "$0")/records_summary.py" \
    "$recordsRuns" >"$work/records.txt"
appendRuns=$(sed -n 's/^one append.*median of \([0-9]*\).*/\1/p' "$work/records.txt")
appendUs=$(sed -n 's/^one append.*: *\([0-9.]*\) us$/\1/p' "$work/records.txt")
appendMs=$(awk -v u="$appendUs" 'BEGIN { printf "%.2f", u / 1000 }')
appendRatio=$(awk -v u="$appendUs" 'BEGIN { printf "%.4f", u / 1000 / 650 }')
# summary COUNT FIELD: from the line of COUNT records, the size (MB), time (s), peak (MiB), status
summary() {
    awk -v n="$1" -v f="$2" '$1 == n {
        for (i = 1; i <= NF; i++) {
            if ($i == "MB") mb = $(i - 1); if ($i == "s,") s = $(i - 1)
            if ($i == "RSS") kb = $(i + 1); if ($i == "status") st = $(i + 1) }
        if (f == "mb") printf "%.0f", mb; if (f == "s") printf "%.2f", s
        if (f == "mib") printf "%.1f", kb / 1024; if (f == "status") print st }' "$work/records.txt"
}
bigStatus=$(summary 1000000 status)
smallStatus=$(summary 100000 status)
if [ "$bigStatus" = 0 ] && [ "$smallStatus" = 0 ]; then
    summaryTimeRow="| Records: tarvex-cli records --summary over 1,000,000 records ($(summary 1000000 mb) MB file), exec to exit | $(summary 1000000 s) s | $(summary 100000 s) s (100,000 records, $(summary 100000 mb) MB) | $(ratio "$(summary 1000000 s)" "$(summary 100000 s)") | | |"
    summaryMemRow="| Records: records --summary over 1,000,000 records, peak memory, maximum resident set | $(summary 1000000 mib) MiB | $(summary 100000 mib) MiB (100,000 records) | $(ratio "$(summary 1000000 mib)" "$(summary 100000 mib)") | | |"
else
    summaryTimeRow="| Records: tarvex-cli records --summary over 1,000,000 records | failed: exit status $bigStatus (100,000 records: $smallStatus) | | | | MISS |"
    summaryMemRow=""
fi
# One row per form: its median beside python3's (the script's summary, or its own yield and
# failures), the ratio python3 / tarvex-cli, at least 5.
sideRows=$(awk -v runs="$recordsRuns" '$1 == "side" {
    form = $5; sub(":", "", form); for (i = 1; i <= NF; i++) {
        if ($i == "s," && !ours) ours = $(i - 1); if ($i == "RSS") kb = $(i + 1)
        if ($i == "status") { st = $(i + 1); sub(";", "", st) }
        if ($i == "json") { mode = $(i + 1); sub(":", "", mode); py = $(i + 2) }
        if ($i == "ratio") r = $(i + 1) }
    ok = (st == 0 && r >= 5) ? "ok" : "MISS"
    printf "| Records: tarvex-cli records %s over 1,000,000 records beside python3 json doing the %s (median of %s; peak %.1f MiB) | %s s | %s s (python3) | %s | ≥ 5 × faster | %s |\n", form, mode, runs, kb / 1024, ours, py, r, ok
    ours = "" }' "$work/records.txt")

# The line's database: records push of 100,000 records beside psql's \copy of the same rows from
# CSV, into one PostgreSQL server of this run's own (a Unix socket only, fsync off for both),
# alternating, each into an emptied table that records push made.
printf '%s\n' "Push: 100,000 records into PostgreSQL, beside psql's \\copy of the same rows..." >&2
pushRuns=${BENCH_PUSH_RUNS:-3}
# Outside $work, which only its owner may enter: the server may run as another user.
pgDir=$(mktemp -d /tmp/tarvex-bench-pg-XXXXXX)
mkdir -p "$work/push"
pgScript=$here/../tests/support/test-postgres.sh
pushRow=""
if ! driver=$(sh "$pgScript" driver 2>&1) || ! pgWhy=$(sh "$pgScript" start "$pgDir" bench-pw 2>&1); then
    pushRow="| Push: tarvex-cli records push of 100,000 records into PostgreSQL | skipped: ${pgWhy:-$driver} | | | ≤ 5 × \\copy | |"
else
    sql() { PGPASSWORD=bench-pw psql -X -q -A -t -h "$pgDir" -U tarvex -d postgres "$@"; }
    connection="Driver=$driver;Server=$pgDir;Port=5432;Database=postgres;Uid=tarvex;Pwd=bench-pw"
    "$build/push_bench" "$work/push"
    : >"$work/push/empty.jsonl"
    "$build/tarvex/tarvex-cli" records push --to "$connection" "$work/push/empty.jsonl" >/dev/null
    nowNs() { date +%s%N; }
    : >"$work/push/copy.s"
    : >"$work/push/push.s"
    pushStatus=0
    for i in $(seq "$pushRuns"); do
        sql -c 'TRUNCATE tarvex_records'
        t0=$(nowNs)
        sql -c "\\copy tarvex_records from '$work/push/records.csv' with (format csv, header true)" || pushStatus=copy
        t1=$(nowNs)
        sql -c 'TRUNCATE tarvex_records'
        "$build/tarvex/tarvex-cli" records push --to "$connection" "$work/push/records.jsonl" >"$work/push/out" || pushStatus=$?
        t2=$(nowNs)
        [ "$(sql -c 'SELECT COUNT(*) FROM tarvex_records')" = 100000 ] || pushStatus=rows
        awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }' >>"$work/push/copy.s"
        awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }' >>"$work/push/push.s"
    done
    sh "$pgScript" stop "$pgDir" || true
    if [ "$pushStatus" = 0 ]; then
        pushS=$(median "$work/push/push.s")
        copyS=$(median "$work/push/copy.s")
        pushRatio=$(ratio "$pushS" "$copyS")
        pushRow="| Push: tarvex-cli records push of 100,000 records into PostgreSQL, exec to exit (median of $pushRuns, alternating) | $(fixed 2 "$pushS") s | $(fixed 2 "$copyS") s (psql \\copy of the same rows from CSV) | $pushRatio | ≤ 5 × \\copy | $(verdict "$pushRatio" "<=" 5) |"
    else
        pushRow="| Push: tarvex-cli records push of 100,000 records into PostgreSQL | failed: $pushStatus | | | ≤ 5 × \\copy | MISS |"
    fi
fi
rm -rf "$pgDir"

# trace NAME HOME: the program's calls up to the MapNotify of its window, one file per thread
# (so no call is split across lines), cut at the moment of mapping.
trace() {
    mkdir -p "$work/$1"
    stamp=$(XDG_CONFIG_HOME=$2 "$mapTime" "$title" 20000 strace -f -ff -ttt -o "$work/$1/t" \
        -e trace=openat,open,creat,openat2,nanosleep,clock_nanosleep,access,faccessat,faccessat2,stat,lstat,newfstatat,statx \
        "$program" | awk '{ print $3 }')
    cat "$work/$1"/t.* | awk -v s="$stamp" '$1 + 0 <= s + 0' >"$work/$1.trace"
}
# ok_if COMMAND...: "ok" when the command succeeds
ok_if() { if "$@"; then echo ok; else echo MISS; fi; }
# count NAME REGEX: calls in the trace that match (a plain awk regular expression).
count() { awk -v re="$2" '$0 ~ re' "$work/$1.trace" | wc -l | tr -d ' '; }
openCall='^[0-9.]+ (open|openat|openat2|creat)[(]'
checkCall='^[0-9.]+ (access|faccessat|faccessat2|stat|lstat|newfstatat|statx)[(]'
succeeded='= [0-9]+$'

echo "Start-up work under strace..." >&2
stored=$(mktemp -d "$work/home.XXXXXX")
printf '[5871]\nComport=/dev/ttyS0\nSensitivity=1\nThreshold=250\n' >"$stored/Tarvex Controls.conf"
trace stored "$stored"
fresh=$(mktemp -d "$work/home.XXXXXX")
trace fresh "$fresh"

storedOpens=$(awk -v re="$openCall.*\"$stored/Tarvex Controls.conf\"" '$0 ~ re' "$work/stored.trace" | wc -l | tr -d ' ')
storedReads=$(awk -v re="$openCall.*\"$stored/Tarvex Controls.conf\", O_RDONLY.*$succeeded" '$0 ~ re' "$work/stored.trace" | wc -l | tr -d ' ')
freshOpens=$(count fresh "$openCall.*\"$fresh/Tarvex Controls.conf\"")
globalOpens=$(count stored "$openCall.*\"/etc/Tarvex Controls.conf\"")
globalChecks=$(count stored "$checkCall.*\"/etc/Tarvex Controls.conf\"")
if [ -e "/etc/Tarvex Controls.conf" ]; then globalState="present"; globalExpected=1; else globalState="absent"; globalExpected=0; fi
ttyOpens=$(($(count stored "$openCall.*\"/dev/tty") + $(count fresh "$openCall.*\"/dev/tty")))
sleeps=$(($(count stored '^[0-9.]+ (clock_)?nanosleep[(]') + $(count fresh '^[0-9.]+ (clock_)?nanosleep[(]')))

# The Windows program under Wine, when there is a Windows build (make windows).
echo "Windows under Wine..." >&2
sh "$here/run-bench-windows.sh" "${BENCH_WINDOWS_BUILD:-$here/../build-windows}" "$mapTime" >"$work/windows.rows"

loadEnd=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
release=$(sed -n 's/^PRETTY_NAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
[ ! -r /etc/debian_version ] || release="$release, $(cat /etc/debian_version)"
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$("${cxx:-c++}" --version 2>/dev/null | head -n 1)
{
    echo "Every row below was measured in one run of make bench, started $started on a machine with"
    echo "$(nproc) processors ($cpu), ${release:-an unknown release}, Linux $(uname -r), built by"
    echo "${compiler:-an unknown compiler} in Release; the load average (1, 5, 15 minutes) was"
    echo "$loadStart at the start and $loadEnd at the end. A load above the number of processors"
    echo "means other work shared them: wall times then grow, and only ratios against a floor measured"
    echo "in the same run compare well."
    echo
    echo "Start-up on one warmed Xvfb, GL on, each start in a fresh empty XDG_CONFIG_HOME; the floor is"
    echo "bench/MinimalFrame.cpp, built the same way (Release) and run interleaved with the program."
    if [ -s "$work/windows.rows" ]; then
        echo "Rows marked Windows: the cross-built .exe (build-windows, Release) measured under Wine on a"
        echo "private Xvfb, in one Wine prefix warmed first; the floor is bench/MinimalFrame.cpp cross-built"
        echo "the same way and run alternately with it."
    fi
    echo
    echo "| Figure | Measured | Floor or reference | Ratio | Target | Result |"
    echo "|---|---|---|---|---|---|"
    echo "| Start-up: exec to MapNotify of the main window (median of $runs) | $oursMs ms | $floorMs ms (minimal frame) | $startRatio | ≤ 1.10 × floor | $(verdict "$startRatio" "<=" 1.10) |"
    echo "| Start-up: processor time used by then, all threads (median of $runs) | $oursCpu ms | $floorCpu ms (minimal frame) | $cpuRatio | | |"
    echo "| Start-up: peak memory VmHWM once mapped (median of $runs) | $oursMiB MiB | $floorMiB MiB (minimal frame) | $memRatio | ≤ 1.10 × floor | $(verdict "$memRatio" "<=" 1.10) |"
    echo "| Program through a pseudo-terminal: press to port closed (median of $programRuns) | $programMs ms | 650 ms (500 + 5 × 30) | $programRatio | ≤ 1.03 × floor | $(verdict "$programRatio" "<=" 1.03) |"
    echo "| Program: first / last byte seen by the device after the press (medians) | $firstByteMs / $lastByteMs ms | 500 / 620 ms | | | |"
    echo "$cliProgramRow"
    echo "$severalRows"
    echo "$stationRow"
    echo "| Station window start-up: exec to MapNotify, with a job (median of $runs) | $stationWindowMs ms | $stationFloorMs ms (minimal frame) | $stationStartRatio | | |"
    echo "$stationBatchRow"
    echo "| tarvex-cli start-up: exec to exit of --version (median of $cliStartRuns, alternating) | $cliStartMs ms | $cliFloorMs ms (trivial C++ program) | $cliStartRatio | | |"
    echo "| tarvex-cli start-up: peak memory, maximum resident set (median of $cliStartRuns) | $cliMiB MiB | $cliFloorMiB MiB (trivial C++ program) | $cliMemRatio | ≤ 2 × floor | $(verdict "$cliMemRatio" "<=" 2) |"
    echo "$wineRow"
    echo "| Pacing, 100 bytes at 30 ms, as written (perf trace of the link's writes), medians of $pacingRuns runs: min / mean / p99 / max | $written ms; lowest of all $writtenLowest ms | 30 ms | | ≥ 30 / ≤ 30.5 / ≤ 32 ms | $writtenVerdict |"
    echo "| Pacing, as seen from the pseudo-terminal's master (serial_pacing_bench), medians of $pacingRuns runs | $seen ms; lowest of all $seenLowest ms | 30 ms | | ≥ 30 / ≤ 30.5 / ≤ 32 ms | $seenVerdict |"
    echo "| Pacing: the link's 30 ms sleeps, time slept beyond 30 ms, mean / max over all runs | $overrun | | | | |"
    echo "| ListSerialPorts over a fake table of $portsEntries entries (median of $portsRuns) | $portsListMs ms | $portsBareMs ms (bare readdir) | $portsRatio | < 5 ms | $(verdict "$portsListMs" "<" 5) |"
    echo "| Port listing with the devices' descriptions: $describeEntries-entry fake table, a USB adapter with every string behind each entry (median of $portsRuns) | $describeMs ms | $describeBareMs ms (the listing without descriptions) | $describeRatio | ≤ 3 × listing | $(verdict "$describeRatio" "<=" 3) |"
    echo "| Port listing with every detail of every port, as tarvex-cli list reads it: the same table (median of $portsRuns) | $describeAllMs ms | $describeBareMs ms (the listing without descriptions) | $describeAllRatio | | |"
    echo "| Port selector refresh, table unchanged: $portsEntries-entry fake table, $refreshItems items (median of $portsRuns) | $refreshSameMs ms | $startupFillMs ms (start-up listing: list and fill) | $refreshSameRatio | ≤ 1.00 × start-up | $(verdict "$refreshSameRatio" "<=" 1.00) |"
    echo "| Port selector refresh after an adapter came or went (median of $portsRuns) | $refreshChangedMs ms | $startupFillMs ms (start-up listing: list and fill) | $refreshChangedRatio | ≤ 1.00 × start-up | $(verdict "$refreshChangedRatio" "<=" 1.00) |"
    echo "| Start-up work: read opens of the stored settings file (all opens) | $storedReads ($storedOpens) | | | 1 (1) | $(ok_if test "$storedReads" -eq 1 -a "$storedOpens" -eq 1) |"
    echo "| Start-up work: opens of the settings file in a fresh home (absent) | $freshOpens | | | 0 | $(verdict "$freshOpens" "==" 0) |"
    echo "| Start-up work: /etc/Tarvex Controls.conf ($globalState): opens, existence checks | $globalOpens, $globalChecks | | | $globalExpected, at most 1 | $(ok_if test "$globalOpens" -eq "$globalExpected" -a "$globalChecks" -le 1) |"
    echo "| Start-up work: opens of /dev/tty* (no probing of ports) | $ttyOpens | | | 0 | $(verdict "$ttyOpens" "==" 0) |"
    echo "| Start-up work: sleeps (nanosleep, clock_nanosleep) | $sleeps | | | 0 | $(verdict "$sleeps" "==" 0) |"
    echo "| Records: one append, locked, written and flushed to disk (median of $appendRuns) | $appendMs ms | 650 ms (the Program operation it records) | $appendRatio | ≤ 0.01 × operation | $(verdict "$appendRatio" "<=" 0.01) |"
    echo "$summaryTimeRow"
    [ -z "$summaryMemRow" ] || echo "$summaryMemRow"
    [ -z "$sideRows" ] || echo "$sideRows"
    printf '%s\n' "$pushRow" # echo would take its \c for an escape
    cat "$work/windows.rows"
} >"$work/table.md"

cat "$work/table.md"
if [ -n "$output" ]; then
    {
        echo "# Benchmarks"
        echo
        echo "\`make bench\` builds the project in Release (build-bench) and prints this table; every figure is"
        echo "measured in the same run, and times are medians with ratios against a floor measured beside them."
        echo
        cat "$work/table.md"
        cat "$here/notes.md"
    } >"$output"
fi
