#!/bin/sh
# Installs the Debian packages that building, running and testing need, and only those that are missing.
set -eu

packages="build-essential cmake pkg-config libwxgtk3.2-dev libx11-dev libgtest-dev googletest xvfb xauth xdotool x11-utils util-linux openbox python3 file dpkg-dev fakeroot desktop-file-utils appstream lintian strace linux-perf valgrind clang libclang-rt-14-dev clang-tidy clang-format cppcheck"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

cmd="apt-get install -y$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo"
else
    echo "Missing packages:$missing" >&2
    echo "Install them as root, then run make again:" >&2
    echo "  apt-get update && $cmd" >&2
    exit 1
fi
echo "Installing:$missing"
DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo $cmd
