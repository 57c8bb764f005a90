#!/usr/bin/env bash
# Builds the Debian package of the TV application into dist/ (kelmor-tv_<version>_<arch>.deb).
# Reuses build/ (KELMOR_BUILD_DIR to change); builds only what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${KELMOR_BUILD_DIR:-build}
out_dir=${KELMOR_PACKAGE_DIR:-dist}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${KELMOR_BUILD_TYPE:-RelWithDebInfo} >/dev/null
targets=(kelmor_tv_app assets)
if cmake --build "$build_dir" --target help | grep -q '^sound_tap_plugin:'; then
    targets+=(sound_tap_plugin)
fi
cmake --build "$build_dir" --target "${targets[@]}"
mkdir -p "$out_dir"
out_abs=$(realpath "$out_dir")
(cd "$build_dir" && cpack -G DEB -B "$out_abs" >/dev/null)
rm -rf "$out_dir/_CPack_Packages"
ls "$out_dir"/kelmor-tv_*.deb
