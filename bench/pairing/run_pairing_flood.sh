#!/usr/bin/env bash
# The pairing check: the real TV program (offscreen, TV mode, one remote paired) in a network namespace of
# its own with only loopback; 200 loopback addresses guess codes for a minute against a code the owner
# opened; then the owner reopens from the paired remote and pairs at the first try. Run as root (for the
# namespace).
#
#   bench/pairing/run_pairing_flood.sh [BUILD_DIR] [--addresses 200] [--seconds 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build}
shift || true
[ "$(id -u)" -eq 0 ] || { echo "run_pairing_flood: run as root (network namespace)" >&2; exit 1; }
work=$(mktemp -d /tmp/kelmor-pairing-flood.XXXXXX)
trap 'rm -rf "$work"' EXIT
token=$(head -c 32 /dev/urandom | base64 | tr '+/' '-_')
digest=$(printf '%s' "$token" | sha256sum | cut -d' ' -f1)
mkdir -p "$work/data/KelmorTV"
python3 - "$digest" >"$work/data/KelmorTV/preferences.json" <<'PY'
import json, sys
auth = {"pin": "123456", "remotes": [{"id": "owner000001", "tokenSha256": sys.argv[1], "name": "Owner",
                                      "pairedAt": "2027-01-01T10:00:00.000"}]}
print(json.dumps({"kelmor_settings_v1": json.dumps({"appMode": 1}), "kelmor_auth_v1": json.dumps(auth)}))
PY
unshare --net -- bash -s "$build_dir" "$work" "$token" "$@" <<'INNER'
set -euo pipefail
build_dir=$1 work=$2 token=$3
shift 3
ip link set lo up
XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM=offscreen "$build_dir/bin/kelmor_tv_app" >"$work/tv.log" 2>&1 &
tv=$!
for _ in $(seq 1 100); do curl -s -m 1 http://127.0.0.1:17820/api/ping >/dev/null && break; sleep 0.1; done
code=0
python3 bench/pairing/pairing_flood.py --port 17820 --prefs "$work/data/KelmorTV/preferences.json" \
    --token "$token" --log "$work/tv.log" "$@" || code=$?
echo "TV resident memory at the end: $(grep VmRSS /proc/$tv/status | awk '{print $2, $3}')"
kill "$tv"
wait "$tv" 2>/dev/null || true
exit "$code"
INNER
