#!/usr/bin/env bash
# Installs the Windows installer silently under Wine (in a prefix of this run's own and a network
# namespace of its own), checks what it put where, starts the installed program, and uninstalls it: once
# keeping the user's settings, once removing them.
#   scripts/windows/installer_check.sh [build folder]      (default build-win; scripts/windows/installer.sh first)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win}
setup=$(ls "$out"/KelmorTV-Setup-*.exe 2>/dev/null | head -1)
[ -n "$setup" ] || { echo "installer_check: no installer in $out (scripts/windows/installer.sh)" >&2; exit 1; }
if [ -z "${KELMOR_WINE_NETNS:-}" ]; then
    # One X screen for the whole Wine session: a session begun without one never gets a window driver.
    exec unshare --net env KELMOR_WINE_NETNS=1 xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/kelmor-wine-setup.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=${KELMOR_WINEDEBUG:--all} XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
wine=/usr/lib/wine/wine64
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "installer_check: $*" >&2
    exit 1
}
$wine wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
drive=$WINEPREFIX/drive_c
program=$drive/Program\ Files/KelmorTV
menu=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Kelmor\ TV
user=$drive/users/$(id -un)
# The start with Windows, as the registry file holds it once the session is over (asking Wine itself would
# start a session, and a new session runs what the key names).
run_value() { sed -n '/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\]/,/^\[/p' "$WINEPREFIX/system.reg" | grep KelmorTV || true; }

install() {
    $wine "$(realpath "$setup")" /S "$@"
    /usr/lib/wine/wineserver -w
    [ -f "$program/kelmor_tv_app.exe" ] || fail "nothing in Program Files\\KelmorTV"
    [ -f "$program/uninstall.exe" ] || fail "no uninstaller"
    [ -f "$program/platforms/qwindows.dll" ] || fail "no Qt platform plug-in"
    [ -f "$program/sound_tap_plugin.dll" ] || fail "no capture plug-in"
    [ -f "$menu/Kelmor TV.lnk" ] || fail "no Start menu entry"
}
uninstall() {
    # The uninstaller copies itself away and runs from there: wait until the program is gone.
    $wine "C:\\Program Files\\KelmorTV\\uninstall.exe" /S "$@"
    for _ in $(seq 1 150); do
        [ -e "$program/kelmor_tv_app.exe" ] || [ -e "$menu/Kelmor TV.lnk" ] || break
        sleep 0.2
    done
    sleep 1
    # The session may hold a board that the start with Windows began: it ends with the session.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w
    [ ! -e "$program/kelmor_tv_app.exe" ] || fail "program left after uninstalling"
    [ ! -e "$menu/Kelmor TV.lnk" ] || fail "Start menu entry left after uninstalling"
    [ -z "$(run_value)" ] || fail "start with Windows left after uninstalling"
}

echo "installer_check: silent install"
install
[ -z "$(run_value)" ] || fail "start with Windows chosen though not asked for"

echo "installer_check: the installed program starts"
"$wine" "C:\\Program Files\\KelmorTV\\kelmor_tv_app.exe" --version | tr -d '\r' | grep -qx "KelmorTV [0-9.+]*" ||
    fail "the installed program does not answer --version"
start_log=$user/AppData/Local/KelmorTV/start.log
# The user's settings: the remote's mode chosen, as a first run leaves them.
mkdir -p "$user/AppData/Roaming/KelmorTV"
echo '{"kelmor_settings_v1": "{\"appMode\": 2}"}' >"$user/AppData/Roaming/KelmorTV/preferences.json"
"$wine" "C:\\Program Files\\KelmorTV\\kelmor_tv_app.exe" >"${KELMOR_WINE_APP_OUT:-/dev/null}" 2>&1 &
app=$!
for _ in $(seq 1 150); do
    grep -q "oyna ko'rsatildi" "$start_log" 2>/dev/null && break
    sleep 0.2
done
kill $app 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
wait $app 2>/dev/null || true
grep -q "oyna ko'rsatildi" "$start_log" || fail "the installed program did not show its window"

echo "installer_check: silent uninstall keeps the settings"
uninstall
[ -f "$user/AppData/Roaming/KelmorTV/preferences.json" ] || fail "settings removed without being asked"

echo "installer_check: install again with the start with Windows, uninstall removing the settings"
install /AUTOSTART
run_value | grep -q 'kelmor_tv_app.exe\\" --fullscreen' || fail "no start with Windows in full screen"
uninstall /REMOVESETTINGS
[ ! -e "$user/AppData/Roaming/KelmorTV" ] || fail "settings left though asked to remove them"
echo "installer_check: passed"
