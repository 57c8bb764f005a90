#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 300) and prints its run count and what it found.
# Usage: bench/fuzz_all.sh [SECONDS] [BUILD_DIR]
# The targets are those the build made (BUILD_DIR/fuzz/fuzz_* for a gcc build, BUILD_DIR/bin/fuzz_* for
# clang); new inputs go to BUILD_DIR/fuzz-corpus/<name>, crashes there too as crash-*.
set -euo pipefail
seconds=${1:-300}
build=${2:-$(cd "$(dirname "$0")/.." && pwd)/build}
seeds=$(cd "$(dirname "$0")/../tests/fuzz/corpus" && pwd)
shopt -s nullglob
found=0
for binary in "$build"/fuzz/fuzz_* "$build"/bin/fuzz_*; do
    [[ -x $binary && ! -d $binary ]] || continue
    name=${binary##*/fuzz_}
    work=$build/fuzz-corpus/$name
    mkdir -p "$work"
    log=$(mktemp)
    status=0
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" \
        "$work" "$seeds/$name" >"$log" 2>&1 || status=$?
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true)
    if [[ $status -ne 0 ]]; then
        found=1
        echo "$name: FOUND SOMETHING (exit $status) — see $work/crash-* and $log"
    else
        echo "$name: ${runs:-no run count} in ${seconds} s, nothing found"
        rm -f "$log"
    fi
done
exit $found
