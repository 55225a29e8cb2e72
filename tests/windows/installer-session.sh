# shellcheck shell=sh
# shellcheck disable=SC2034,SC2154 # setup comes from the test; the names are the test's to use
# Sourced by the tests of the installer (check-installer.sh, check-installed-german.sh), which set
# setup to the installer first: they run inside the Wine session with the installer built; the
# names the installer gives things; failures counted, each told.
me=$(basename "$0" .sh)
if [ "${TARVEX_WINE_SESSION:-}" != 1 ]; then
    echo "$me: run the Windows tests through tests/windows/wine-session.sh (make test)" >&2
    exit 1
fi
[ -f "$setup" ] || { echo "$me: $setup is missing: make package-windows builds it" >&2; exit 1; }

product="Tarvex Accelerometer Programmer"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
station_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvex Station.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexAccelerometerProgrammer'
settings_key='HKCU\Software\Tarvex Controls'

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
