#!/usr/bin/env bash
# From a blocked UI thread to a board that runs again, with the watchdog's real limit: the real
# kelmor_tv_app (offscreen, in a network namespace of its own) under a small supervisor that speaks
# systemd's notify protocol and starts the program again when it ends, as the units do (their pause
# before the restart is not counted: RestartSec=10 for the user unit, 2 s for the kiosk's first restart).
#
#   bench/watchdog/measure.sh [hang-after-ms=3000]
set -euo pipefail
cd "$(dirname "$0")/../.."
hang="${1:-3000}"
if [ -z "${KELMOR_MEASURE_NETNS:-}" ]; then
    exec unshare --net env KELMOR_MEASURE_NETNS=1 "$0" "$@"
fi
ip link set lo up
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$work" "$hang" <<'PY'
import os, socket, subprocess, sys, time

work, hang = sys.argv[1], sys.argv[2]
path = os.path.join(work, "notify")
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(path)
env = dict(os.environ, HOME=work, XDG_DATA_HOME=work + "/data", XDG_STATE_HOME=work + "/state",
           XDG_CONFIG_HOME=work + "/config", QT_QPA_PLATFORM="offscreen", NOTIFY_SOCKET=path)
os.makedirs(work + "/data/KelmorTV", exist_ok=True)
open(work + "/data/KelmorTV/preferences.json", "w").write('{"kelmor_settings_v1": "{\\"appMode\\": 1}"}\n')

def start(extra):
    return subprocess.Popen(["build/bin/kelmor_tv_app"], env=dict(env, **extra),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

def first_beat(timeout=60):
    sock.settimeout(timeout)
    while True:
        if sock.recv(256) == b"WATCHDOG=1":
            return time.monotonic()

app = start({"KELMOR_TEST_HANG_UI_AFTER_MS": hang})
first_beat()
blocked_at = None
for line in app.stderr:
    if "Sinov: UI oqimi to'xtatildi" in line:
        blocked_at = time.monotonic()
    if "Dastur qotib qoldi" in line:
        print("logged:", line.strip())
app.wait()
ended_at = time.monotonic()
# Beats the first run sent before it blocked are still queued: they are not the new run's.
sock.setblocking(False)
try:
    while sock.recv(256):
        pass
except BlockingIOError:
    pass
sock.setblocking(True)
again = start({})
beat_at = first_beat()
again.terminate()
again.wait()
# The limit counts from the UI thread's last beat (one a second), so the end comes 29-31 s after the block.
print(f"blocked UI thread -> program ended: {ended_at - blocked_at:.1f} s (limit 30 s)")
print(f"program ended -> new run beats the watchdog: {beat_at - ended_at:.1f} s")
print(f"blocked -> board back (without the unit's restart pause): {beat_at - blocked_at:.1f} s")
PY
