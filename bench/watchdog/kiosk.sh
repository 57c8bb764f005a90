#!/usr/bin/env bash
# The kiosk's way back from a blocked board: kelmor-tv-kiosk run (Xvfb for the TV's Xorg) in a network
# namespace of its own, its board told to block its UI thread 4 s after each start and to give up after
# 2 s (test-only knobs), NOTIFY_SOCKET pointing at a small supervisor as the kiosk unit's systemd would.
# Prints when each board started (the X server's and the board's "READY=1"), how many watchdog beats came
# through xinit, and the kiosk's restart lines.
#
#   bench/watchdog/kiosk.sh [seconds=30]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${KELMOR_MEASURE_NETNS:-}" ]; then
    exec unshare --net env KELMOR_MEASURE_NETNS=1 "$0" "$@"
fi
ip link set lo up
python3 - "${1:-30}" <<'PY'
import os, socket, subprocess, sys, tempfile, time

seconds = float(sys.argv[1])
work = tempfile.mkdtemp()
run = os.path.join(work, "run")
os.makedirs(run, mode=0o700)
path = os.path.join(work, "notify")
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(path)
sock.settimeout(1)
env = {"PATH": "/usr/bin:/bin", "HOME": work, "XDG_RUNTIME_DIR": run,
       "KELMOR_KIOSK_DISPLAY": ":%d" % (40 + os.getpid() % 50),
       "KELMOR_KIOSK_XSERVER": "/usr/bin/Xvfb -screen 0 1280x720x24", "KELMOR_KIOSK_PAUSES": "0.2",
       "NOTIFY_SOCKET": path, "KELMOR_TEST_HANG_UI_AFTER_MS": "4000", "KELMOR_TEST_UI_STALL_LIMIT_MS": "2000"}
out = open(os.path.join(work, "kiosk.out"), "w")
kiosk = subprocess.Popen(["build/bin/kelmor-tv-kiosk", "run"], env=env, stdout=out, stderr=subprocess.STDOUT,
                         start_new_session=True)
starts, beats, t0 = [], 0, time.monotonic()
while time.monotonic() - t0 < seconds:
    try:
        message = sock.recv(256)
    except socket.timeout:
        continue
    if message == b"READY=1":
        starts.append(round(time.monotonic() - t0, 1))
    elif message == b"WATCHDOG=1":
        beats += 1
os.killpg(kiosk.pid, 15)
kiosk.wait()
print("READY=1 at (s):", starts)
print("WATCHDOG=1 beats:", beats)
for line in open(os.path.join(work, "kiosk.out")):
    if "restart" in line:
        print(line.rstrip())
PY
