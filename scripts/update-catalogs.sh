#!/bin/sh
# Makes each text domain's template (po/<domain>/<domain>.pot) from the marked strings with
# xgettext, and merges it into the domain's catalogs (po/<domain>/<lang>.po) with msgmerge.
#
#   sh scripts/update-catalogs.sh            templates and catalogs in po/
#   sh scripts/update-catalogs.sh DIR        only the templates, into DIR/<domain>.pot (the check)
#
# The floors below the front ends go into both domains: each Debian package carries its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1-}
cd "$root"

lower="src/common src/serial src/ports src/device src/records src/settings src/languages src/station"
sources_of() {
    case $1 in
    tarvex-programmer) dirs="$lower src/signals src/ui src/app src/stationui src/stationapp" ;;
    tarvex-cli) dirs="$lower src/linedb src/cli" ;;
    esac
    # shellcheck disable=SC2086 # a list of folders
    find $dirs -name '*.cpp' -o -name '*.h' | LC_ALL=C sort
}

for domain in tarvex-programmer tarvex-cli; do
    if [ -n "$out" ]; then pot="$out/$domain.pot"; else pot="po/$domain/$domain.pot"; fi
    list=$(mktemp)
    sources_of "$domain" >"$list"
    xgettext --from-code=UTF-8 --language=C++ --sort-by-file --add-comments=TRANSLATORS: \
        --package-name="$domain" --msgid-bugs-address=packages@tarvex.example \
        --keyword=_ --keyword=N_ --keyword=wxTRANSLATE --keyword=wxPLURAL:1,2 \
        --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=Translated:2 --keyword=TranslatedPlural:2,3 --keyword=TextIn:2 --keyword=InBoth:1 \
        --files-from="$list" --output="$pot"
    rm -f "$list"
    # The windows' desktop entries and AppStream data speak for the window's package.
    if [ "$domain" = tarvex-programmer ]; then
        xgettext --join-existing --sort-by-file --output="$pot" \
            packaging/example.tarvex.Programmer.desktop
        xgettext --join-existing --sort-by-file --output="$pot" \
            packaging/example.tarvex.Station.desktop
        xgettext --join-existing --sort-by-file --output="$pot" \
            packaging/example.tarvex.Programmer.metainfo.xml.in
    fi
    [ -n "$out" ] && continue
    for po in po/"$domain"/*.po; do
        [ -e "$po" ] || continue
        msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" "$pot"
    done
done
