#!/bin/bash
# Three TVs and a broadcasting remote, each in a network namespace of its own (joined by a bridge in a
# fifth) and each with its own PulseAudio server and null sink; the remote measures (see broadcast_sync.cpp).
#
#   bench/broadcast_sync/run.sh BUILD_DIR SECONDS [tv|tv-plain] [delayed]
#
# delayed: the third TV's link is delayed 20 ms ± 10 ms each way (vde_switch + wirefilter between two taps).
# KSYNC_DELAY_MS sets the broadcast's delay; KSYNC_POLL_MS the capture's read interval; KSYNC_KEEP=DIR keeps
# the TVs' logs there.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-60}
tvmode=${3:-tv}
delayed=${4:-}
bench=$build/bin/bench_broadcast_sync
tag=ks$$
work=$(mktemp -d /tmp/ksync.XXXXXX)
pids=()

cleanup() {
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for dir in "$work"/pa*; do XDG_RUNTIME_DIR=$dir pulseaudio --kill >/dev/null 2>&1; done
    [ -f "$work/vde.pid" ] && kill "$(cat "$work/vde.pid")" 2>/dev/null
    if [ -f "$work/wirefilter.pid" ]; then
        wf=$(cat "$work/wirefilter.pid")
        pkill -P "$wf" 2>/dev/null
        kill "$wf" 2>/dev/null
    fi
    for ns in r 1 2 3 b; do ip netns del "$tag$ns" 2>/dev/null; done
    [ -n "${KSYNC_KEEP:-}" ] && mkdir -p "$KSYNC_KEEP" && cp "$work"/tv*.log "$KSYNC_KEEP"/ 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "${tag}b"
ip -n "${tag}b" link add br0 type bridge
ip -n "${tag}b" link set br0 up
ip -n "${tag}b" link set lo up
address=1
for node in r 1 2 3; do
    ns=$tag$node
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    if [ "$node" = 3 ] && [ -n "$delayed" ]; then
        # The TV's veth ends on tap A's switch; wirefilter joins that switch to tap B on the bridge.
        ip link add "${tag}v$node" netns "$ns" type veth peer name "${tag}w$node" netns "${tag}b"
        ip -n "${tag}b" tuntap add dev "${tag}A" mode tap
        ip -n "${tag}b" tuntap add dev "${tag}B" mode tap
        ip -n "${tag}b" link add br1 type bridge
        ip -n "${tag}b" link set "${tag}w$node" master br1
        ip -n "${tag}b" link set "${tag}A" master br1
        ip -n "${tag}b" link set "${tag}B" master br0
        for link in br1 "${tag}w$node" "${tag}A" "${tag}B"; do ip -n "${tag}b" link set "$link" up; done
        ip netns exec "${tag}b" vde_switch --daemon --hub --tap "${tag}A" --sock "$work/vde" \
            --pidfile "$work/vde.pid" </dev/null >"$work/vde.log" 2>&1
        ip netns exec "${tag}b" setsid -f sh -c "echo \$\$ > $work/wirefilter.pid; exec sleep infinity | wirefilter -v $work/vde:tap://${tag}B -d 20+10" \
            </dev/null >"$work/wirefilter.log" 2>&1
    else
        ip link add "${tag}v$node" netns "$ns" type veth peer name "${tag}w$node" netns "${tag}b"
        ip -n "${tag}b" link set "${tag}w$node" master br0
        ip -n "${tag}b" link set "${tag}w$node" up
    fi
    ip -n "$ns" addr add "10.77.0.$address/24" dev "${tag}v$node"
    ip -n "$ns" link set "${tag}v$node" up
    address=$((address + 1))

    dir=$work/pa$node
    mkdir -m 700 "$dir"
    XDG_RUNTIME_DIR=$dir pulseaudio -D --exit-idle-time=-1 --disallow-exit -n \
        --load=module-native-protocol-unix --load=module-always-sink >/dev/null 2>&1
    for _ in $(seq 1 50); do XDG_RUNTIME_DIR=$dir pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    sink=$([ "$node" = r ] && echo ksync_source || echo ksync_tv)
    XDG_RUNTIME_DIR=$dir pactl load-module module-null-sink sink_name=$sink rate=48000 channels=2 >/dev/null
    XDG_RUNTIME_DIR=$dir pactl set-default-sink $sink
done

servers=()
for node in 1 2 3; do servers+=("unix:$work/pa$node/pulse/native"); done
ip netns exec "${tag}r" env XDG_RUNTIME_DIR="$work/par" QT_QPA_PLATFORM=offscreen \
    "$bench" remote "$seconds" "$work/url" 3 "${servers[@]}" &
remote=$!
pids+=("$remote")
for _ in $(seq 1 100); do [ -s "$work/url" ] && break; sleep 0.1; done
read -r port target <"$work/url"
for node in 1 2 3; do
    ip netns exec "$tag$node" env XDG_RUNTIME_DIR="$work/pa$node" QT_QPA_PLATFORM=offscreen \
        "$bench" "$tvmode" "http://10.77.0.1:$port$target" 2>"$work/tv$node.log" &
    pids+=("$!")
done
wait "$remote"
