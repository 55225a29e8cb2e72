#!/bin/sh
# Runs a command in a Wine session of its own: a private, throw-away WINEPREFIX under DIR, a
# private Xvfb for its windows, and afterwards nothing left running and the prefix removed.
#   wine-session.sh DIR COMMAND...
set -eu
dir=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

prefix=$dir/wineprefix
rm -rf "$prefix"
mkdir -p "$dir"
# winemenubuilder off: it would copy every Start menu shortcut a test makes into the user's own
# desktop menu (~/.local/share/applications, ~/.config/menus), outside the prefix.
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TARVEX_WINE_SESSION=1
# Wine keeps its server's socket in $TMPDIR/wine-XXXXXX/server-<device>-<inode of the prefix> and
# never removes it: the session removes its own, found by the prefix's device and inode. TMPDIR
# itself stays unset: Wine 10 aborts every program ("free(): invalid pointer") when it is set.
unset TMPDIR
server_dir_name() {
    echo "server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")"
}

end_session() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -d "$prefix" ]; then
        name=$(server_dir_name)
        for server in /tmp/wine-*/"$name"; do
            [ -d "$server" ] || continue
            rm -rf "$server"
            rmdir "$(dirname "$server")" 2>/dev/null || true
        done
    fi
    rm -rf "$prefix"
}
trap end_session EXIT INT TERM

start=$(date +%s%N)
# A bounded first start: a wedged wineboot must fail the run, not hold it. Under load a new
# prefix now and then comes up without its system DLLs ("could not load kernel32.dll"): a second
# prefix, made from nothing, is tried before the run fails.
made=""
for try in 1 2; do
    if timeout 300 "$here/../support/with-xvfb.sh" wineboot -i >"$dir/wineboot.log" 2>&1; then
        made=1
        break
    fi
    echo "wine-session: creating the Wine prefix failed (try $try):" >&2
    tail -n 20 "$dir/wineboot.log" >&2
    end_session
    mkdir -p "$dir"
done
[ -n "$made" ] || exit 1
wineserver -w
end=$(date +%s%N)
echo "wine-session: new Wine prefix in $(((end - start) / 1000000)) ms ($prefix)"

# Wine's services start with the first program of the session and inherit its output; started
# here, on /dev/null, they hold no test's output open (CTest would wait for it to close).
"$here/../support/with-xvfb.sh" sh -c \
    'wineserver -p && wine cmd /c exit </dev/null >/dev/null 2>&1 && "$@"' session "$@"
