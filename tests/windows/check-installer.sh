#!/bin/sh
# The installer as a user meets it, in the Wine session's own prefix and registry: a silent
# install puts the program, its guide, the uninstaller, the Start menu shortcut and the
# "Apps & features" entry in place; the shortcut starts the installed program, whose window maps
# and closes through File > Exit; the entry's quiet uninstall command removes all of it again and
# keeps the user's settings.
#   check-installer.sh SETUP.exe VERSION
set -eu
setup=$1
version=$2
# shellcheck source=tests/windows/installer-session.sh
. "$(dirname "$0")/installer-session.sh"
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }

title="Tarvex - Accelerometer"
instdir_win="C:\\Program Files\\$product"
instdir=$WINEPREFIX/drive_c/Program\ Files/$product
work=$(mktemp -d)

program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill -9 "$program_pid" 2>/dev/null || true
    # What a failed run may have left in the session's prefix, so that later tests start clean.
    rm -rf "$instdir" "$shortcut"
    timeout 30 wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
    timeout 30 wine reg delete "$settings_key" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# reg_value KEY NAME: the type and data of one value, "REG_SZ<TAB>data"; empty when missing.
reg_value() {
    timeout 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^ *[^ ]+ +/, ""); type = $1; sub(/^[^ ]+ +/, ""); print type "\t" $0 }'
}
expect_value() {
    actual=$(reg_value "$uninstall_key" "$1")
    expected=$(printf '%s\t%s' "$2" "$3")
    [ "$actual" = "$expected" ] || fail "uninstall entry $1 is '$actual', expected '$expected'"
}

# poll SECONDS COMMAND...: true as soon as the command succeeds, false when time runs out.
poll() {
    limit=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.2
    done
}

# The user's settings from an earlier version, which an uninstall must not take away.
timeout 30 wine reg add "$settings_key\\5871" /v Comport /t REG_SZ /d COM5 /f >/dev/null
timeout 30 wine reg add "$settings_key\\5871" /v Threshold /t REG_SZ /d 250 /f >/dev/null

echo "Installing silently: $setup /S"
timeout 120 wine "$setup" /S || fail "the silent install exited with $?"

for file in tarvex-programmer.exe tarvex-station.exe tarvex-cli.exe GUIDE.txt uninstall.exe; do
    [ -f "$instdir/$file" ] || fail "not installed: $instdir_win\\$file"
done
# tarvex-cli.exe is called by its full path: the installer leaves the PATH alone.
path_after=$(timeout 30 wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v Path 2>/dev/null | tr -d '\r')
case $path_after in *"$product"*) fail "the installer put its folder on the PATH" ;; esac
[ -f "$shortcut" ] || fail "no Start menu shortcut: $shortcut"
[ -f "$station_shortcut" ] || fail "no Start menu shortcut for the station: $station_shortcut"
# The 64-bit views: Program Files, not Program Files (x86); the registry's own, not WOW6432Node.
[ ! -e "$WINEPREFIX/drive_c/Program Files (x86)/$product" ] || fail "installed into Program Files (x86)"
if timeout 30 wine reg query 'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TarvexAccelerometerProgrammer' >/dev/null 2>&1; then
    fail "the uninstall entry is in the 32-bit view (WOW6432Node)"
fi

expect_value DisplayName REG_SZ "$product"
expect_value DisplayVersion REG_SZ "$version"
expect_value Publisher REG_SZ Tarvex
expect_value DisplayIcon REG_SZ "$instdir_win\\tarvex-programmer.exe,0"
expect_value InstallLocation REG_SZ "$instdir_win"
expect_value UninstallString REG_SZ "\"$instdir_win\\uninstall.exe\""
expect_value QuietUninstallString REG_SZ "\"$instdir_win\\uninstall.exe\" /S"
expect_value NoModify REG_DWORD 0x1
expect_value NoRepair REG_DWORD 0x1
# EstimatedSize is in KiB: at least what the program itself takes.
size=$(reg_value "$uninstall_key" EstimatedSize | cut -f2)
program_kib=$(($(stat -c %s "$instdir/tarvex-programmer.exe" 2>/dev/null || echo 0) / 1024))
case $size in
0x*) [ $((size)) -ge "$program_kib" ] || fail "EstimatedSize $size KiB is less than the program's $program_kib KiB" ;;
*) fail "EstimatedSize is '$(reg_value "$uninstall_key" EstimatedSize)', expected a REG_DWORD" ;;
esac

echo "Starting the installed program through its Start menu shortcut"
timeout 30 wine start /unix "$shortcut" || fail "wine start of the shortcut exited with $?"
window=""
find_window() { window=$(timeout 10 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; }
if ! poll 60 find_window; then
    fail "no window \"$title\" mapped within 60 s"
    exit 1
fi
program_pid=$(timeout 10 xdotool getwindowpid "$window" 2>/dev/null || true)
# Wine names the process after the Windows path it started.
if [ -z "$program_pid" ] || ! tr '\0' ' ' <"/proc/$program_pid/cmdline" | grep -qF "$instdir_win\\tarvex-programmer.exe"; then
    fail "the window does not belong to the installed program (process '$program_pid')"
fi

echo "Closing it through File > Exit"
timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window"
timeout 10 xdotool key --delay 300 alt+f x || fail "xdotool key exited with $?"
gone() { [ -z "$program_pid" ] || [ ! -e "/proc/$program_pid" ]; }
if poll 30 gone; then
    program_pid=""
else
    fail "the program did not end within 30 s of File > Exit"
fi
timeout 30 wine reg query "$settings_key" /s | tr -d '\r' >"$work/settings-before"
grep -q 'Comport' "$work/settings-before" || fail "no settings under $settings_key before the uninstall"

# The entry's own command: "<uninstaller>" /S. The uninstaller copies itself to %TEMP%, starts
# the copy with _?=<install folder> and returns at once, so then wait for the copy to finish.
quiet=$(reg_value "$uninstall_key" QuietUninstallString | cut -f2)
uninstaller=$(printf '%s\n' "$quiet" | sed -n 's/^"\([^"]*\)".*/\1/p')
arguments=$(printf '%s\n' "$quiet" | sed -n 's/^"[^"]*" *//p')
echo "Uninstalling silently: $quiet"
# shellcheck disable=SC2086 # the arguments are words of their own
timeout 60 wine "$uninstaller" $arguments || fail "the quiet uninstall command exited with $?"
uninstalled() { ! timeout 30 wine reg query "$uninstall_key" >/dev/null 2>&1; }
poll 60 uninstalled || fail "the uninstall entry is still there 60 s after the uninstall"
uninstaller_running() {
    for proc in /proc/[0-9]*; do
        tr "\0" "\n" 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        tr "\0" " " 2>/dev/null <"$proc/cmdline" | grep -qF "_?=$instdir_win" && return 0
    done
    return 1
}
not_running() { ! uninstaller_running; }
poll 60 not_running || fail "the uninstaller is still running 60 s after the uninstall"

[ ! -e "$instdir" ] || fail "left behind: $(find "$instdir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "left behind: the Start menu shortcut"
[ ! -e "$station_shortcut" ] || fail "left behind: the station's Start menu shortcut"
timeout 30 wine reg query "$settings_key" /s 2>/dev/null | tr -d '\r' >"$work/settings-after" || true
diff -u "$work/settings-before" "$work/settings-after" >&2 || fail "the uninstall changed the user's settings"

[ "$failures" -eq 0 ] || exit 1
echo "installed, started, closed and uninstalled; the settings stayed"
