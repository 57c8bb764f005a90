#!/usr/bin/env bash
# Builds the Windows installer KelmorTV-Setup-<version>.exe with NSIS from the Windows build: the
# program, our libraries and the capture plug-in, the Qt and mingw DLLs they load (found by walking the
# imports), Qt's plug-ins and the built-in assets.
#   scripts/windows/installer.sh [build folder]      (default build-win; the installer lands there)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
bin=$out/bin
command -v makensis >/dev/null || { echo "installer: makensis missing (scripts/setup.sh --windows)" >&2; exit 1; }
[ -f "$bin/kelmor_tv_app.exe" ] || { echo "installer: $out is not built (scripts/windows/build.sh)" >&2; exit 1; }

version=$(sed -n 's/^project(KelmorTV VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build_number=$(sed -n 's/^set(KELMOR_BUILD_NUMBER \([0-9]*\).*/\1/p' CMakeLists.txt)
stage=$out/installer/KelmorTV
rm -rf "$out/installer"
mkdir -p "$stage"

# What a program or plug-in loads from beside it, transitively (system DLLs are not in bin/).
declare -A taken=()
take() {
    local file=$1 dll
    [ -n "${taken[$file]:-}" ] && return
    taken[$file]=1
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [ -f "$bin/$dll" ] && take "$bin/$dll"
    done
    return 0
}
take "$bin/kelmor_tv_app.exe"
take "$bin/sound_tap_plugin.dll"
for dir in platforms styles imageformats multimedia tls networkinformation; do
    [ -d "$bin/$dir" ] || continue
    mkdir -p "$stage/$dir"
    for plugin in "$bin/$dir"/*.dll; do
        cp "$plugin" "$stage/$dir/"
        take "$plugin"
    done
done
for file in "${!taken[@]}"; do
    case "$file" in "$bin"/*/*) ;; *) cp "$file" "$stage/" ;; esac
done
cp -r "$bin/assets" "$stage/assets"
find "$stage/assets" \( -name '*.sh' -o -name README.md \) -delete
cp host/win/app_icon.ico "$out/installer/"

setup=KelmorTV-Setup-$version+$build_number.exe
makensis -V2 -DVERSION="$version+$build_number" -DFILEVERSION="$version.$build_number" \
    -DSTAGE="$(realpath "$stage")" -DOUTFILE="$(realpath "$out")/$setup" packaging/windows/kelmor_tv.nsi
echo "installer: $out/$setup ($(du -h "$out/$setup" | cut -f1))"
