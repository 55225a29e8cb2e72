#!/bin/sh
# Runs a command as a native Wayland client of a private headless Weston (no screen, no input
# device), and stops the compositor afterwards. The command gets GDK_BACKEND=wayland and no
# DISPLAY, so the toolkit cannot fall back to an X server. A machine that cannot run Weston
# skips (exit 77) with the reason.
#
# Weston's options changed at version 12: Debian 12's Weston 10 names the backend
# headless-backend.so and the renderer --use-pixman, Debian 13's Weston 14 headless and
# --renderer=pixman. The style is chosen from `weston --version`, and if the compositor dies
# before its socket appears the other style is tried once. --debug lets weston-screenshooter
# take pictures of the output.
set -eu

skip() {
    echo "with-weston.sh: SKIP: $*" >&2
    exit 77
}

command -v weston >/dev/null 2>&1 ||
    skip "weston is not installed (make test installs it: sh scripts/install-deps.sh test)"

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-weston.XXXXXX")
chmod 0700 "$runtime"
socket=wayland-tarvex
log="$runtime/weston.log"
weston_pid=""

# shellcheck disable=SC2317 # run by the trap
stop() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap stop EXIT
trap 'exit 143' INT TERM

major=$(weston --version 2>/dev/null | sed -n 's/^weston \([0-9][0-9]*\)\..*/\1/p')
if [ -n "$major" ] && [ "$major" -lt 12 ]; then
    styles="old new"
else
    styles="new old"
fi

# Starts Weston with one option style; true once its socket is there (within 10 s).
start() {
    case $1 in
    new) backend="--backend=headless" renderer="--renderer=pixman" ;;
    old) backend="--backend=headless-backend.so" renderer="--use-pixman" ;;
    esac
    XDG_RUNTIME_DIR="$runtime" weston "$backend" "$renderer" --socket="$socket" \
        --width=1280 --height=1024 --idle-time=0 --no-config --debug --log="$log" \
        </dev/null >/dev/null 2>&1 &
    weston_pid=$!
    tries=0
    while [ "$tries" -lt 200 ]; do
        [ -S "$runtime/$socket" ] && return 0
        if ! kill -0 "$weston_pid" 2>/dev/null; then
            wait "$weston_pid" 2>/dev/null || true
            weston_pid=""
            return 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
    return 1
}

started=""
for style in $styles; do
    if start "$style"; then
        started=$style
        break
    fi
done
if [ -z "$started" ]; then
    [ -f "$log" ] && tail -n 20 "$log" >&2
    version=$(weston --version 2>/dev/null | head -n 1)
    skip "${version:-weston} did not start a headless compositor within 10 s with either" \
        "option style (its log, if any, is above)"
fi

# Not exec: the trap must stop the compositor when the command ends.
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland \
    "$@" || status=$?
exit "$status"
