#!/usr/bin/env bash
# Builds the Debian package from the build tree given as $1, checks its control fields and file list,
# unpacks it into a fresh root and runs the installed program offscreen until its first frame.
set -euo pipefail
build_dir=$(realpath "$1")
work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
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
    gstreamer1.0-plugins-good gstreamer1.0-libav "pulseaudio | pipewire-pulse"; do
    grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/kelmor_tv_app ./usr/lib/kelmor-tv/libapp.so ./usr/lib/kelmor-tv/libplatform.so \
    ./usr/lib/kelmor-tv/libplatform_media.so ./usr/share/applications/kelmor-tv.desktop \
    ./usr/share/icons/hicolor/512x512/apps/kelmor-tv.png ./usr/lib/systemd/user/kelmor-tv.service \
    ./usr/share/kelmor-tv/assets/audio/ready.mp3 ./usr/share/kelmor-tv/assets/branding/splash_logo.jpg \
    ./usr/share/kelmor-tv/assets/fonts/Inter/Inter-Regular.ttf; do
    grep -qxF "$path" <<<"$files" || fail "missing $path"
done
if grep -q '\.sh$' <<<"$files"; then fail "asset scripts were packaged"; fi
# Nothing enables the unit: no link under a .wants folder.
if grep -q '\.wants/' <<<"$files"; then fail "the user unit is enabled by the package"; fi
if command -v desktop-file-validate >/dev/null; then
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/kelmor-tv.desktop >"$work/kelmor-tv.desktop"
    desktop-file-validate "$work/kelmor-tv.desktop"
fi

root="$work/root"
dpkg -x "$deb" "$root"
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
