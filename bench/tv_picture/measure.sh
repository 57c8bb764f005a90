#!/usr/bin/env bash
# The picture route of a real TV: kelmor_tv_app at 1920x1080 under Xvfb with a moving ticker and orders
# from kelmor_pos_sim, in a network namespace of its own. Reports the median answer time of 20 pictures
# beside 20 status answers, the frames the TV painted in a quiet minute and in a minute of 5 picture
# requests a second, and the TV's resident memory before and after 1000 picture requests.
#
#   bench/tv_picture/measure.sh [window-seconds=60] [requests=1000]
set -euo pipefail
cd "$(dirname "$0")/../.."
window="${1:-60}"
requests="${2:-1000}"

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
mkdir -p "$work/data/KelmorTV" "$work/run"
chmod 700 "$work/run"
python3 - "$work/data/KelmorTV/preferences.json" <<'PY'
import json, sys
settings = {"appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "showTicker": True, "tickerMoving": True, "showClock": True,
            "tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • "}
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 3 \
    --initial-orders 40 --pace-ms 0 >/dev/null 2>&1 &
HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kelmor_tv_app -qwindowgeometry 1920x1080+0+0 \
    >"$work/app.log" 2>&1 &

python3 - "$work/data/KelmorTV/preferences.json" "$window" "$requests" <<'PY'
import json, statistics, sys, threading, time, urllib.request

prefs, window, requests = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
base = "http://127.0.0.1:17820"

def call(method, path, body=None, token=None):
    req = urllib.request.Request(base + path, data=body, method=method)
    if token:
        req.add_header("x-kelmor-token", token)
    if body is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req, timeout=10) as r:
        return r.read()

deadline = time.time() + 60
pin = None
while time.time() < deadline:
    try:
        auth = json.loads(json.load(open(prefs)).get("kelmor_auth_v1", "{}"))
        pin = auth.get("pin")
        if pin:
            call("GET", "/api/ping")
            break
    except Exception:
        pass
    time.sleep(0.5)
token = json.loads(call("POST", "/api/pair", json.dumps({"code": pin, "name": "bench"}).encode()))["token"]
status = lambda: json.loads(call("GET", "/api/status", token=token))
time.sleep(5)  # the board has its orders and the ticker runs

def timed(path, n=20):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        body = call("GET", path, token=token)
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times), max(times), len(body)

for path in ("/api/status", "/api/screen", "/api/screen?format=png"):
    median, worst, size = timed(path)
    print(f"{path:24s} median {median:7.1f} ms  worst {worst:7.1f} ms  body {size} bytes")

time.sleep(window)
quiet = status()["framesLastMinute"]
stop = threading.Event()
def load():
    while not stop.is_set():
        t = time.time()
        call("GET", "/api/screen", token=token)
        stop.wait(max(0, 0.2 - (time.time() - t)))
thread = threading.Thread(target=load)
thread.start()
time.sleep(window)
loaded = status()["framesLastMinute"]
stop.set()
thread.join()
print(f"frames painted in the last minute: quiet {quiet}, under 5 picture requests/s {loaded}")

before = status()["memoryBytes"]
for _ in range(requests):
    call("GET", "/api/screen", token=token)
after = status()["memoryBytes"]
print(f"resident memory: {before / 2**20:.1f} MiB before, {after / 2**20:.1f} MiB after {requests} picture requests")
PY
