#!/usr/bin/env bash
# Figures of the TV's web remote in headless Chromium: first-load bytes, time until usable, and the
# settings pushes of one slider drag. Runs the real kelmor_tv_app (build/bin) in a network namespace of
# its own. Needs chromium and tests/node/node_modules (scripts/setup.sh --test).
#
#   bench/web_remote/measure.sh [runs=5]
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS="${1:-5}" exec tests/node/in_own_netns.sh node bench/web_remote/measure.mjs build/bin/kelmor_tv_app
