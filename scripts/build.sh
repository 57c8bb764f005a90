#!/usr/bin/env bash
# Builds into build/ (executables in build/bin/). Extra arguments go to CMake's configure step.
# KELMOR_TARGETS (names separated by spaces) builds only those targets; without it, everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELMOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${KELMOR_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
read -r -a targets <<<"${KELMOR_TARGETS:-all}"
cmake --build "$build_dir" --target "${targets[@]}"
