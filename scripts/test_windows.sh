#!/usr/bin/env bash
# The Windows leg, from a clean clone: the Windows kit (built once per machine, then reused from its
# cache), the cross build, the test areas under Wine, the TV board under Wine against the simulator,
# pairing across Linux and Windows both ways, and the installer installed, started and uninstalled under Wine.
#   scripts/test_windows.sh              everything
#   scripts/test_windows.sh --if-kit     skip (and say so) when the kit is not in its cache yet
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --if-kit ] && ! scripts/windows/kit.sh --check >/dev/null; then
    echo "test_windows: SKIPPED: no Windows kit in ${KELMOR_WINDOWS_KIT_CACHE:-/var/cache/kelmor-windows-kit} (scripts/windows/kit.sh builds it)"
    exit 0
fi
scripts/setup.sh --windows
started=$(date +%s)
step() {
    echo "== windows: $1 ($(($(date +%s) - started))s)"
}

step "kit"
scripts/windows/kit.sh >/dev/null
step "build"
scripts/windows/build.sh build-win
step "tests under Wine"
scripts/windows/test_wine.sh build-win
step "TV board under Wine"
# The simulator the board shows is the Linux one, and so is the TV the remote under Wine pairs with.
if [ ! -x build/bin/kelmor_pos_sim ] || [ ! -x build/bin/kelmor_tv_app ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMOR_WERROR=ON >/dev/null
    cmake --build build --target kelmor_pos_sim kelmor_tv_app -j "${KELMOR_WINDOWS_JOBS:-2}"
fi
scripts/windows/wine_app.sh build-win
step "pairing across Linux and Windows"
scripts/windows/cross_pairing.sh build-win
step "installer"
scripts/windows/installer.sh build-win
scripts/windows/installer_check.sh build-win
step "done"
