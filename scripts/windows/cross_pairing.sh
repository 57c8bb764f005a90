#!/usr/bin/env bash
# Pairing across Linux and Windows both ways, inside a network namespace of its own:
#  - a Linux remote finds the TV under Wine with the discovery datagram, opens the pairing window, pairs
#    with the code the TV shows and changes a setting over the control API; the TV must keep it;
#  - the remote's client services under Wine (kelmor_cross_remote.exe) find the Linux TV, pair with its
#    code and upload a picture; the TV must hold the same bytes.
#   scripts/windows/cross_pairing.sh [build folder]      (default build-win; needs build/ for the Linux TV)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
if [ -z "${KELMOR_CROSS_NETNS:-}" ]; then
    [ -f "$out/bin/kelmor_cross_remote.exe" ] || { echo "cross_pairing: $out is not built (scripts/windows/build.sh)" >&2; exit 1; }
    [ -x build/bin/kelmor_tv_app ] || { echo "cross_pairing: build/bin/kelmor_tv_app missing (scripts/build.sh)" >&2; exit 1; }
    exec unshare --net env KELMOR_CROSS_NETNS=1 "$0" "$@"
fi
ip link set lo up
# A LAN-like address for the TV: both ends of the pair stay inside the namespace.
ip link add kelmor0 type veth peer name kelmor1
ip addr add 10.78.0.1/24 dev kelmor0
ip link set kelmor0 up
ip link set kelmor1 up
tv_ip=10.78.0.1
port=17820

work=$(mktemp -d /tmp/kelmor-cross.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
xvfb=
linux_tv=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$linux_tv" ] && kill "$linux_tv" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
prefs=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/KelmorTV/preferences.json
mkdir -p "$(dirname "$prefs")"
python3 - "$prefs" <<'PY'
import json, sys
json.dump({"kelmor_settings_v1": json.dumps({"appMode": 1, "tvName": "Zal TV (Windows)"})}, open(sys.argv[1], "w"))
PY

# The TV under Wine on a screen of its own.
display=$(python3 -c 'import random; print(random.randint(200, 899))')
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
DISPLAY=:$display /usr/lib/wine/wine64 "$out/bin/kelmor_tv_app.exe" >"$work/tv.out" 2>&1 &
wine_tv=$!
for _ in $(seq 1 300); do
    curl -sf -m 2 "http://$tv_ip:$port/api/ping" >/dev/null 2>&1 && break
    sleep 0.2
done
curl -sf -m 2 "http://$tv_ip:$port/api/ping" >/dev/null || { echo "cross_pairing: the TV under Wine does not answer" >&2; cat "$work/tv.out" >&2; exit 1; }

python3 - "$tv_ip" "$port" "$prefs" <<'PY'
import json, random, socket, sys, time, urllib.request

tv_ip, port, prefs = sys.argv[1], int(sys.argv[2]), sys.argv[3]
base = f"http://{tv_ip}:{port}"

def call(method, path, body=None, token=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("x-kelmor-token", token)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.loads(answer.read() or b"{}")
    except urllib.error.HTTPError as e:
        return e.code, {}

# Discovery, as a remote asks: a broadcast on the LAN's subnet.
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind((tv_ip, 0))
sock.settimeout(1)
found = None
for _ in range(20):
    sock.sendto(b"KELMOR_TV_DISCOVER", ("10.78.0.255", 17821))
    try:
        found = sock.recvfrom(4096)[0].decode()
        break
    except socket.timeout:
        pass
assert found, "the TV under Wine did not answer the discovery datagram"
print("linux remote found:", found)
fields = found.split("|")
assert fields[-3].endswith(tv_ip) and fields[-2] == "Zal TV (Windows)" and fields[-1] == str(port), found

def shown_code():
    try:
        auth = json.loads(json.load(open(prefs, encoding="utf-8")).get("kelmor_auth_v1", "{}"))
        return auth.get("pin") or ""
    except (OSError, ValueError):
        return ""

status, body = call("POST", "/api/pair/window", {"name": "Linux pult"})
assert status == 200 and body.get("status") == "opened", (status, body)
code = ""
for _ in range(100):
    code = shown_code()
    if code:
        break
    time.sleep(0.1)
assert code, "the TV under Wine shows no code"
status, body = call("POST", "/api/pair", {"code": "000000" if code != "000000" else "111111", "name": "Linux pult"})
assert status == 401, ("a wrong code was taken", status)
status, body = call("POST", "/api/pair", {"code": code, "name": "Linux pult"})
assert status == 200 and body.get("token"), (status, body)
token = body["token"]
print("linux remote paired")

status, _ = call("GET", "/api/settings")
assert status == 401, ("settings without the token", status)
status, settings = call("GET", "/api/settings", token=token)
assert status == 200, status
line = "KROSS %06d" % random.randrange(10**6)
settings["tickerText"] = line
status, _ = call("POST", "/api/settings", settings, token=token)
assert status == 200, status
status, again = call("GET", "/api/settings", token=token)
assert again.get("tickerText") == line, again.get("tickerText")
for _ in range(50):
    kept = json.loads(json.load(open(prefs, encoding="utf-8")).get("kelmor_settings_v1", "{}"))
    if kept.get("tickerText") == line:
        break
    time.sleep(0.1)
assert kept.get("tickerText") == line, "the TV under Wine did not keep the new ticker line"
print("linux remote changed the ticker line of the TV under Wine:", line)
PY
echo "cross_pairing: a Linux remote paired with the TV under Wine and changed a setting"
kill "$wine_tv" 2>/dev/null
/usr/lib/wine/wineserver -k 2>/dev/null || true
wait "$wine_tv" 2>/dev/null || true

# The Linux TV, in a home of its own.
tv_home=$work/linux-tv
mkdir -p "$tv_home/data/KelmorTV" "$tv_home/run" && chmod 700 "$tv_home/run"
python3 -c 'import json, sys; json.dump({"kelmor_settings_v1": json.dumps({"appMode": 1, "tvName": "Zal TV (Linux)"})}, open(sys.argv[1], "w"))' \
    "$tv_home/data/KelmorTV/preferences.json"
HOME=$tv_home XDG_DATA_HOME=$tv_home/data XDG_CONFIG_HOME=$tv_home/config XDG_CACHE_HOME=$tv_home/cache \
    XDG_RUNTIME_DIR=$tv_home/run XDG_DOCUMENTS_DIR=$tv_home/Documents QT_QPA_PLATFORM=offscreen \
    build/bin/kelmor_tv_app >"$work/linux-tv.out" 2>&1 &
linux_tv=$!
for _ in $(seq 1 150); do
    curl -sf -m 2 "http://$tv_ip:$port/api/ping" >/dev/null 2>&1 && break
    sleep 0.2
done
curl -sf -m 2 "http://$tv_ip:$port/api/ping" | grep -q "Zal TV (Linux)" ||
    { echo "cross_pairing: the Linux TV does not answer" >&2; cat "$work/linux-tv.out" >&2; exit 1; }

convert -size 640x360 gradient:'#2050c0-#f0a020' "$work/oshxona.jpg"
/usr/lib/wine/wine64 "$out/bin/kelmor_cross_remote.exe" "Z:$tv_home/data/KelmorTV/preferences.json" \
    "Z:$work/oshxona.jpg" 2>"$work/remote.err" || { cat "$work/remote.err" >&2; exit 1; }
kept=$(find "$tv_home" -name oshxona.jpg -path "*zastavka*" | head -1)
[ -n "$kept" ] && cmp -s "$kept" "$work/oshxona.jpg" ||
    { echo "cross_pairing: the Linux TV does not hold the uploaded picture" >&2; exit 1; }
echo "cross_pairing: the remote under Wine paired with the Linux TV and uploaded a picture (${kept#$tv_home/})"
