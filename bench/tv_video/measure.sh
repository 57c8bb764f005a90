#!/usr/bin/env bash
# The TV with a video behind the board next to a browser doing the same: one Xvfb screen at 1920x1080,
# a board of 40 orders over a looping 1280x720 H.264 30 fps video. First the real kelmor_tv_app (against
# kelmor_pos_sim), then Debian's chromium showing an equivalent page (40 order cards over a <video> of the
# same file); each alone on the screen for the measuring window. Reports each one's CPU share of one core
# (all of its processes) and resident memory.
#
#   bench/tv_video/measure.sh [seconds=30] [which=both|tv|chromium]
#
# A run longer than two minutes also reports the memory every minute (a soak: 1800 tv).
# KELMOR_MEASURE_PERF=FILE records a perf profile of the TV over the window into FILE;
# KELMOR_MEASURE_SHOT=PREFIX takes a screenshot of each at the end (PREFIX-tv.png, PREFIX-chromium.png);
# KELMOR_MEASURE_TURNS=N turns the TV's screen by N quarter turns; KELMOR_MEASURE_SCREENSAVER=1 empties the
# board and plays the video (twice in the list) as the screensaver instead; KELMOR_MEASURE_LOG=FILE keeps
# the TV's output.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-30}"
which="${2:-both}"

if [ -z "${KELMOR_MEASURE_NETNS:-}" ]; then
    exec unshare --net env KELMOR_MEASURE_NETNS=1 "$0" "$@"
fi
ip link set lo up
ip link add kelmor0 type veth peer name kelmor1
ip addr add 10.77.0.1/24 dev kelmor0
ip link set kelmor0 up
ip link set kelmor1 up

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/data/KelmorTV" "$work/run" "$work/Documents/KelmorTV/fon" "$work/Documents/KelmorTV/zastavka"
chmod 700 "$work/run"
video="$work/Documents/KelmorTV/fon/loop.mp4"
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" -t 20 -c:v libx264 -preset fast \
    -pix_fmt yuv420p -g 60 "$video"
screensaver="${KELMOR_MEASURE_SCREENSAVER:-0}"
orders=40
if [ "$screensaver" = 1 ]; then
    orders=0
    ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=1280x720:rate=30" -t 8 -c:v libx264 -preset fast \
        -pix_fmt yuv420p "$work/Documents/KelmorTV/zastavka/a.mp4"
    cp "$video" "$work/Documents/KelmorTV/zastavka/b.mp4"
fi
python3 - "$work/data/KelmorTV/preferences.json" "${KELMOR_MEASURE_TURNS:-0}" "$screensaver" <<'PY'
import json, sys
settings = {"screenQuarterTurns": int(sys.argv[2]), "zastavkaEnabled": sys.argv[3] == "1","appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "showTicker": True, "tickerMoving": True, "showClock": True, "bgType": 3, "bgMediaName": "loop.mp4",
            "tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • "}
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
python3 - "$work/board.html" <<'PY'
import sys
cards = "".join(f'<div class="card{" ready" if i % 3 == 0 else ""}"><b>{100 + i}</b></div>' for i in range(40))
ready = "".join(c for i, c in enumerate(cards.split("</div>")[:-1]) if i % 3 == 0)
page = f"""<!doctype html><meta charset="utf-8"><style>
html,body{{margin:0;width:1920px;height:1080px;overflow:hidden;background:#111;font-family:Inter,sans-serif}}
video{{position:fixed;inset:0;width:100%;height:100%;object-fit:cover}}
header{{position:fixed;top:0;left:0;right:0;height:110px;background:rgba(0,0,0,.55);color:#fff;font-size:48px;
 font-weight:700;display:flex;align-items:center;justify-content:space-between;padding:0 32px}}
.areas{{position:fixed;top:110px;bottom:64px;left:0;right:0;display:flex;gap:2px}}
.area{{flex:1;background:rgba(0,0,0,.4);display:flex;flex-wrap:wrap;align-content:flex-start;gap:16px;padding:16px}}
.card{{width:170px;height:110px;border-radius:16px;background:rgba(40,40,40,.9);color:#fff;font-size:56px;
 display:flex;align-items:center;justify-content:center;border-left:8px solid #f5a623}}
.ready{{border-left-color:#2ecc71;box-shadow:0 0 24px #2ecc71}}
.ticker{{position:fixed;bottom:0;left:0;right:0;height:64px;background:rgba(0,0,0,.7);color:#fff;font-size:36px;
 font-weight:700;white-space:nowrap;overflow:hidden}}
.ticker span{{display:inline-block;padding-left:100%;animation:run 20s linear infinite;line-height:64px}}
@keyframes run{{to{{transform:translateX(-100%)}}}}
</style><video src="fon/loop.mp4" autoplay muted loop playsinline></video>
<header><span>BUYURTMALAR</span><span id="clock">12:00</span></header>
<div class="areas"><div class="area">{ready}</div><div class="area">{cards.replace(' ready','')}</div></div>
<div class="ticker"><span>YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! •</span></div>
<script>setInterval(()=>{{const d=new Date();document.getElementById('clock').textContent=
d.getHours()+':'+String(d.getMinutes()).padStart(2,'0')}},1000)</script>"""
open(sys.argv[1], "w").write(page)
PY
cp "$work/board.html" "$work/Documents/KelmorTV/board.html"

build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 3 \
    --initial-orders "$orders" --pace-ms 0 >/dev/null 2>&1 &

HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    seconds=$1; which=$2; work=$3
    hz=$(getconf CLK_TCK)
    tree() { local p=$1; echo "$p"; for c in $(ps -o pid= --ppid "$p"); do tree "$c"; done; }
    ticks() { local sum=0; for p in $(tree "$1"); do
        t=$(awk "{print \$14 + \$15}" /proc/$p/stat 2>/dev/null || echo 0); sum=$((sum + t)); done; echo $sum; }
    rss() { local sum=0; for p in $(tree "$1"); do
        r=$(awk "/VmRSS/ {print \$2}" /proc/$p/status 2>/dev/null || echo 0); sum=$((sum + ${r:-0})); done; echo $sum; }
    measure() { # name pid
        local start t0 end t1 peak=0 first now
        start=$(ticks "$2"); t0=$(date +%s.%N); first=$(rss "$2")
        for i in $(seq "$seconds"); do
            sleep 1; now=$(rss "$2"); [ "$now" -gt "$peak" ] && peak=$now
            # A long run reports its memory every minute.
            [ "$seconds" -gt 120 ] && [ $((i % 60)) = 0 ] && echo "$1 rss after $((i / 60)) min: $((now / 1024)) MB"
        done
        end=$(ticks "$2"); t1=$(date +%s.%N)
        awk -v n="$1" -v s="$start" -v e="$end" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v rss="$now" -v peak="$peak" -v first="$first" \
            "BEGIN { printf \"%-9s cpu %6.2f %% of one core over %.0f s; rss at the start %.1f MB, at the end %.1f MB, peak %.1f MB\\n\", n, (e - s) / hz / (t1 - t0) * 100, t1 - t0, first / 1024, rss / 1024, peak / 1024 }"
    }
    if [ "$which" != chromium ]; then
        build/bin/kelmor_tv_app -qwindowgeometry 1920x1080+0+0 >"${KELMOR_MEASURE_LOG:-/dev/null}" 2>&1 &
        app=$!
        sleep 10 # start, connect, first orders, video opened
        if [ -n "${KELMOR_MEASURE_PERF:-}" ]; then
            perf record -g -F 499 -p "$app" -o "$KELMOR_MEASURE_PERF" -- sleep "$seconds" >/dev/null 2>&1 &
        fi
        measure kelmor_tv "$app"
        [ -n "${KELMOR_MEASURE_SHOT:-}" ] && import -window root "$KELMOR_MEASURE_SHOT-tv.png"
        kill "$app"; wait "$app" 2>/dev/null || true
    fi
    if [ "$which" != tv ]; then
        chromium --no-sandbox --user-data-dir="$work/chrome" --no-first-run --noerrdialogs --kiosk \
            --window-position=0,0 --window-size=1920,1080 --autoplay-policy=no-user-gesture-required \
            --disable-background-networking --disable-component-update \
            "file://$work/Documents/KelmorTV/board.html" >/dev/null 2>&1 &
        browser=$!
        sleep 10
        measure chromium "$browser"
        [ -n "${KELMOR_MEASURE_SHOT:-}" ] && import -window root "$KELMOR_MEASURE_SHOT-chromium.png"
        kill "$browser"; wait "$browser" 2>/dev/null || true
    fi' _ "$seconds" "$which" "$work"
