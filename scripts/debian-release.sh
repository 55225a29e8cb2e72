#!/bin/sh
# Which Debian release this machine runs, read from /etc/os-release alone (nothing is asked of the
# archive):
#
#   sh scripts/debian-release.sh names    the release whose package names to use: bookworm or
#                                         trixie; on any other release the newest of these, with
#                                         a note on standard error
#   sh scripts/debian-release.sh suffix   what our package version carries for the release it is
#                                         built on: deb12, deb13; elsewhere ID and VERSION_ID
#                                         (deb14, ubuntu24.04), or ID and the code name
#   sh scripts/debian-release.sh codename the release's code name, "unstable" when it has none
#
# TARVEX_OS_RELEASE names another file to read instead (the tests use it).
set -eu

os_release=${TARVEX_OS_RELEASE:-/etc/os-release}
known="bookworm trixie"
newest=trixie

# A field's value, unquoted. The file is read, never run.
field() {
    [ -r "$os_release" ] || return 0
    sed -n "s/^$1=//p" "$os_release" | head -n 1 | sed "s/^[\"']//; s/[\"']\$//"
}

# Lower case and only what a Debian revision may hold after its '~'.
clean() {
    printf '%s' "$1" | tr 'A-Z' 'a-z' | tr -cd 'a-z0-9.+'
}

case ${1-} in
names)
    codename=$(field VERSION_CODENAME)
    case " $known " in
    *" $codename "*) echo "$codename" ;;
    *)
        echo "debian-release: '${codename:-no code name}' in $os_release is not a release whose" \
            "package names are known ($known); using those of $newest" >&2
        echo "$newest"
        ;;
    esac
    ;;
suffix)
    id=$(clean "$(field ID)")
    version=$(clean "$(field VERSION_ID)")
    [ -n "$version" ] || version=$(clean "$(field VERSION_CODENAME)")
    [ "$id" != debian ] || id=deb
    suffix=$id$version
    echo "${suffix:-unknown}"
    ;;
codename)
    codename=$(clean "$(field VERSION_CODENAME)")
    echo "${codename:-unstable}"
    ;;
*)
    echo "usage: debian-release.sh names|suffix|codename" >&2
    exit 2
    ;;
esac
