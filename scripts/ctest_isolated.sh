#!/usr/bin/env bash
# Runs CTest on a build folder inside a network namespace of its own that has nothing but loopback, so
# no test can send a packet beyond this machine. The tests that need a LAN make their own namespaces
# inside it (tests/discovery/pos_netns.sh). Needs root for the namespaces; without it CTest runs as it
# is, says so, and those LAN tests skip.
#
#   scripts/ctest_isolated.sh build [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${KELMOR_NETWORK_ISOLATED:-0}" != 1 ]; then
    if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
        exec unshare --net -- env KELMOR_NETWORK_ISOLATED=1 "$0" "$@"
    fi
    echo "warning: tests run without a network namespace of their own (needs root)" >&2
    exec ctest --test-dir "$@" --output-on-failure
fi

# Inside the new namespace: loopback up, with multicast, so the mDNS tests have a link to use.
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

# The POS simulator's own namespace for the real multicast discovery exchange, joined to this one.
export KELMOR_POS_NETNS_NAME=kelmor_pos_$$
netns_up=0
if netns_vars=$(tests/discovery/pos_netns.sh up 2>/dev/null); then
    eval "$netns_vars"
    netns_up=1
fi
cleanup() {
    [ "$netns_up" = 1 ] && tests/discovery/pos_netns.sh down || true
}
trap cleanup EXIT

ctest --test-dir "$@" --output-on-failure
