#!/usr/bin/env bash
# Time from process start to the first painted frame of the TV board, under a virtual X screen.
#
#   bench/host_start/first_frame.sh [path/to/kelmor_tv_app] [runs]
#
# Each run starts the program in TV mode in a fresh home (fresh settings, data and start log), reads the
# time of "oyna ko'rsatildi: ..." from its start log, compares it with the moment the process was
# launched, and closes the program. The cache folder is shared by all runs and warmed by one uncounted
# run first, as on a TV box after its first start (GStreamer rebuilds its plug-in registry there, about a
# second). Prints every run and the median. Default: build/bin/kelmor_tv_app, 10 runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
app=$(realpath "${1:-build/bin/kelmor_tv_app}")
runs=${2:-10}

if [ -z "${KELMOR_BENCH_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" env KELMOR_BENCH_DISPLAY=1 "$0" "$app" "$runs"
fi

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

ms_of_day() { # HH:MM:SS.mmm -> milliseconds since midnight
    local h=${1:0:2} m=${1:3:2} s=${1:6:2} ms=${1:9:3}
    echo $(((10#$h * 3600 + 10#$m * 60 + 10#$s) * 1000 + 10#$ms))
}

results=()
mkdir -p "$work/cache"
for run in $(seq 0 "$runs"); do
    home="$work/home$run"
    mkdir -p "$home/data/KelmorTV" "$home/runtime"
    chmod 700 "$home/runtime"
    # TV mode from the first start, as on a TV box.
    printf '{"kelmor_settings_v1":"{\\"appMode\\":1}"}' >"$home/data/KelmorTV/preferences.json"
    log="$home/state/KelmorTV/start.log"
    launched=$(date +%H:%M:%S.%N)
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
        "$app" >"$home/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        grep -q "oyna ko'rsatildi" "$log" 2>/dev/null && break
        sleep 0.05
    done
    line=$(grep "oyna ko'rsatildi" "$log" || true)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    if [ -z "$line" ]; then
        echo "run $run: no window line" >&2
        continue
    fi
    start_ms=$(ms_of_day "${launched:0:12}")
    shown_ms=$(ms_of_day "${line:0:12}")
    elapsed=$((shown_ms - start_ms))
    [ "$elapsed" -lt 0 ] && elapsed=$((elapsed + 86400000))
    if [ "$run" = 0 ]; then
        echo "warm-up: ${elapsed} ms (not counted)"
        continue
    fi
    echo "run $run: ${elapsed} ms (${line:13})"
    results+=("$elapsed")
done

[ ${#results[@]} -gt 0 ] || { echo "no successful run" >&2; exit 1; }
median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2] + a[NR/2+1]) / 2)}')
echo "start to first frame: median ${median} ms over ${#results[@]} runs (min $(printf '%s\n' "${results[@]}" | sort -n | head -1), max $(printf '%s\n' "${results[@]}" | sort -n | tail -1))"
