#!/bin/sh
# Runs make targets one after another as the stages of a longer run (make test, make check):
# each is announced when it starts and timed when it ends; then every stage's time and the
# total. The first stage that fails stops the run, named with its time.
#
#   MAKE=make sh scripts/run-stages.sh "TARGET|what it does" ...
set -u
make=${MAKE:-make}
count=$#
start=$(date +%s)
times=""

# 75 -> "1 min 15 s"
span() { if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi; }

summary() {
    printf '%s' "$times"
    echo "==> total: $(span $(($(date +%s) - start)))"
}

n=0
for stage in "$@"; do
    n=$((n + 1))
    target=${stage%%|*}
    label=${stage#*|}
    echo "==> [$n/$count] $label (make $target): started $(date '+%H:%M:%S')"
    began=$(date +%s)
    # shellcheck disable=SC2086 # MAKE may carry options
    $make --no-print-directory "$target"
    status=$?
    took=$(($(date +%s) - began))
    if [ $status -ne 0 ]; then
        echo "==> [$n/$count] $label (make $target): FAILED after $(span $took)"
        times="$times    $(printf '%-28s' "$label") $(span $took), failed"
        times="$times
"
        summary
        echo "==> stopped: the stages after $label did not run ('make $target' repeats it alone)" >&2
        exit $status
    fi
    echo "==> [$n/$count] $label (make $target): done in $(span $took)"
    times="$times    $(printf '%-28s' "$label") $(span $took)
"
done
echo "==> all $count stages passed"
summary
