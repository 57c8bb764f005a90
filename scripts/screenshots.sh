#!/usr/bin/env bash
# Draws the README pictures of the remote (connection tab and screen tab at a laptop size) with the real
# screen, paired with a TV server running in the same process, and puts them into docs/.
#   scripts/screenshots.sh [build-dir] [uz|ru]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
language=${2:-uz}
cmake --build "$build" --target kelmor_remote_shots -- -j2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/kelmor_remote_shots" "$work" "$language" 1366x768
mkdir -p docs
cp "$work/remote_connection.png" "$work/remote_screen.png" docs/
echo "docs/remote_connection.png docs/remote_screen.png"
