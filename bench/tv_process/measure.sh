#!/usr/bin/env bash
# Whole-process figures of the TV app: runs the real kelmor_tv_app at 1920x1080 under Xvfb against
# kelmor_pos_sim (inside a network namespace of its own) and reports the app's CPU share of one core and
# its resident memory over a measuring window.
#
#   bench/tv_process/measure.sh [seconds=60] [initial-orders=40] [pace-ms=0] [ticker=1]
#
# ticker=0 turns the ticker and the clock off (the "empty board" figure wants initial-orders=0 too).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
orders="${2:-40}"
pace="${3:-0}"
ticker="${4:-1}"

if [ -z "${KELMOR_MEASURE_NETNS:-}" ]; then
    exec unshare --net env KELMOR_MEASURE_NETNS=1 "$0" "$@"
fi
ip link set lo up
# A veth pair gives the app a LAN-like address of its own; both ends stay inside the namespace.
ip link add kelmor0 type veth peer name kelmor1
ip addr add 10.77.0.1/24 dev kelmor0
ip link set kelmor0 up
ip link set kelmor1 up

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/data/KelmorTV" "$work/run"
chmod 700 "$work/run"
python3 - "$work/data/KelmorTV/preferences.json" "$ticker" <<'PY'
import json, sys
on = sys.argv[2] == "1"
settings = {"appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "showTicker": on, "tickerMoving": on, "showClock": on,
            "tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • " if on else ""}
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 3 \
    --initial-orders "$orders" --pace-ms "$pace" >/dev/null 2>&1 &

HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    build/bin/kelmor_tv_app -qwindowgeometry 1920x1080+0+0 >/dev/null 2>&1 &
    app=$!
    sleep 10 # start, connect, first orders, pictures decoded
    hz=$(getconf CLK_TCK)
    ticks() { awk "{print \$14 + \$15}" /proc/$app/stat; }
    start=$(ticks); t0=$(date +%s.%N)
    first=$(awk "/VmRSS/ {print \$2}" /proc/$app/status)
    peak=0
    for _ in $(seq "$1"); do
        sleep 1
        rss=$(awk "/VmRSS/ {print \$2}" /proc/$app/status)
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    end=$(ticks); t1=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v rss="$rss" -v peak="$peak" -v first="$first" \
        "BEGIN { printf \"cpu %.2f %% of one core over %.0f s; rss at the start %.1f MB, now %.1f MB, peak %.1f MB\\n\", (e - s) / hz / (t1 - t0) * 100, t1 - t0, first / 1024, rss / 1024, peak / 1024 }"
    kill $app' _ "$seconds"
