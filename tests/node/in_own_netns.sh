#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so a test that starts the real
# TV on its fixed ports meets no other test's TV. Without the rights for a namespace the command runs as
# it is.
#
#   tests/node/in_own_netns.sh command [arguments...]
set -euo pipefail
if [ "${KELMOR_OWN_NETNS:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net -- env KELMOR_OWN_NETNS=1 "$0" "$@"
fi
if [ "${KELMOR_OWN_NETNS:-0}" = 1 ]; then
    ip link set lo up
fi
exec "$@"
