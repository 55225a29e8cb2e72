#!/bin/bash
# Usage: package-checks.sh BUILD_DIR SOURCE_DIR VERSION
# Installs the build into a temporary prefix, builds the .deb from the same build with cpack,
# and installs that into a dpkg root that knows this machine's packages; the real system is
# never touched.
set -euo pipefail
build=$1 source=$2 version=$3
export PATH="$PATH:/usr/sbin:/sbin"  # dpkg wants ldconfig and start-stop-daemon on PATH

app=example.tarvex.Programmer
station=example.tarvex.Station
expected=(
    usr/bin/tarvex-programmer
    usr/bin/tarvex-station
    usr/share/applications/$app.desktop
    usr/share/applications/$station.desktop
    usr/share/metainfo/$app.metainfo.xml
    usr/share/man/man1/tarvex-programmer.1.gz
    usr/share/man/man1/tarvex-station.1.gz
    usr/share/doc/tarvex-programmer/copyright
    usr/share/doc/tarvex-programmer/changelog.Debian.gz
)
for n in 32 48 64 128 256; do
    expected+=(usr/share/icons/hicolor/${n}x${n}/apps/$app.png)
    expected+=(usr/share/icons/hicolor/${n}x${n}/apps/$station.png)
done
# The second package: tarvex-cli, for a station with no display.
expected_cli=(
    usr/bin/tarvex-cli
    usr/share/man/man1/tarvex-cli.1.gz
    usr/share/bash-completion/completions/tarvex-cli
    usr/share/doc/tarvex-cli/copyright
    usr/share/doc/tarvex-cli/changelog.Debian.gz
    usr/share/doc/tarvex-cli/examples/tarvex-cli-push.service
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

# Every expected file under ROOT, and the icons are PNGs of the size their folder names.
check_tree() {
    local root=$1 what=$2 f n kind
    for f in "${expected[@]}" "${expected_cli[@]}"; do
        [ -f "$root/$f" ] || fail "$what: $f missing"
    done
    [ -x "$root/usr/bin/tarvex-programmer" ] || fail "$what: the program is not executable"
    [ -x "$root/usr/bin/tarvex-cli" ] || fail "$what: tarvex-cli is not executable"
    [ -x "$root/usr/bin/tarvex-station" ] || fail "$what: tarvex-station is not executable"
    for n in 32 48 64 128 256; do
        for f in $root/usr/share/icons/hicolor/${n}x${n}/apps/{$app,$station}.png; do
            [ -f "$f" ] || continue
            kind=$(file -b "$f")
            [[ $kind == "PNG image data, $n x $n,"* ]] || fail "$what: ${n}x${n} icon is $kind"
        done
    done
    return 0
}

# What a desktop looks up: the entry's Exec on PATH, its Icon in hicolor, the metainfo's launchable.
check_desktop_links() {
    local root=$1 what=$2 entry exec icon launchable
    entry=$root/usr/share/applications/$app.desktop
    [ -f "$entry" ] || return 0
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$root/usr/bin/$exec" ] || fail "$what: Exec=$exec is not in usr/bin"
    [ "$icon" = "$app" ] || fail "$what: Icon=$icon, expected $app"
    [ -f "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "$what: Icon=$icon has no 32x32 PNG"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
        "$root/usr/share/metainfo/$app.metainfo.xml")
    [ "$launchable" = "$app.desktop" ] || fail "$what: metainfo launches '$launchable'"
    # The station window's own entry: its program, its icon, its name.
    entry=$root/usr/share/applications/$station.desktop
    [ -f "$entry" ] || return 0
    [ "$(sed -n 's/^Exec=//p' "$entry")" = tarvex-station ] || fail "$what: station Exec"
    [ "$(sed -n 's/^Icon=//p' "$entry")" = "$station" ] || fail "$what: station Icon"
    [ "$(sed -n 's/^Name=//p' "$entry")" = "Tarvex Station" ] || fail "$what: station Name"
    grep -q '^Name\[zh_CN\]=' "$entry" || fail "$what: the station's entry has no Chinese name"
}

step "committed icons match their designs"
python3 "$source/packaging/icons/render-icons.py" --check || fail "icons are stale"

step "cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix/usr" >/dev/null
check_tree "$work/prefix" "install"
check_desktop_links "$work/prefix" "install"

step "desktop-file-validate"
desktop-file-validate "$work/prefix/usr/share/applications/$app.desktop" || fail "desktop entry invalid"
desktop-file-validate "$work/prefix/usr/share/applications/$station.desktop" ||
    fail "station desktop entry invalid"

step "appstreamcli validate"
appstreamcli validate --no-net "$work/prefix/usr/share/metainfo/$app.metainfo.xml" || fail "metainfo invalid"

step "cpack"
# The build directory's own CPack configuration, with the output kept out of the build tree.
(cd "$build" && cpack --config CPackConfig.cmake -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; exit 1; }
deb=$work/deb/tarvex-programmer_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"); cpack made: $(cd "$work/deb" && echo *.deb)"
    exit 1
fi

step "dpkg-deb"
listing=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in "${expected[@]}"; do
    grep -qx "\./$f" <<<"$listing" || fail "package lacks $f"
done
[ "$(dpkg-deb -f "$deb" Package)" = tarvex-programmer ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), expected $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libwxgtk3.2 libwxbase3.2 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib (shlibdeps)"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed 1d)" ] || fail "no extended description"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = tarvex-cli ] || fail "Recommends: '$recommends', expected tarvex-cli"

step "the tarvex-cli package"
cli_deb=$work/deb/tarvex-cli_${version}_$(dpkg --print-architecture).deb
if [ -f "$cli_deb" ]; then
    listing=$(dpkg-deb -c "$cli_deb" | awk '{ print $NF }')
    for f in "${expected_cli[@]}"; do
        grep -qx "\./$f" <<<"$listing" || fail "tarvex-cli package lacks $f"
    done
    cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
    echo "tarvex-cli Depends: $cli_depends"
    for lib in libwxbase3.2 libc6 libodbc; do
        grep -q "$lib" <<<"$cli_depends" || fail "tarvex-cli Depends lacks $lib (shlibdeps)"
    done
    # A headless station installs no GUI library with it.
    for gui in libwxgtk libgtk libx11 libgdk; do
        if grep -qi "$gui" <<<"$cli_depends"; then fail "tarvex-cli depends on $gui"; fi
    done
else
    fail "no $(basename "$cli_deb"); cpack made: $(cd "$work/deb" && echo *.deb)"
fi

step "lintian"
# lintian leaves a cache directory in TMPDIR behind: give it ours, which goes at the end.
TMPDIR=$work lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"
if [ -f "$cli_deb" ]; then
    TMPDIR=$work lintian --fail-on error --display-info "$cli_deb" || fail "lintian reports errors on tarvex-cli"
fi

step "apt install, simulated"
# apt resolves the dependencies against this release's packages, as for a user's apt install ./x.deb.
apt-get -s -q install "$deb" ${cli_deb:+"$cli_deb"} >"$work/apt.out" 2>&1 ||
    { cat "$work/apt.out" >&2; fail "apt cannot install the package on this release"; }

step "dpkg -i into a root of this release"
# The root knows what this machine has installed, so dpkg checks the dependencies against this
# release's packages; nothing of theirs is unpacked there, and their triggers are not run.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
# --path-include undoes any path-exclude in the host's dpkg.cfg.d (slim images drop man and doc).
"${as_root[@]}" dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --no-triggers \
    --path-include='*' -i "$deb" ${cli_deb:+"$cli_deb"} >"$work/dpkg.out" 2>&1 ||
    { cat "$work/dpkg.out" >&2; fail "dpkg -i failed"; }
for package in tarvex-programmer tarvex-cli; do
    status=$(dpkg-query --root="$root" -W -f='${Status}' $package 2>&1) || true
    [ "$status" = "install ok installed" ] || fail "dpkg records $package as: $status"
done
check_tree "$root" "dpkg root"
check_desktop_links "$root" "dpkg root"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all package checks passed"
