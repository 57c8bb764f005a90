#!/usr/bin/env bash
# Cross-compiles the Windows-only code that needs no Qt with Debian's mingw-w64, so it keeps compiling
# on a Linux machine: the host's Windows helpers, start log and resources. Output in build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${KELMOR_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
windres=${KELMOR_MINGW_WINDRES:-x86_64-w64-mingw32-windres}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "cross_windows: $cxx not found (scripts/setup.sh installs it)" >&2
    exit 1
fi
out=build-windows
mkdir -p "$out"
flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I. -DUNICODE -D_UNICODE -static-libgcc -static-libstdc++)

echo "== cross-compile: host Windows pieces"
"$windres" -I host/win host/win/kelmor_tv_app.rc -O coff -o "$out/kelmor_tv_app_res.o"
"$cxx" "${flags[@]}" -o "$out/host_win_check.exe" \
    scripts/cross_windows/host_check.cpp host/start_log.cpp host/win/start_log_windows.cpp \
    host/win/console.cpp host/win/com_apartment.cpp host/win/dpi_awareness.cpp host/win/dark_title_bar.cpp \
    "$out/kelmor_tv_app_res.o" -mwindows -lole32 -ldwmapi -ladvapi32
echo "cross_windows: host pieces built ($out/host_win_check.exe)"

echo "== cross-compile: platform calls without Qt"
"$cxx" "${flags[@]}" -fsyntax-only platform/net/socket_calls_windows.cpp

# The capture plug-in's own cross-compile (its WASAPI backend), when the plug-in is in the tree.
if [ -x scripts/cross_plugin.sh ]; then
    echo "== cross-compile: capture plug-in"
    scripts/cross_plugin.sh "$out"
fi
