#!/usr/bin/env bash
# Runs the Windows build's test areas under Wine (scripts/windows/build.sh first), in a Wine prefix of
# this run's own and with a private sound server that Wine's own audio driver plays into (the capture
# area's WASAPI checks need it). One area at a time: Windows programs of one prefix share their user's
# folders. Prints each area's result; exits non-zero when one failed.
#   scripts/windows/test_wine.sh [build folder] [ctest -R pattern]
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
pattern=${2:-.}
[ -x /usr/lib/wine/wine64 ] || { echo "test_wine: wine64 missing (scripts/setup.sh --windows)" >&2; exit 1; }
[ -f "$out/CTestTestfile.cmake" ] || { echo "test_wine: $out is not built (scripts/windows/build.sh)" >&2; exit 1; }

WINEPREFIX=$(mktemp -d /tmp/kelmor-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
# shellcheck source=../test_env.sh
source scripts/test_env.sh
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    kelmor_stop_sound 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
kelmor_start_sound >/dev/null
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
unset WINEDEBUG

started=$(date +%s)
status=0
(cd "$out" && QT_QPA_PLATFORM=offscreen ctest -j1 --timeout 400 --output-on-failure -R "$pattern") || status=$?
echo "test_wine: $(($(date +%s) - started))s"
exit $status
