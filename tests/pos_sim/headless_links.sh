#!/usr/bin/env bash
# Checks that each binary given loads no widget, GUI, multimedia or sound-server library, directly or
# through the libraries it loads: the simulator and the platform core it stands on are headless.
#   headless_links.sh BINARY...
set -euo pipefail
status=0
for binary in "$@"; do
    libraries=$(ldd "$binary")
    grep -q 'libplatform\.so' <<<"$libraries" || [[ "$binary" == *libplatform.so ]] \
        || { echo "$binary: does not load the platform library" >&2; status=1; }
    if forbidden=$(grep -E 'lib(Qt6(Widgets|Gui|Multimedia|OpenGL)|pulse|gst)[^ ]*\.so' <<<"$libraries"); then
        echo "$binary loads what a headless program must not:" >&2
        echo "$forbidden" >&2
        status=1
    fi
    grep -q 'not found' <<<"$libraries" && { echo "$binary: unresolved libraries" >&2; status=1; }
done
[ "$status" = 0 ] && echo "headless: $*"
exit "$status"
