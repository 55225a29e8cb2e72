#!/bin/bash
# Usage: release-checks.sh SOURCE_DIR
# The release that scripts/debian-release.sh reads from an os-release file, and what install-deps
# and the package's version take from it, for each kind of file a machine may have.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# name | os-release lines (\n between) | names | suffix | codename | note on stderr (names)
cases=(
    'bookworm|PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm|bookworm|deb12|bookworm|no'
    'trixie|ID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie\nDEBIAN_VERSION_FULL=13.2|trixie|deb13|trixie|no'
    "quoted|ID='debian'\nVERSION_ID='13'\nVERSION_CODENAME='trixie'|trixie|deb13|trixie|no"
    'next|ID=debian\nVERSION_ID="14"\nVERSION_CODENAME=forky|trixie|deb14|forky|yes'
    'testing|ID=debian\nVERSION_CODENAME=forky|trixie|debforky|forky|yes'
    'ubuntu|ID=ubuntu\nID_LIKE=debian\nVERSION_ID="24.04"\nVERSION_CODENAME=noble|trixie|ubuntu24.04|noble|yes'
    'odd characters|ID=My_Distro\nVERSION_ID="1-2 beta"|trixie|mydistro12beta|unstable|yes'
    'empty||trixie|unknown|unstable|yes'
)

for c in "${cases[@]}"; do
    IFS='|' read -r name lines names suffix codename note <<<"$c"
    file=$work/os-release-${name// /-}
    printf '%b\n' "$lines" >"$file"
    run() { TARVEX_OS_RELEASE=$file sh "$source/scripts/debian-release.sh" "$@" 2>"$work/err"; }
    got=$(run names) || fail "$name: names failed"
    [ "$got" = "$names" ] || fail "$name: names '$got', expected '$names'"
    if [ "$note" = yes ]; then
        grep -q "using those of trixie" "$work/err" || fail "$name: no note that trixie's names are used"
    else
        [ ! -s "$work/err" ] || fail "$name: unexpected note: $(cat "$work/err")"
    fi
    got=$(run suffix) || fail "$name: suffix failed"
    [ "$got" = "$suffix" ] || fail "$name: suffix '$got', expected '$suffix'"
    got=$(run codename) || fail "$name: codename failed"
    [ "$got" = "$codename" ] || fail "$name: codename '$got', expected '$codename'"

    # The names install-deps would install there: clang's runtime is the one that differs.
    deps=$(TARVEX_OS_RELEASE=$file sh "$source/scripts/install-deps.sh" --list run test 2>/dev/null) ||
        fail "$name: install-deps --list failed"
    runtime=libclang-rt-dev
    [ "$names" != bookworm ] || runtime=libclang-rt-14-dev
    [[ " $deps " == *" $runtime "* ]] || fail "$name: install-deps lacks $runtime: $deps"
    [[ " $deps " == *" libwxgtk3.2-dev "* ]] || fail "$name: install-deps lacks libwxgtk3.2-dev: $deps"
done

# A missing file is a machine without os-release: the newest names, said so, and no failure.
got=$(TARVEX_OS_RELEASE=$work/none sh "$source/scripts/debian-release.sh" names 2>/dev/null) ||
    fail "no file: names failed"
[ "$got" = trixie ] || fail "no file: names '$got'"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all release checks passed"
