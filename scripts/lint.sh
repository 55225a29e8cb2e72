#!/bin/sh
# clang-tidy (.clang-tidy) and cppcheck over our own code: src, tests, fuzz, tools, bench.
# Exits non-zero on any finding.   sh scripts/lint.sh BUILD_DIR
set -eu
out=${1:-build-lint}
root=$(pwd)

# The compile commands of every build that compiles our files: the product with its tests, the
# fuzz targets and the benchmarks.
cmake -S . -B "$out/main" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake -S fuzz -B "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if [ -f bench/CMakeLists.txt ]; then
    cmake -S bench -B "$out/bench" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
python3 - "$root" "$out" <<'PY'
import json, os, re, sys
root, out = sys.argv[1], sys.argv[2]
ours = re.compile(re.escape(root) + r"/(src|tests|fuzz|tools|bench)/")
merged = {}
for build in ("main", "fuzz", "bench"):
    path = os.path.join(out, build, "compile_commands.json")
    if os.path.exists(path):
        for entry in json.load(open(path)):
            if ours.match(entry["file"]):
                merged.setdefault(entry["file"], entry)  # the product's own build first
json.dump(list(merged.values()), open(os.path.join(out, "compile_commands.json"), "w"), indent=1)
PY

echo "clang-tidy"
run-clang-tidy -p "$out" -j "$(nproc)" -quiet "$root/(src|tests|fuzz|tools|bench)/" >"$out/clang-tidy.log" 2>&1 ||
    { grep -E -A3 'warning:|error:' "$out/clang-tidy.log"; echo "clang-tidy: findings above" >&2; exit 1; }

echo "cppcheck"
# Off everywhere: readdirCalled (its advice, readdir_r, is the deprecated one),
# useStlAlgorithm (taste) and normalCheckLevelMaxBranches (newer cppcheck's note that it limited
# its analysis of a file: not a finding, yet it sets the exit code). Where the windows save their
# settings (src/ui/MainFrameSettings.cpp, src/stationui/StationSettings.cpp), the store's Write
# results are deliberately not looked at: a failed save is never reported.
dirs=""
for d in src tests fuzz tools bench; do [ -d "$d" ] && dirs="$dirs $d"; done
# shellcheck disable=SC2086
cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++17 \
    --enable=warning,style,performance,portability \
    --library=wxwidgets --library=googletest --library=posix \
    --suppress=missingIncludeSystem \
    --suppress=readdirCalled --suppress=useStlAlgorithm --suppress=normalCheckLevelMaxBranches \
    --suppress=ignoredReturnValue:src/ui/MainFrameSettings.cpp \
    --suppress=ignoredReturnValue:src/stationui/StationSettings.cpp \
    -D__GNUC__ -D__linux__ -D__WXGTK__ \
    -I src -I src/serial/posix -I tests \
    $dirs
echo "lint: clean"
