#!/usr/bin/env bash
# Sets up, builds, starts the POS simulator and opens the app. Ctrl+C (or closing the window) stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what is started here: the app (which brings its capture plug-in), the simulator and the assets beside
# them. The tests, benchmarks and fuzzers are scripts/test.sh's.
KELMOR_TARGETS="kelmor_tv_app kelmor_pos_sim assets" scripts/build.sh

sim_pid=""
if [ -x build/bin/kelmor_pos_sim ]; then
    build/bin/kelmor_pos_sim "$@" &
    sim_pid=$!
fi
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found; opening the app in a virtual X screen (xvfb-run)"
    xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kelmor_tv_app
else
    build/bin/kelmor_tv_app
fi
