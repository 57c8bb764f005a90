#!/usr/bin/env bash
# The floods of floods.py against the real TV program: kelmor_tv_app in TV mode with a home of its own, in
# a network namespace of its own (it listens on its fixed ports), the owner pinging /api/ping meanwhile.
#   [FLOODS="pipeline"] bench/http/run_tv_floods.sh [build-dir] [seconds per flood]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${KELMOR_OWN_NETNS:-0}" != 1 ]; then
    exec "$here/../../tests/node/in_own_netns.sh" "$0" "$@"
fi
build=${1:-build}
seconds=${2:-8}
app="$build/bin/kelmor_tv_app"
[ -x "$app" ] || { echo "build it first: cmake --build $build --target kelmor_tv_app"; exit 1; }

home=$(mktemp -d)
mkdir -p "$home/data/KelmorTV" "$home/run"
chmod 700 "$home/run"
echo '{"kelmor_settings_v1":"{\"appMode\":1,\"tvName\":\"Zal TV\"}"}' >"$home/data/KelmorTV/preferences.json"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen \
    "$app" >"$home/out" 2>"$home/err" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 100); do grep -q "TV Server listening" "$home/out" && break; sleep 0.1; done
grep -q "TV Server listening" "$home/out" || { echo "the TV did not start"; cat "$home/err"; exit 1; }
port=$(sed -n 's/.*TV Server listening on port \([0-9]*\).*/\1/p' "$home/out" | head -1)
python3 "$here/floods.py" "$port" - $pid "$seconds"
