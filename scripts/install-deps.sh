#!/bin/sh
# Installs the Debian packages that the named parts of the work need, and only those missing:
#
#   sh scripts/install-deps.sh GROUP...
#   sh scripts/install-deps.sh --list GROUP...   only print the names, one line, install nothing
#
#   run      build and run the program (make build, make run)
#   test     what make test runs beyond that: the tests under Xvfb, the package checks,
#            valgrind, the sanitizers and the libFuzzer targets
#   lint     make lint (clang-tidy, cppcheck; the tests are linted too) and make format
#   bench    make bench
#   package  make package
#   windows  the Windows program, its installer and their tests under Wine (make windows,
#            make package-windows, make test-windows)
#
# The names are those of the release this machine runs, Debian 12 (bookworm) or Debian 13
# (trixie), as scripts/debian-release.sh reads it from /etc/os-release; on any other release,
# those of the newest of them.
set -eu

usage() {
    echo "usage: install-deps.sh [--list] GROUP...   (groups: run test lint bench package windows)" >&2
    exit 2
}

release=$(sh "$(dirname "$0")/debian-release.sh" names)

# clang's runtime (libFuzzer, the sanitizers) is named after clang's version on Debian 12 only.
case $release in
bookworm) clang_runtime=libclang-rt-14-dev ;;
*) clang_runtime=libclang-rt-dev ;;
esac

packages_of() {
    case $1 in
    # gettext builds the catalogs of the programs' languages (without it they speak English);
    # unixODBC is how records reach the line's database.
    run) echo "g++ make cmake libwxgtk3.2-dev nlohmann-json3-dev libcli11-dev gettext unixodbc-dev" ;;
    # xdotool, x11-utils (xprop) and openbox drive real windows; weston is the Wayland
    # compositor the window is tested under; mount for the private namespaces; python3, file
    # and the rest for the package checks; clang and its runtime for libFuzzer; locales and a
    # CJK font for the window in German and Chinese; a PostgreSQL server and its ODBC driver
    # for the records sent to a database; the accessibility bus and its Python client for what a
    # screen reader reads of the station window.
    test) echo "libgtest-dev googletest xvfb xdotool x11-utils openbox weston mount python3 file \
dpkg-dev fakeroot desktop-file-utils appstream lintian valgrind clang $clang_runtime gettext \
locales fonts-wqy-zenhei postgresql odbc-postgresql at-spi2-core python3-dbus dbus-daemon" ;;
    # The lint build configures the tests and the fuzz targets too.
    lint) echo "clang-tidy clang-format cppcheck clang python3 libgtest-dev googletest xvfb" ;;
    # python3 is what records is measured beside; PostgreSQL and psql what records push is.
    bench) echo "libgtest-dev googletest xvfb libx11-dev strace linux-perf python3 postgresql odbc-postgresql" ;;
    # cpack's Debian generator: dpkg-shlibdeps, and file to find the programs in the package.
    package) echo "dpkg-dev file gettext" ;;
    # MinGW-w64's posix-threads compilers (the win32-threads ones have no std::mutex); dpkg-dev
    # and xz-utils unpack wxWidgets' Debian source for the one-time build of it for Windows;
    # python3 renders the icon; nsis builds the installer; Wine runs the tests; the JSON
    # library and CLI11 are header-only, so the host's serve the Windows build too; locales
    # gives Wine a Chinese user and a German one (the Linux locales zh_CN.UTF-8 and
    # de_DE.UTF-8, made below) for the system's words and the program's in another language.
    windows) echo "g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
make cmake dpkg-dev xz-utils python3 nsis wine wine64 nlohmann-json3-dev libcli11-dev gettext locales" ;;
    *) echo "install-deps.sh: unknown group '$1'" >&2; usage ;;
    esac
}

list_only=0
if [ "${1-}" = --list ]; then
    list_only=1
    shift
fi
[ $# -gt 0 ] || usage
packages=""
for group in "$@"; do
    list=$(packages_of "$group")
    packages="$packages $list"
done
if [ "$list_only" -eq 1 ]; then
    # shellcheck disable=SC2086 # one line of names
    echo $packages
    exit 0
fi

# The Linux locales that the named groups' tests run in, made where they are missing.
locales_of() {
    case $1 in
    # The window in German and Chinese (tests without them skip).
    test) echo "de_DE.UTF-8 zh_CN.UTF-8" ;;
    # Wine's system texts in Chinese; the installed program in German.
    windows) echo "zh_CN.UTF-8 de_DE.UTF-8" ;;
    esac
}

make_locales() {
    made=""
    for group in "$@"; do
        for name in $(locales_of "$group"); do
            case " $made " in *" $name "*) continue ;; esac
            made="$made $name"
            # locale -a writes zh_CN.utf8 for zh_CN.UTF-8.
            short=$(echo "$name" | sed 's/UTF-8$/utf8/')
            locale -a 2>/dev/null | grep -qx "$short" && continue
            if [ "$(id -u)" -ne 0 ]; then
                echo "Missing locale $name; as root: localedef -i ${name%%.*} -c -f UTF-8 $name" >&2
                exit 1
            fi
            echo "Making the locale $name"
            localedef -i "${name%%.*}" -c -f UTF-8 "$name"
        done
    done
}

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -z "$missing" ]; then
    make_locales "$@"
    exit 0
fi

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
# Another apt or dpkg (another build on the same machine, an unattended upgrade) holds the
# package database for a while: wait for it, bounded, rather than fail on its lock.
if command -v pgrep >/dev/null 2>&1; then
    waited=0
    while pgrep -x apt-get >/dev/null || pgrep -x apt >/dev/null || pgrep -x dpkg >/dev/null; do
        if [ "$waited" -ge 900 ]; then
            echo "apt or dpkg has been busy for 15 minutes; when it is done, run make again" >&2
            exit 1
        fi
        [ "$waited" -eq 0 ] && echo "Waiting for another apt or dpkg to finish..."
        sleep 5
        waited=$((waited + 5))
    done
fi
echo "Installing:$missing"
DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo $cmd
make_locales "$@"
