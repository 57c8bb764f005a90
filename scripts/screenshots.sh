#!/usr/bin/env bash
# Screenshots of the TV screen for the README, from the real app under Xvfb at 1920x1080 against the POS
# simulator: docs/tv_board.png (ready and preparing orders with the ticker), docs/tv_idle.png (no orders)
# and docs/tv_rotated.png (the board turned a quarter). Everything runs inside a network namespace of its
# own, so neither the app's server search nor the simulator reaches any real network. Then the board as
# the TV box's kiosk session shows it (docs/tv_kiosk.png: kelmor-tv-kiosk with Xvfb for the screen, the
# picture taken from the session's own display), and the remote's connection and screen tabs
# (docs/remote_*.png) at a laptop size. `scripts/screenshots.sh tv_kiosk` makes only the kiosk picture.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${KELMOR_SHOTS_NETNS:-}" ]; then
    [ -x build/bin/kelmor_tv_app ] && [ -x build/bin/kelmor_pos_sim ] && [ -x build/bin/kelmor-tv-kiosk ] ||
        scripts/build.sh
    exec unshare --net env KELMOR_SHOTS_NETNS=1 "$0" "$@"
fi

ip link set lo up
# A veth pair gives the app a LAN-like address of its own; both ends stay inside the namespace.
ip link add kelmor0 type veth peer name kelmor1
ip addr add 10.77.0.1/24 dev kelmor0
ip link set kelmor0 up
ip link set kelmor1 up

out=docs
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# shoot NAME ORDERS SETTINGS-JSON-FRAGMENT
shoot() {
    local name="$1" orders="$2" extra="$3"
    local home="$work/$name"
    mkdir -p "$home/data/KelmorTV" "$home/run"
    chmod 700 "$home/run"
    python3 - "$home/data/KelmorTV/preferences.json" "$extra" <<'PY'
import json, sys
settings = {"appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "weatherLatitude": 41.2995, "weatherLongitude": 69.2401}
settings.update(json.loads(sys.argv[2]))
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
    build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 7 \
        --initial-orders "$orders" --pace-ms 0 >/dev/null 2>&1 &
    local sim=$!
    pids+=("$sim")
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
        xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
            build/bin/kelmor_tv_app -qwindowgeometry 1920x1080+0+0 >/dev/null 2>&1 &
            app=$!
            sleep 8
            import -window root "$1"
            kill $app; wait $app 2>/dev/null || true' _ "$out/$name.png"
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    echo "screenshots: $out/$name.png"
}

# kiosk_shot NAME ORDERS: the kiosk session as its service starts it, with Xvfb in place of Xorg.
kiosk_shot() {
    local name="$1" orders="$2"
    local home="$work/$name"
    mkdir -p "$home/.local/share/KelmorTV" "$home/run"
    chmod 700 "$home/run"
    python3 - "$home/.local/share/KelmorTV/preferences.json" <<'PY'
import json, sys
settings = {"appMode": 1, "kelmorServerIp": "10.77.0.1", "kelmorServerPort": 8888,
            "tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • "}
json.dump({"kelmor_settings_v1": json.dumps(settings)}, open(sys.argv[1], "w"))
PY
    build/bin/kelmor_pos_sim --listen 10.77.0.1 --port 8888 --no-mdns --quiet --seed 11 \
        --initial-orders "$orders" --pace-ms 0 >/dev/null 2>&1 &
    local sim=$!
    pids+=("$sim")
    local display=":$((70 + RANDOM % 20))"
    setsid env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" KELMOR_KIOSK_DISPLAY="$display" \
        KELMOR_KIOSK_XSERVER="/usr/bin/Xvfb -screen 0 1920x1080x24" build/bin/kelmor-tv-kiosk run \
        >"$work/kiosk.out" 2>&1 &
    local kiosk=$!
    for _ in $(seq 1 100); do
        grep -q "oyna ko'rsatildi" "$home/.local/state/KelmorTV/start.log" 2>/dev/null && break
        sleep 0.1
    done
    sleep 8
    XAUTHORITY="$home/run/kelmor-tv-kiosk.xauth" import -display "$display" -window root "$out/$name.png"
    kill -TERM -- "-$kiosk" 2>/dev/null || true
    wait "$kiosk" 2>/dev/null || true
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    echo "screenshots: $out/$name.png"
}

if [ "${1:-}" = tv_kiosk ]; then
    kiosk_shot tv_kiosk 16
    exit 0
fi

uz_ticker='"tickerText": "YAXSHI ISHTAHA TILAYMIZ! • BIZNI TANLAGANINGIZ UCHUN RAHMAT! • "'
shoot tv_board 14 "{$uz_ticker}"
shoot tv_idle 0 "{$uz_ticker}"
shoot tv_rotated 10 '{"screenQuarterTurns": 1, "readyColumns": 2, "preparingColumns": 2, "language": "ru",
    "readyTitle": "ГОТОВ", "preparingTitle": "ГОТОВИТСЯ",
    "tickerText": "ПРИЯТНОГО АППЕТИТА! • СПАСИБО, ЧТО ВЫБРАЛИ НАС! • "}'
kiosk_shot tv_kiosk 16

# The remote's pictures (connection tab and screen tab at a laptop size), drawn offscreen by the real
# remote screen paired with a TV server in the same process.
cmake --build build --target kelmor_remote_shots -- -j2 >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/kelmor_remote_shots "$work" uz 1366x768
cp "$work/remote_connection.png" "$work/remote_screen.png" "$out/"
cp "$work/remote_tab0.png" "$out/remote_overview.png"
cp "$work/remote_broadcast.png" "$out/remote_broadcast.png"
echo "screenshots: $out/remote_overview.png $out/remote_connection.png $out/remote_screen.png"
