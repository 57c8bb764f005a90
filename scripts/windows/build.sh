#!/usr/bin/env bash
# Cross-compiles Kelmor TV for Windows against the Windows kit (scripts/windows/kit.sh), warnings as
# errors: the libraries, kelmor_tv_app.exe, sound_tap_plugin.dll, kelmor_pos_sim.exe and the test
# executables, with the Qt and mingw runtime DLLs and Qt's plug-ins beside them, so that build-win/bin
# runs as it is (under Wine here).
#   scripts/windows/build.sh [build folder]      (default build-win)
#   KELMOR_WINDOWS_JOBS   parallel jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
jobs=${KELMOR_WINDOWS_JOBS:-2}

if ! kit=$(scripts/windows/kit.sh --check); then
    echo "build: the Windows kit is not built yet (scripts/windows/kit.sh builds it)" >&2
    exit 1
fi

started=$(date +%s)
mkdir -p "$out"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMOR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows/mingw_toolchain.cmake" \
    -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_FIND_ROOT_PATH="$kit" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/windows/wine_run.sh" >"$out/kelmor-configure.log" 2>&1 ||
    { tail -40 "$out/kelmor-configure.log" >&2; exit 1; }
cmake --build "$out" -j "$jobs"

# What the programs load at run time, beside them: Qt's and QCoro's DLLs, the mingw runtime, Qt's plug-ins.
bin=$out/bin
cp -u "$kit"/bin/*.dll "$kit"/runtime/*.dll "$bin/"
for dir in platforms styles imageformats multimedia tls networkinformation; do
    if [ -d "$kit/plugins/$dir" ]; then
        mkdir -p "$bin/$dir"
        cp -u "$kit/plugins/$dir"/*.dll "$bin/$dir/"
    fi
done
echo "windows build: $(($(date +%s) - started))s in $out"
