#!/usr/bin/env bash
# Requests per second and latency of GET /api/ping and GET /api/status with keep-alive, measured by wrk
# (Debian package wrk) against bench_http_server on loopback.
#   bench/http/run_wrk.sh [build-dir] [seconds] [connections]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
connections=${3:-50}
port=17899
server="$build/bin/bench_http_server"
[ -x "$server" ] || { echo "build it first: cmake -DKELMOR_BENCH=ON ... && cmake --build $build --target bench_http_server"; exit 1; }

out=$(mktemp)
"$server" --port $port >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
token=$(awk '/^token/ {print $2}' "$out")

for path in /api/ping /api/status; do
    echo "== GET $path: $connections connections, 1 thread, ${seconds}s"
    wrk -t1 -c"$connections" -d"${seconds}s" --latency -H "x-kelmor-token: $token" "http://127.0.0.1:$port$path" \
        | grep -E "Requests/sec|Latency  |99%|Non-2xx|Socket errors"
done
