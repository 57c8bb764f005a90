#!/usr/bin/env bash
# Makes (up) or removes (down) a private network for the multicast discovery test: a network namespace
# for the POS simulator joined to this machine by a veth pair, so the real mDNS exchange runs over a
# link of its own and never touches the machine's other interfaces or the LAN. Needs root.
#
#   eval "$(tests/discovery/pos_netns.sh up)"   # prints the variables the test reads
#   tests/discovery/pos_netns.sh down
set -euo pipefail

# Named namespaces are seen machine-wide: a run may give its own name so parallel runs do not meet.
NS=${KELMOR_POS_NETNS_NAME:-kelmor_pos}
TV_IF=kelmor-tv0
POS_IF=kelmor-pos0
TV_ADDRESS=10.213.7.1
POS_ADDRESS=10.213.7.2

down() {
    ip link del "$TV_IF" 2>/dev/null || true
    ip netns del "$NS" 2>/dev/null || true
}

case "${1:-}" in
up)
    down
    ip netns add "$NS"
    ip link add "$TV_IF" type veth peer name "$POS_IF"
    ip link set "$POS_IF" netns "$NS"
    ip addr add "$TV_ADDRESS/24" dev "$TV_IF"
    ip link set "$TV_IF" multicast on up
    ip -n "$NS" addr add "$POS_ADDRESS/24" dev "$POS_IF"
    ip -n "$NS" link set "$POS_IF" multicast on up
    ip -n "$NS" link set lo up
    echo "export KELMOR_POS_NETNS=$NS KELMOR_POS_NETNS_ADDRESS=$POS_ADDRESS KELMOR_TV_NETNS_ADDRESS=$TV_ADDRESS"
    ;;
down)
    down
    ;;
*)
    echo "usage: $0 up|down" >&2
    exit 2
    ;;
esac
