#!/usr/bin/env bash
# Runs a Windows program of the build under Wine with what it logs made readable: Qt (and its test
# library) write to the debugger's channel when no console is attached, which Wine turns into trace lines.
#   WINEPREFIX=... scripts/windows/wine_run.sh build-win/bin/test_http.exe [arguments]
set -uo pipefail
: "${WINEPREFIX:?set WINEPREFIX to a Wine prefix of this run}"
export WINEDEBUG=${WINEDEBUG:--all,+debugstr}
/usr/lib/wine/wine64 "$@" 2> >(sed -u -E '/:debugstr:OutputDebugString[AW] "/!b; s/^[0-9a-f]+:warn:debugstr:OutputDebugString[AW] "//; s/"$//; s/\\n$//; s/\\n/\n/g; s/\\t/\t/g; s/\\"/"/g' >&2)
