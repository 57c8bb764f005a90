#!/usr/bin/env bash
# Cross-compiles the capture plug-in for Windows (its WASAPI backend) with mingw-w64, to keep the Windows
# code compiling on a machine that cannot run it. Usage: scripts/cross_plugin.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-windows}
mkdir -p "$out"
cxx=x86_64-w64-mingw32-g++-posix
plugin=system_audio_capture/plugin
channel=platform/channel
# The channel codec is compiled in, hidden: the platform library's export macro stays empty.
scripts/cross_windows/static_exports.sh "$out/exports"
"$cxx" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I. -I"$out/exports" -DSOUND_TAP_PLUGIN_BUILDING \
    -DKELMOR_PLATFORM_STATIC_DEFINE -shared \
    -static-libgcc -static-libstdc++ -static \
    -o "$out/sound_tap_plugin.dll" \
    "$plugin/sound_tap_plugin_c_api.cpp" "$plugin/sound_tap_plugin.cpp" "$plugin/capture_engine.cpp" \
    "$plugin/wasapi/wasapi_capture_backend.cpp" "$plugin/wasapi/wasapi_system_backend.cpp" \
    "$channel/channel_value.cpp" "$channel/standard_message_codec.cpp" "$channel/standard_method_codec.cpp" \
    "$channel/plugin_method_channel.cpp" \
    -lole32 -luuid
# The library exports exactly the registration function and needs nothing beyond the system's DLLs.
exports=$(x86_64-w64-mingw32-objdump -p "$out/sound_tap_plugin.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 | sed -E 's/^\s*\[ *[0-9]+\] //' | grep -v '^$')
[ "$exports" = "SoundTapPluginCApiRegisterWithRegistrar" ] || { echo "unexpected exports: $exports" >&2; exit 1; }
imports=$(x86_64-w64-mingw32-objdump -p "$out/sound_tap_plugin.dll" | grep 'DLL Name' | awk '{print $3}' | tr '\n' ' ')
for dll in $imports; do
    case "$dll" in KERNEL32.dll|msvcrt.dll|ole32.dll) ;; *) echo "unexpected import: $dll" >&2; exit 1 ;; esac
done
echo "sound_tap_plugin.dll built for Windows (imports: $imports)"
