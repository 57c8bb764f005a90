#!/usr/bin/env bash
# Installs every Debian package the project needs to build and run. Idempotent and quick when all is there.
#
#   scripts/setup.sh          what building and running the program needs
#   scripts/setup.sh --test   also what only the test suite needs (the node packages of tests/node)
#   scripts/setup.sh --windows   also what the Windows build and its checks need (Wine, NSIS, the kit's tools)
set -euo pipefail
cd "$(dirname "$0")/.."

for_tests=0
for_windows=0
case "${1:-}" in
    --test) for_tests=1 ;;
    --windows) for_windows=1 ;;
    "") ;;
    *) echo "usage: scripts/setup.sh [--test|--windows]" >&2; exit 2 ;;
esac

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-multimedia-dev qt6-websockets-dev qt6-svg-dev qcoro-qt6-dev libboost-dev
    libpulse-dev pulseaudio pulseaudio-utils
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    qt6-image-formats-plugins qt6-base-private-dev libsystemd-dev
    libbenchmark-dev xvfb xauth ffmpeg espeak-ng lame sox woff2 imagemagick fontconfig
    iproute2 vde2 vde-wirefilter wrk curl clang libclang-rt-14-dev ccache gdb
    libx11-dev libxext-dev libxss-dev dbus-daemon x11-utils dpkg-dev xinit x11-xserver-utils procps
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev librsvg2-bin
)

# Only the test suite needs these: the browsers that the web remote's test drives.
test_packages=(chromium firefox-esr)
[ "$for_tests" = 1 ] && packages+=("${test_packages[@]}")
# The Windows kit's host tools, Wine to run the Windows build here, NSIS for its installer.
windows_packages=(qt6-shadertools-dev dpkg-dev wine64 wine nsis xvfb imagemagick)
[ "$for_windows" = 1 ] && packages+=("${windows_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js may come from elsewhere than Debian; only a machine without it gets Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The official SignalR client that checks our hub speaks the protocol as real clients expect, and
# puppeteer-core, which drives the browser for the web remote's test: only the suite uses them.
if [ "$for_tests" = 1 ] && [ -f tests/node/package.json ] &&
    { [ ! -d tests/node/node_modules/@microsoft/signalr ] || [ ! -d tests/node/node_modules/puppeteer-core ] ||
      [ ! -d tests/node/node_modules/axe-core ]; }; then
    echo "setup: installing node test dependencies"
    (cd tests/node && npm ci --no-audit --no-fund --silent >/dev/null)
fi
echo "setup: ready"
