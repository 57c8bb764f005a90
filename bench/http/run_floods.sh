#!/usr/bin/env bash
# The four floods (idle connections, unauthenticated bodies, a closing connection fed endlessly, answers
# pipelined and never read) against bench_http_server on loopback, with a keyed live stream and the
# owner's pings running meanwhile. FLOODS picks some of them.
#   [FLOODS="pipeline"] bench/http/run_floods.sh [build-dir] [seconds per flood]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
port=17898
server="$build/bin/bench_http_server"
[ -x "$server" ] || { echo "build it first: cmake -DKELMOR_BENCH=ON ... && cmake --build $build --target bench_http_server"; exit 1; }
out=$(mktemp)
"$server" --port $port >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
token=$(awk '/^token/ {print $2}' "$out")
python3 "$(dirname "$0")/floods.py" $port "$token" $pid "$seconds"
