#!/bin/sh
# The installed program speaks German to a German user: the installer lays the catalogs beside
# the program, and the program takes the language Windows shows (under Wine, LANG and LC_ALL).
# The probe reads its real window from outside: the labels and buttons in German and none in
# English, then a box in German, brought up by "Programmieren" with no threshold given.
#   check-installed-german.sh SETUP.exe WINDOW_PROBE.exe
set -eu
setup=$1
probe=$2
# shellcheck source=tests/windows/installer-session.sh
. "$(dirname "$0")/installer-session.sh"
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
    echo "SKIP: the locale de_DE.UTF-8 is missing, so Wine cannot speak German (sh scripts/install-deps.sh windows makes it)"
    exit 77
fi

# In the session's prefix, which goes with the session; a folder without spaces, as the
# installer takes /D= as the rest of its command line, unquoted.
work=$(mktemp -d "$WINEPREFIX/drive_c/tarvex-german-XXXXXX")
instdir=$work/installed

cleanup() {
    # The installer's entries and the settings the program stored, so that later tests start clean.
    rm -f "$shortcut"
    timeout 30 wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
    timeout 30 wine reg delete "$settings_key" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# No stored threshold: "Programmieren" then has none to send.
timeout 30 wine reg delete "$settings_key" /f >/dev/null 2>&1 || true

instdir_win=$(timeout 30 winepath -w "$instdir" | tr -d '\r')
printf 'Installing silently: %s /S /D=%s\n' "$setup" "$instdir_win"
timeout 120 wine "$setup" /S "/D=$instdir_win" || fail "the silent install exited with $?"
for file in tarvex-programmer.exe locale/de/LC_MESSAGES/tarvex-programmer.mo; do
    [ -f "$instdir/$file" ] || fail "not installed: $file"
done
[ "$failures" -eq 0 ] || exit 1

echo "Starting it in German, clicking Programmieren, answering the box, closing the window"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 timeout 180 wine "$probe" "$instdir_win\\tarvex-programmer.exe" \
    texts click Programmieren box close </dev/null | tr -d '\r' >"$work/seen" || fail "the probe exited with $?"
sed 's/^/  /' "$work/seen"

# expect LINE: the probe printed this line.
expect() {
    grep -qxF "$1" "$work/seen" || fail "not seen: $1"
}
# refuse LINE: the probe printed no such line.
refuse() {
    ! grep -qxF "$1" "$work/seen" || fail "seen, in English: $1"
}

expect 'window "Tarvex - Beschleunigungssensor"'
expect 'control Static "Port des Programmiergeräts"'
expect 'control Button "Nullbefehl senden"'
expect 'control Button "Empfindlichkeit"'
expect 'control Static "Schwellenwert (0-500)"'
expect 'control Button "Programmieren"'
expect 'control Button "Beenden"'
expect 'control msctls_statusbar32 "Bereit zum Programmieren"'
refuse 'window "Tarvex - Accelerometer"'
refuse 'control Static "Programmer COMM Port"'
refuse 'control Button "Send Zero Command"'
refuse 'control Button "Sensitivity"'
refuse 'control Static "Threshold Value (0-500)"'
refuse 'control Button "Program"'
refuse 'control Button "Exit"'
refuse 'control msctls_statusbar32 "Ready to Program"'
expect 'clicked "Programmieren"'
expect 'box "Tarvex - 5871-Fehler"'
grep -q '^box-control .* "Ungültiger Schwellenwert\."$' "$work/seen" ||
    fail "the box does not say \"Ungültiger Schwellenwert.\""
! grep -q '^box-control .* "Invalid Trigger Value\."$' "$work/seen" || fail "the box speaks English"
expect 'exit 0'

[ "$failures" -eq 0 ] || exit 1
echo "the installed program speaks German in its window and its box"
