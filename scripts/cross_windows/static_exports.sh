#!/usr/bin/env bash
# Writes the export headers of our shared libraries (platform/platform_export.h, app/app_export.h, ...) for
# a compile outside CMake that builds some of their sources straight into its own output, as a static
# build does: each macro is empty under KELMOR_<NAME>_STATIC_DEFINE, and the header refuses to be used
# without it. The CMake build generates the real ones (generate_export_header) in build/exports.
#   scripts/cross_windows/static_exports.sh <output folder>
set -euo pipefail
out=$1
write() { # header path, macro base
    mkdir -p "$out/$(dirname "$1")"
    cat >"$out/$1" <<HEADER
#pragma once
// Written by scripts/cross_windows/static_exports.sh for a static compile of these sources.
#ifndef $2_STATIC_DEFINE
#error "$1: only for sources compiled straight in (define $2_STATIC_DEFINE)"
#endif
#define $2_EXPORT
#define $2_NO_EXPORT
HEADER
}
write platform/platform_export.h KELMOR_PLATFORM
write platform/platform_media_export.h KELMOR_PLATFORM_MEDIA
write app/app_export.h KELMOR_APP
