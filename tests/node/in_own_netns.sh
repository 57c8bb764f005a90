#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so a test that starts the real
# TV on its fixed ports meets no other test's TV, and the TV's search for a POS server reaches nothing
# beyond this machine. Without the rights for a namespace the command does not run: it ends with 77,
# which CTest counts as skipped.
#
#   tests/node/in_own_netns.sh command [arguments...]
set -euo pipefail
if [ "${KELMOR_OWN_NETNS:-0}" != 1 ]; then
    if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
        exec unshare --net -- env KELMOR_OWN_NETNS=1 "$0" "$@"
    fi
    echo "skipped: $* needs a network namespace of its own (run as root)" >&2
    exit 77
fi
ip link set lo up
exec "$@"
