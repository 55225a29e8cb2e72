#!/bin/sh
# The tree passes the floors check, and the check catches an include that climbs a floor, an
# undeclared use and a cycle, in small trees of its own.
set -u
python=$1 check=$2 tree=$3
failed=0

"$python" "$check" "$tree" || { echo "FAIL: the source tree crosses a floor"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A tree of three floors: low, mid uses low, top uses mid and low.
make_tree() {
    rm -rf "$work/t" && mkdir -p "$work/t/src/low" "$work/t/src/mid" "$work/t/src/top"
    echo 'target_link_libraries(tarvex_low PUBLIC tarvex_flags)' >"$work/t/src/low/CMakeLists.txt"
    echo 'target_link_libraries(tarvex_mid PUBLIC tarvex_low)' >"$work/t/src/mid/CMakeLists.txt"
    echo 'target_link_libraries(tarvex_top PUBLIC tarvex_mid tarvex_low)' >"$work/t/src/top/CMakeLists.txt"
    echo '#include "low/L.h"' >"$work/t/src/mid/M.cpp"
    echo '#include "mid/M.h"' >"$work/t/src/top/T.cpp"
}
expect() { # name, expected exit status
    "$python" "$check" "$work/t" >"$work/out" 2>&1
    status=$?
    if [ "$status" -ne "$2" ]; then
        echo "FAIL: $1: exit $status, expected $2"; cat "$work/out"; failed=1
    fi
}

make_tree; expect "a tree that keeps its floors" 0
make_tree; echo '#include "top/T.h"' >"$work/t/src/low/posix.cpp"
expect "the lowest floor including the top one" 1
make_tree; echo '#include "low/L.h"' >>"$work/t/src/top/T.cpp"
echo 'target_link_libraries(tarvex_top PUBLIC tarvex_mid)' >"$work/t/src/top/CMakeLists.txt"
expect "an include of a floor not declared" 1
make_tree; echo 'target_link_libraries(tarvex_low PUBLIC tarvex_top)' >"$work/t/src/low/CMakeLists.txt"
expect "a cycle of declared uses" 1
exit $failed
