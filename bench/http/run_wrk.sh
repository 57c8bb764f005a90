#!/usr/bin/env bash
# Requests per second and latency of GET /api/ping and GET /api/status with keep-alive, measured by wrk
# (Debian package wrk) against bench_http_server on loopback; then, beside it, nginx with one worker
# serving a file of /api/ping's answer, and the ratio of the two. nginx is $NGINX_BIN, or the one on PATH
# (Debian package nginx; only the binary is needed), and skipped when there is none.
#   [NGINX_BIN=/path/to/nginx] bench/http/run_wrk.sh [build-dir] [seconds] [connections]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
connections=${3:-30}
port=17899
nginx_port=17897
server="$build/bin/bench_http_server"
[ -x "$server" ] || { echo "build it first: cmake -DKELMOR_BENCH=ON ... && cmake --build $build --target bench_http_server"; exit 1; }
nginx=${NGINX_BIN:-$(command -v nginx || true)}

work=$(mktemp -d)
out="$work/server.out"
"$server" --port $port >"$out" &
pid=$!
nginx_pid=
trap 'kill $pid 2>/dev/null; [ -n "$nginx_pid" ] && kill $nginx_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
token=$(awk '/^token/ {print $2}' "$out")

rate() { awk '/Requests\/sec/ {print $2}'; }
measure() { # url, extra wrk arguments...
    local url=$1
    shift
    wrk -t1 -c"$connections" -d"${seconds}s" --latency "$@" "$url" | tee "$work/wrk.out" |
        grep -E "Requests/sec|Latency  |99%|Non-2xx|Socket errors" >&2
    rate <"$work/wrk.out"
}

for path in /api/ping /api/status; do
    echo "== GET $path: $connections connections, 1 thread, ${seconds}s" >&2
    r=$(measure "http://127.0.0.1:$port$path" -H "x-kelmor-token: $token")
    [ "$path" = /api/ping ] && ping_rate=$r
done

if [ -z "$nginx" ]; then
    echo "== nginx: none found (NGINX_BIN=...), no comparison" >&2
    exit 0
fi
mkdir -p "$work/www" "$work/tmp"
chmod 755 "$work" "$work/www" # its worker reads as another user
curl -s "http://127.0.0.1:$port/api/ping" >"$work/www/ping.json"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    keepalive_requests 1000000;
    default_type application/json;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
    }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$nginx_port/ping.json" >/dev/null && break; sleep 0.1; done
echo "== nginx, one worker, GET /ping.json (the same bytes): $connections connections, 1 thread, ${seconds}s" >&2
nginx_rate=$(measure "http://127.0.0.1:$nginx_port/ping.json")
awk -v a="$ping_rate" -v b="$nginx_rate" 'BEGIN { printf "== /api/ping at %.2f x nginx\n", a / b }' >&2
