#!/usr/bin/env bash
# Upload of a 1 GiB file through the streaming upload handler to disk: throughput and the server's peak
# resident memory growth. Uses curl (streams the file with -T) against bench_http_server on loopback.
#   bench/http/run_upload.sh [build-dir] [upload-dir] [size-MiB]
set -euo pipefail
build=${1:-build}
dir=${2:-$(mktemp -d)}
mib=${3:-1024}
port=17898
server="$build/bin/bench_http_server"
[ -x "$server" ] || { echo "build it first: cmake -DKELMOR_BENCH=ON ... && cmake --build $build --target bench_http_server"; exit 1; }

source_file="$dir/source.bin"
head -c $((mib * 1024 * 1024)) /dev/zero >"$source_file"
out=$(mktemp)
"$server" --port $port --upload-dir "$dir" >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out" "$source_file" "$dir/upload.part"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
token=$(awk '/^token/ {print $2}' "$out")
memory() { curl -s -H "x-kelmor-token: $token" "http://127.0.0.1:$port/bench/memory"; }

before=$(memory)
result=$(curl -s -X POST -T "$source_file" -H "x-kelmor-token: $token" -H "Content-Type: application/octet-stream" \
    -w '\n%{time_total} %{size_upload}' "http://127.0.0.1:$port/api/media/fon/upload?name=big.mp4")
after=$(memory)
echo "answer: $(echo "$result" | head -1)"
read -r seconds bytes <<<"$(echo "$result" | tail -1)"
rss_before=$(echo "$before" | sed -E 's/.*"rssKiB":([0-9]+).*/\1/')
peak_after=$(echo "$after" | sed -E 's/.*"peakKiB":([0-9]+).*/\1/')
awk -v b="$bytes" -v s="$seconds" -v r0="$rss_before" -v p="$peak_after" 'BEGIN {
    printf "uploaded %.0f MiB in %.2f s: %.0f MB/s\n", b / 1048576, s, b / s / 1e6;
    printf "server resident memory before %.1f MiB, peak after %.1f MiB, growth %.1f MiB\n", r0 / 1024, p / 1024, (p - r0) / 1024 }'
