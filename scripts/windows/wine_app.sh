#!/usr/bin/env bash
# The Windows build's TV mode under Wine on Xvfb at 1920x1080, against the POS simulator, inside a
# network namespace of its own: the screenshot goes to docs/windows_tv_board.png, and the
# host's start log must appear in %LOCALAPPDATA%\KelmorTV\start.log of the run's Wine prefix.
#   scripts/windows/wine_app.sh [build folder]        (default build-win; needs build/ for the simulator)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
if [ -z "${KELMOR_WINE_NETNS:-}" ]; then
    [ -x build/bin/kelmor_pos_sim ] || { echo "wine_app: build/bin/kelmor_pos_sim missing (scripts/build.sh)" >&2; exit 1; }
    [ -f "$out/bin/kelmor_tv_app.exe" ] || { echo "wine_app: $out is not built (scripts/windows/build.sh)" >&2; exit 1; }
    exec unshare --net env KELMOR_WINE_NETNS=1 "$0" "$@"
fi
ip link set lo up
# A veth pair gives the simulator a LAN-like address (the TV refuses a loopback server); both ends stay
# inside the namespace.
ip link add kelmor0 type veth peer name kelmor1
ip addr add 10.77.0.1/24 dev kelmor0
ip link set kelmor0 up
ip link set kelmor1 up

work=$(mktemp -d /tmp/kelmor-wine-app.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all,+debugstr XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
user_dir=$WINEPREFIX/drive_c/users/$(id -un)

# TV mode, with the simulator as its POS server.
mkdir -p "$user_dir/AppData/Roaming/KelmorTV"
python3 - "$user_dir/AppData/Roaming/KelmorTV/preferences.json" <<'PY'
import json, sys
settings = {"appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • "}
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 7 --initial-orders 14 \
    --pace-ms 0 >/dev/null 2>&1 &
sim=$!

start_log=$user_dir/AppData/Local/KelmorTV/start.log
mkdir -p docs
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    /usr/lib/wine/wine64 "$1/bin/kelmor_tv_app.exe" --fullscreen >"$3/app.out" 2>&1 &
    app=$!
    for _ in $(seq 1 300); do
        grep -q "oyna ko.rsatildi" "$2" 2>/dev/null && break
        sleep 0.2
    done
    sleep 10 # the board fills from the hub and its cards settle
    import -window root "$4"
    kill $app 2>/dev/null; /usr/lib/wine/wineserver -k 2>/dev/null; wait $app 2>/dev/null || true
    cp "$3/app.out" "${KELMOR_WINE_APP_OUT:-/dev/null}" 2>/dev/null || true' \
    _ "$out" "$start_log" "$work" docs/windows_tv_board.png
echo "wine_app: start log of the run:"
cat "$start_log"
grep -q "dastur ishga tushdi" "$start_log"
grep -q "oyna ko'rsatildi" "$start_log"
echo "wine_app: docs/windows_tv_board.png"
