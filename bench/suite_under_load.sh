#!/usr/bin/env bash
# Runs the whole CTest suite N times while two CPU hogs keep both cores of a small machine busy, and
# reports every failure: a timing-sensitive test must hold on a loaded machine too. Uses an existing
# build (scripts/test.sh or scripts/build.sh made it) and the same test environment as scripts/test.sh.
#
#   bench/suite_under_load.sh N [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:?usage: bench/suite_under_load.sh N [build-dir]}
build=${2:-build}
[ -d "$build" ] || { echo "no build in $build: run scripts/test.sh first" >&2; exit 2; }

source scripts/test_env.sh
kelmor_start_sound
hogs=()
cleanup() {
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    kelmor_stop_sound
}
trap cleanup EXIT
for _ in 1 2; do
    (while :; do :; done) &
    hogs+=($!)
done
export QT_QPA_PLATFORM=offscreen

failures=0
summary=()
for run in $(seq 1 "$runs"); do
    log=$(mktemp /tmp/kelmor-suite-load.XXXXXX.log)
    start=$(date +%s)
    if scripts/ctest_isolated.sh "$build" -j "$(nproc)" >"$log" 2>&1; then
        result="passed"
    else
        result="FAILED: $(cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')(log: $log)"
        failures=$((failures + 1))
    fi
    line="run $run/$runs: $(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || echo "no summary") in $(( $(date +%s) - start )) s, $result"
    echo "$line"
    summary+=("$line")
    [ "$result" = passed ] && rm -f "$log"
done
echo "== $runs runs under two CPU hogs on $(nproc) cores: $failures with failures"
[ "$failures" -eq 0 ]
