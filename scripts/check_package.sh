#!/usr/bin/env bash
# Checks the Debian package the way a TV box gets it, in a clean room: builds the .deb, makes a fresh
# Debian 12 root with mmdebstrap (downloads about 400 MB from the package archive), installs the .deb there
# with apt, runs `kelmor_tv_app --version` and `kelmor-tv-kiosk enable`, then starts the kiosk session as
# the package starts it, with Xvfb standing in for the screen, and waits for the board. Leaves the
# board's picture in dist/check_package.png. Then removes the package (the kiosk must be disabled, its user
# kept) and purges it (the user and its home must go). Run as root; not part of the suite.
#
#   scripts/check_package.sh [ROOT_DIR]   (default: a new folder under /var/tmp, removed at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check_package: run as root" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "check_package: apt install mmdebstrap" >&2; exit 1; }

deb=$(realpath "$(scripts/package.sh | tail -1)")
root=${1:-$(mktemp -d /var/tmp/kelmor-check.XXXXXX)}
keep_root=${1:+1}
cleanup() { if [ -z "$keep_root" ]; then rm -rf "$root"; fi; }
trap cleanup EXIT
step() { echo "== $*"; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
    step "fresh Debian 12 root in $root"
    rmdir "$root" 2>/dev/null || true
    # xvfb and x11-apps only stand in for the TV's screen and take its picture.
    mmdebstrap --variant=apt --include=ca-certificates,xvfb,x11-apps bookworm "$root" >/dev/null
fi

in_root() {
    # Its own mount namespace, /proc, /dev and /tmp; the network stays the host's for apt only.
    unshare --mount --fork -- bash -c '
        root=$1; shift
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount -t tmpfs tmpfs "$root/tmp"
        exec chroot "$root" "$@"' _ "$root" "$@"
}

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/var/cache/"
# mmdebstrap leaves no package lists behind: read them afresh so apt can resolve the dependencies.
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/var/cache/$(basename "$deb")" >/dev/null
rm "$root/var/cache/$(basename "$deb")"

step "kelmor_tv_app --version"
in_root /usr/bin/kelmor_tv_app --version

step "kelmor-tv-kiosk enable"
in_root /usr/bin/kelmor-tv-kiosk enable
[ -L "$root/etc/systemd/system/multi-user.target.wants/kelmor-tv-kiosk.service" ] || {
    echo "check_package: the kiosk service was not enabled" >&2; exit 1; }

step "kiosk session as the service starts it (Xvfb for the screen, loopback only)"
# What the service gives the session: the user, its home, a runtime folder, the service's settings.
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/kelmor-tv-kiosk.service")
service_user=$(sed -n 's/^User=//p' "$root/usr/lib/systemd/system/kelmor-tv-kiosk.service")
home=$(in_root getent passwd "$service_user" | cut -d: -f6)
uid=$(in_root id -u "$service_user")
# Inside a network namespace with only loopback and a mount namespace of its own, as the service user.
unshare --net --mount --fork -- bash -s "$root" "$service_user" "$home" "$uid" "$exec_start" <<'INNER'
set -euo pipefail
root=$1 user=$2 home=$3 uid=$4 exec_start=$5
ip link set lo up
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$root/run/user/$uid"
mount -t tmpfs -o mode=700,uid="$uid" tmpfs "$root/run/user/$uid"
# As much of the unit's sandbox as holds without systemd: the system read-only but for the home and the
# runtime folder, /home and /root hidden, a private /tmp (above), no privileges to gain, no capabilities,
# files for the user alone. (Its system call filter and kernel protections need systemd.)
mount --bind "$root$home" "$root$home"
mount --rbind "$root" "$root"
mount -o remount,bind,ro "$root"
mount -t tmpfs -o mode=000 tmpfs "$root/home"
mount -t tmpfs -o mode=000 tmpfs "$root/root"
gid=$(chroot "$root" id -g "$user")
run_as() { chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" \
    XDG_RUNTIME_DIR="/run/user/$uid" "$@"; }
started=$(date +%s.%N)
# A session of its own, so that stopping it reaches every process it started and nothing else.
setsid chroot "$root" setpriv --reuid="$uid" --regid="$gid" --clear-groups --no-new-privs --bounding-set=-all \
    --inh-caps=-all env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" \
    XDG_RUNTIME_DIR="/run/user/$uid" KELMOR_KIOSK_XSERVER="/usr/bin/Xvfb -screen 0 1920x1080x24" \
    KELMOR_KIOSK_DISPLAY=:5 sh -c 'umask 077 && exec "$@"' sh $exec_start >/tmp/kiosk.out 2>&1 &
loop=$!
log="$root$home/.local/state/KelmorTV/start.log"
for _ in $(seq 1 300); do
    grep -q "oyna ko'rsatildi" "$log" 2>/dev/null && break
    sleep 0.1
done
shown=$(date +%s.%N)
grep -q "oyna ko'rsatildi" "$log" || { cat "$log" /tmp/kiosk.out >&2; echo "check_package: no board" >&2; exit 1; }
echo "start log ($(awk "BEGIN { printf \"%.2f\", $shown - $started }") s from the service's start to the board):"
sed 's/^/  /' "$log"
sleep 3
xauth="/run/user/$uid/kelmor-tv-kiosk.xauth"
run_as XAUTHORITY="$xauth" xwd -root -display :5 -silent >"$root/tmp/board.xwd"
cp "$root/tmp/board.xwd" /tmp/check_package_board.xwd
echo "processes of the session:"
ps -o user:12,pid,args -s "$loop" | sed 's/^/  /'
grep -q "NoNewPrivs:.*1" "/proc/$(pgrep -s "$loop" -x kelmor_tv_app)/status" ||
    { echo "check_package: the board can gain privileges" >&2; exit 1; }
run_as XAUTHORITY="$xauth" xset -display :5 q | grep -E "timeout:|DPMS is" | sed 's/^/  xset: /'
kill -TERM -- "-$loop"
wait "$loop" 2>/dev/null || true
INNER

step "the kiosk user's home is its own"
home_mode=$(stat -c %a "$root/var/lib/kelmor-tv")
[ "$home_mode" = 750 ] || { echo "check_package: the home is $home_mode, not 750" >&2; exit 1; }

step "apt remove: the kiosk is no longer enabled, its user stays"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kelmor-tv >/dev/null
wants="$root/etc/systemd/system/multi-user.target.wants/kelmor-tv-kiosk.service"
if [ -e "$wants" ] || [ -L "$wants" ]; then echo "check_package: the kiosk stays enabled" >&2; exit 1; fi
in_root id kelmor-tv >/dev/null || { echo "check_package: remove took the user" >&2; exit 1; }
[ -d "$root/var/lib/kelmor-tv" ] || { echo "check_package: remove took the home" >&2; exit 1; }

step "apt purge: the user and its home go"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kelmor-tv >/dev/null
if in_root id kelmor-tv >/dev/null 2>&1; then echo "check_package: purge left the user" >&2; exit 1; fi
[ ! -e "$root/var/lib/kelmor-tv" ] || { echo "check_package: purge left the home" >&2; exit 1; }

mkdir -p dist
convert xwd:/tmp/check_package_board.xwd dist/check_package.png
rm -f /tmp/check_package_board.xwd
echo "check_package: passed; the board as the kiosk showed it: dist/check_package.png"
