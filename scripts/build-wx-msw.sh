#!/bin/sh
# Builds wxWidgets for Windows (static, Unicode, release) with the MinGW-w64 cross compiler, from
# Debian's own source package of the wx that this machine has, and installs it into a cache
# outside the tree. Only the first run on a machine builds; later runs find the cache.
# Prints the installed prefix as its last line of standard output; everything else goes to stderr.
set -eu
work=""
finish() {
    rc=$?
    [ -z "$work" ] || rm -rf "$work"
    [ "$rc" -eq 0 ] || echo "build-wx-msw: failed (exit $rc)" >&2
}
trap finish EXIT

CXX_MINGW=x86_64-w64-mingw32-g++-posix
CC_MINGW=x86_64-w64-mingw32-gcc-posix
command -v "$CXX_MINGW" >/dev/null || { echo "build-wx-msw: $CXX_MINGW is missing" >&2; exit 1; }

# The source version is the one of the wx this machine builds the Linux program with, so both
# builds use the same wx.
# Debian 13 renamed the library package (libwxbase3.2-1t64): take whichever is installed.
wx_version=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}\n' 'libwxbase3.2-1*' 2>/dev/null |
    awk '$1 == "installed" { print $2; exit }') || wx_version=""
[ -n "$wx_version" ] || { echo "build-wx-msw: libwxbase3.2-1 (libwxbase3.2-1t64) is not installed" >&2; exit 1; }
cc_version=$("$CXX_MINGW" -dumpfullversion)

# Only what the program uses: base and core, its kinds of controls, message and about boxes, the
# registry store and the icon from the resource file. The Debian source has no bundled zlib,
# libpng, expat, libjpeg or libtiff, hence the --without-*. Traps of --disable-all-features:
# dctransform needs geometry, and the file and directory dialogs would need treectrl.
configure_args="--host=x86_64-w64-mingw32 --with-msw --disable-shared --enable-unicode
 --disable-debug_info --with-cxx=17 --disable-all-features --disable-tests --without-subdirs
 --without-zlib --without-libpng --without-libjpeg --without-libtiff --without-expat
 --without-liblzma --without-nanosvg --without-regex --without-opengl --without-libxpm
 --without-libcurl --without-winhttp
 --enable-intl --enable-log --enable-streams --enable-file --enable-ffile --enable-textbuf
 --enable-textfile --enable-datetime --enable-stdpaths --enable-timer --enable-threads
 --enable-longlong --enable-dynlib --enable-dynamicloader --enable-cmdline --enable-exceptions
 --enable-stopwatch --enable-fontmap --enable-config --enable-regkey --enable-filesystem
 --enable-variant --enable-any --enable-printfposparam --enable-sysoptions --enable-controls
 --enable-image --enable-xpm --enable-ico_cur --enable-wxdib --enable-uxtheme --enable-ownerdrawn
 --enable-dccache --enable-palette --enable-display --enable-uiactionsim --enable-accel
 --enable-tooltips --enable-validators --enable-mousewheel --enable-popupwin --enable-imaglist
 --enable-artstd --enable-dataobj --enable-clipboard --enable-ole --enable-caret --enable-markup
 --enable-dctransform --enable-geometry --enable-menus --enable-menubar --enable-statusbar
 --enable-button --enable-bmpbutton --enable-radiobtn --enable-radiobox --enable-checkbox
 --enable-combobox --enable-choice --enable-listbox --enable-textctrl --enable-stattext
 --enable-statbox --enable-statline --enable-statbmp --enable-spinbtn --enable-commondlg
 --enable-msgdlg --enable-aboutdlg --enable-textdlg --enable-choicedlg"
configure_args=$(echo "$configure_args" | tr '\n' ' ' | tr -s ' ')
key=$(printf '%s\n%s\n%s\n' "$wx_version" "$cc_version" "$configure_args" | sha256sum | cut -c1-12)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvex-programmer
prefix=$cache/wx-msw-$(echo "$wx_version" | tr '+:~' '___')-gcc$cc_version-$key
if [ -x "$prefix/bin/wx-config" ] && [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build at a time per machine; a second caller waits and then finds the cache.
exec 9>"$cache/.wx-msw.lock"
flock 9
if [ -x "$prefix/bin/wx-config" ] && [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# apt-get source needs a deb-src entry for this release's main; add one of our own when none exists.
suite=$(sh "$(dirname "$0")/debian-release.sh" codename)
src_list=/etc/apt/sources.list.d/tarvex-wx-source.sources
if ! apt-get source --print-uris "wxwidgets3.2=$wx_version" >/dev/null 2>&1; then
    if [ ! -f "$src_list" ]; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "build-wx-msw: needs a deb-src entry for $suite main; as root, create $src_list:" >&2
            printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$suite" >&2
            exit 1
        fi
        # The Debian mirror this machine already uses, from either format of apt's source lists.
        mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\/.*debian\/?$/) { print $i; exit } }') || true
        [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
            awk '$1 == "URIs:" && $2 ~ /debian\/?$/ { print $2; exit }') || true
        [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
        echo "build-wx-msw: adding a deb-src entry for $suite main in $src_list (for the wx source only)" >&2
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$mirror" "$suite" >"$src_list"
    fi
    apt-get update -qq >&2
fi

work=$(mktemp -d "$cache/.wx-build.XXXXXX")
trap 'exit 130' INT TERM
start=$(date +%s)
echo "build-wx-msw: building wxWidgets $wx_version for Windows once, into $prefix (about 10 minutes on 2 cores)" >&2
(cd "$work" && apt-get source -qq --download-only "wxwidgets3.2=$wx_version" >&2 &&
    dpkg-source -x ./*.dsc src >/dev/null)
rm -rf "$prefix"
mkdir -p "$work/build"
cd "$work/build"
# shellcheck disable=SC2086 # the arguments are one word each
../src/configure --prefix="$prefix" CC="$CC_MINGW" CXX="$CXX_MINGW" $configure_args >configure.log 2>&1 ||
    { tail -n 40 configure.log >&2; exit 1; }
configured=$(date +%s)
make -j"$(nproc)" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
end=$(date +%s)
printf 'configure %s s, build and install %s s\n' $((configured - start)) $((end - configured)) >"$prefix/.complete"
echo "build-wx-msw: done in $((end - start)) s ($(du -sh "$prefix" | cut -f1) installed)" >&2
echo "$prefix"
