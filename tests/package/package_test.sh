#!/usr/bin/env bash
# Builds the Debian package from the build tree given as $1, checks its control fields and file list,
# unpacks it into a fresh root and runs the installed program offscreen until its first frame. Then the
# kiosk session from that root as an unprivileged user, with Xvfb for the screen: the board fills the
# screen with blanking off, comes back when the program is killed, and a start that fails is retried
# with growing pauses.
set -euo pipefail
build_dir=$(realpath "$1")
work=$(mktemp -d)
app_pid=""
kiosk_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    # The kiosk runs in a session of its own: this ends it and everything it started.
    [ -n "$kiosk_pid" ] && kill -TERM -- "-$kiosk_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/kelmor-tv_*.deb)
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelmor-tv ] || fail "package name"
[ "$(field Version)" = "1.0.1+2" ] || fail "version $(field Version)"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6multimedia6 libqt6dbus6 libxss1 qt6-image-formats-plugins \
    gstreamer1.0-plugins-good gstreamer1.0-libav "pulseaudio | pipewire-pulse" xinit xserver-xorg-core \
    xserver-xorg-input-libinput x11-xserver-utils xauth libpam-systemd; do
    grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Debian 12's apt cannot install x11-utils beside luit, which xinit's recommended xterm recommends.
! grep -qw "x11-utils" <<<"$depends" || fail "Depends names x11-utils: $depends"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/kelmor_tv_app ./usr/lib/kelmor-tv/libapp.so ./usr/lib/kelmor-tv/libplatform.so \
    ./usr/lib/kelmor-tv/libplatform_media.so ./usr/share/applications/kelmor-tv.desktop \
    ./usr/share/icons/hicolor/512x512/apps/kelmor-tv.png ./usr/lib/systemd/user/kelmor-tv.service \
    ./usr/bin/kelmor-tv-kiosk ./usr/lib/systemd/system/kelmor-tv-kiosk.service \
    ./usr/share/kelmor-tv/assets/audio/ready.mp3 ./usr/share/kelmor-tv/assets/branding/splash_logo.jpg \
    ./usr/share/kelmor-tv/assets/fonts/Inter/Inter-Regular.ttf ./usr/share/doc/kelmor-tv/README.md; do
    grep -qxF "$path" <<<"$files" || fail "missing $path"
done
if grep -q '\.sh$' <<<"$files"; then fail "asset scripts were packaged"; fi
# Nothing enables the units: no link under a .wants folder.
if grep -q '\.wants/' <<<"$files"; then fail "a unit is enabled by the package"; fi
if command -v desktop-file-validate >/dev/null; then
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/kelmor-tv.desktop >"$work/kelmor-tv.desktop"
    desktop-file-validate "$work/kelmor-tv.desktop"
fi

root="$work/root"
dpkg -x "$deb" "$root"

# Removing the package stops and disables the kiosk, purging it removes its user: the scripts are there.
dpkg-deb -e "$deb" "$work/control"
for script in prerm postrm; do
    [ -x "$work/control/$script" ] || fail "no $script"
    sh -n "$work/control/$script" || fail "$script does not parse"
done
grep -q "systemctl disable kelmor-tv-kiosk.service" "$work/control/prerm" || fail "prerm does not disable the kiosk"
unit="$root/usr/lib/systemd/system/kelmor-tv-kiosk.service"
# The unit's documentation is a file the package installs.
for doc in $(sed -n 's/^Documentation=//p' "$unit"); do
    case "$doc" in
        file://*) [ -f "$root${doc#file://}" ] || fail "the unit's documentation $doc is not in the package" ;;
    esac
done
# The kiosk's sandbox holds: systemd rates the unit's exposure at most 5.0 (of 10).
if command -v systemd-analyze >/dev/null; then
    exposure=$(systemd-analyze security --offline=yes "$unit" 2>/dev/null | sed -n 's/.*exposure level for .*: \([0-9.]*\) .*/\1/p')
    [ -n "$exposure" ] || fail "systemd-analyze gave no exposure level"
    awk "BEGIN { exit !($exposure <= 5.0) }" || fail "the kiosk unit's exposure is $exposure"
    echo "package test: the kiosk unit's exposure is $exposure"
fi

# `kelmor-tv-kiosk status` runs as root and shows the board user's start log: a link the user put there,
# at the log or at a folder on its way, shows nothing of root's files, and the log's escape sequences do
# not reach the terminal.
printf 'root only\n' >"$work/secret.txt"
mkdir -m 700 "$work/secret"
printf 'root only\n' >"$work/secret/start.log"
chmod 600 "$work/secret.txt" "$work/secret/start.log"
status_out=$(unshare --mount -- bash -s "$root/usr/bin/kelmor-tv-kiosk" "$work" <<'STATUS' 2>/dev/null
set -eu
kiosk=$1 work=$2
mount -t tmpfs -o mode=755 tmpfs /var/lib
state=/var/lib/kelmor-tv/.local/state
mkdir -p "$state/KelmorTV"
printf 'the board started\n\033]0;pwned\007\033[2Jcleared\302\233line\n' >"$state/KelmorTV/start.log"
chown -R nobody:nogroup /var/lib/kelmor-tv
chmod 750 /var/lib/kelmor-tv
echo "== plain"
"$kiosk" status || true
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
as_user ln -sf "$work/secret.txt" "$state/KelmorTV/start.log"
echo "== link"
"$kiosk" status || true
as_user rm -rf "$state/KelmorTV"
as_user ln -s "$work/secret" "$state/KelmorTV"
echo "== folder link"
"$kiosk" status || true
STATUS
) || true
grep -q "^the board started$" <<<"$status_out" || { echo "$status_out" >&2; fail "status shows no start log"; }
grep -q "^?\]0;pwned??\[2Jcleared?line$" <<<"$status_out" || { echo "$status_out" >&2; fail "status shows the log's control bytes"; }
if LC_ALL=C grep -q $'[\033\007]\|\xc2\x9b' <<<"$status_out"; then fail "status passes control bytes to the terminal"; fi
if grep -q "root only" <<<"$status_out"; then echo "$status_out" >&2; fail "status followed a link to root's file"; fi
[ "$(grep -c '^--- ' <<<"$status_out")" = 3 ] || { echo "$status_out" >&2; fail "status did not reach every case"; }
echo "package test: kiosk status reads the start log as its user, through no link, without control bytes"
home="$work/home"
mkdir -p "$home"
# Run away from the build tree, so assets and libraries can only come from the installed tree.
(cd / && exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/kelmor_tv_app" >"$work/app.out" 2>&1) &
app_pid=$!
log="$home/state/KelmorTV/start.log"
for _ in $(seq 1 300); do
    grep -q "oyna ko'rsatildi: birinchi kadr" "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.out" >&2; fail "the installed program ended early"; }
    sleep 0.1
done
grep -q "oyna ko'rsatildi: birinchi kadr" "$log" || { cat "$log" "$work/app.out" >&2; fail "no first frame"; }
# The installed program uses the installed assets (the built-in fonts load from there).
if grep -qi "assets" "$work/app.out" && grep -qi "topilmadi\|not found" "$work/app.out"; then
    cat "$work/app.out" >&2
    fail "assets not found"
fi
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
grep -q "dastur yopildi" "$log" || { cat "$log" >&2; fail "no closing line"; }
echo "package test: installed program started, drew its first frame and closed"

# The kiosk session, as the system unit starts it: its ExecStart, as an unprivileged user, with Xvfb in
# place of the TV's Xorg.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(sed -n 's/^User=//p' "$unit")" = kelmor-tv ] || fail "the kiosk does not run as its own user"
[[ "$exec_start" == /usr/bin/kelmor-tv-kiosk\ * ]] || fail "unexpected kiosk command: $exec_start"
read -r -a kiosk_command <<<"$root$exec_start"
chmod 755 "$work"
kiosk_home="$work/kiosk-home"
mkdir -p "$kiosk_home" "$work/kiosk-run"
chown nobody:nogroup "$kiosk_home" "$work/kiosk-run"
chmod 700 "$work/kiosk-run"
# As the system's tmpfiles rules make it: X servers of any user put their sockets there.
[ -d /tmp/.X11-unix ] || { mkdir -m 1777 /tmp/.X11-unix && chown root:root /tmp/.X11-unix; }
display=""
for n in $(seq 40 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
[ -n "$display" ] || fail "no free X display number"
# kiosk ENV... : starts the kiosk loop in a session of its own as nobody; output in $work/kiosk.out.
start_kiosk() {
    (cd / && exec setsid setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
        HOME="$kiosk_home" XDG_RUNTIME_DIR="$work/kiosk-run" KELMOR_KIOSK_DISPLAY="$display" "$@" \
        "${kiosk_command[@]}" >"$work/kiosk.out" 2>&1) &
    kiosk_pid=$!
}
stop_kiosk() {
    kill -TERM -- "-$kiosk_pid" 2>/dev/null || true
    wait "$kiosk_pid" 2>/dev/null || true
    kiosk_pid=""
}
kiosk_log="$kiosk_home/.local/state/KelmorTV/start.log"
wait_for_board() {
    for _ in $(seq 1 300); do
        grep -q "oyna ko'rsatildi" "$kiosk_log" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$kiosk_log" "$work/kiosk.out" >&2 2>/dev/null
    fail "the kiosk showed no board"
}
board_pid() { pgrep -s "$kiosk_pid" -x kelmor_tv_app; }

start_kiosk KELMOR_KIOSK_XSERVER="/usr/bin/Xvfb -screen 0 1280x720x24" KELMOR_KIOSK_PAUSES=0.2
wait_for_board
first=$(board_pid) || fail "no board program in the kiosk session"
[ "$(ps -o user= -p "$first")" = nobody ] || fail "the board does not run as the session's user"
export XAUTHORITY="$work/kiosk-run/kelmor-tv-kiosk.xauth"
# Only holders of the session's cookie may use the display.
if XAUTHORITY=/dev/null xset -display "$display" q >/dev/null 2>&1; then fail "the display is open to anyone"; fi
blanking=$(xset -display "$display" q)
# (Xvfb has no display power saving to turn off; Xorg on the box has.)
grep -q "timeout:  0" <<<"$blanking" && grep -q "DPMS is Disabled\|does not have the DPMS" <<<"$blanking" ||
    { echo "$blanking" >&2; fail "screen blanking is on"; }
# The board covers the whole screen, with no window manager to make it so. (The settings seeded for a new
# kiosk user put it in TV mode; the TV screen is what the offscreen test above already looked at.)
for _ in $(seq 1 100); do
    geometry=$(xwininfo -display "$display" -root -children | grep -m1 '"kelmor_tv_app"') || fail "no board window"
    grep -q '1280x720+0+0' <<<"$geometry" && break
    sleep 0.1
done
grep -q '1280x720+0+0' <<<"$geometry" || fail "the board does not fill the screen: $geometry"
grep -q 'appMode\\": \?1[,}]' "$kiosk_home/.local/share/KelmorTV/preferences.json" || fail "the kiosk is not in TV mode"

kill -KILL "$first"
for _ in $(seq 1 300); do
    second=$(board_pid) && [ "$second" != "$first" ] && grep -q "oyna ko'rsatildi" "$kiosk_log" && break
    sleep 0.1
done
[ -n "${second:-}" ] && [ "$second" != "$first" ] || { cat "$work/kiosk.out" >&2; fail "the board did not come back"; }
grep -q "the board program ended with exit status 137" "$work/kiosk.out" &&
    grep -q "the session ended (xinit exit status .*); restart 1 in 0.2 s" "$work/kiosk.out" ||
    { cat "$work/kiosk.out" >&2; fail "the restart is not logged"; }
stop_kiosk
echo "package test: the kiosk session showed the board full screen as nobody and brought it back when killed"

# A program that keeps failing at start is restarted with growing pauses, the last repeating; a run that
# lasted long enough starts the pauses again. The kiosk script here sits beside a program that fails.
mkdir -p "$work/failing"
cp "${kiosk_command[0]}" "$work/failing/kelmor-tv-kiosk"
printf '#!/bin/sh\nexit 3\n' >"$work/failing/kelmor_tv_app"
chmod 755 "$work/failing" "$work/failing/kelmor_tv_app"
kiosk_command[0]="$work/failing/kelmor-tv-kiosk"
# restarts COUNT: waits until the kiosk logged COUNT restarts, then stops it; sets pauses to their pauses.
restarts() {
    for _ in $(seq 1 300); do
        [ "$(grep -c "the session ended" "$work/kiosk.out")" -ge "$1" ] && break
        sleep 0.1
    done
    stop_kiosk
    grep -q "the board program ended with exit status 3" "$work/kiosk.out" ||
        { cat "$work/kiosk.out" >&2; fail "the failing program's exit status is not logged"; }
    pauses=$(grep -o "restart [0-9]* in [0-9.]* s" "$work/kiosk.out" | head -"$1" | awk '{print $4}' | tr '\n' ' ')
}
start_kiosk KELMOR_KIOSK_XSERVER="/usr/bin/Xvfb -screen 0 640x480x24" KELMOR_KIOSK_PAUSES="0.1 0.2 0.3" \
    KELMOR_KIOSK_STABLE=3600
restarts 4
[ "$pauses" = "0.1 0.2 0.3 0.3 " ] || { cat "$work/kiosk.out" >&2; fail "restart pauses: $pauses"; }
start_kiosk KELMOR_KIOSK_XSERVER="/usr/bin/Xvfb -screen 0 640x480x24" KELMOR_KIOSK_PAUSES="0.1 0.2 0.3" \
    KELMOR_KIOSK_STABLE=0
restarts 3
[ "$pauses" = "0.1 0.1 0.1 " ] || { cat "$work/kiosk.out" >&2; fail "restart pauses after long runs: $pauses"; }
echo "package test: failing kiosk starts are retried with growing pauses, each logged"
