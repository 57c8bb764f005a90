#!/usr/bin/env bash
# Sets up, builds and runs the whole suite: once in a normal build with warnings as errors, then once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

source scripts/test_env.sh
kelmor_start_sound
trap kelmor_stop_sound EXIT

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build (warnings are errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMOR_WERROR=ON >/dev/null
cmake --build build
echo "== Windows cross-compile (mingw-w64)"
scripts/cross_windows.sh
echo "== tests (in a network namespace with only loopback)"
scripts/ctest_isolated.sh build -j "$jobs"

if [ "${KELMOR_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMOR_WERROR=ON -DKELMOR_SANITIZE=ON >/dev/null
    cmake --build build-asan
    echo "== tests under sanitizers"
    # Leaks count as failures, except those inside the system libraries named in scripts/lsan.supp (font,
    # media and sound libraries that keep memory to the end). Those libraries have no frame pointers, so
    # allocation stacks are taken by the full unwinder, a few frames deep: enough to name the library
    # function, cheap enough to keep the suite's timing. No stack dump through a debugger on a failure:
    # the sanitizers print their own.
    export KELMOR_SANITIZED=1 QTEST_DISABLE_STACK_DUMP=1 \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:malloc_context_size=8 \
        LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    if ! scripts/ctest_isolated.sh build-asan -j "$jobs"; then
        # One area may run twice: the sound tests play through the real sound stack (GStreamer, Qt
        # Multimedia, PulseAudio), which on rare occasions hangs inside those libraries under the
        # sanitizers' slowness. Any other failure, or a second failure there, fails the run.
        retry_allowed='^(audio)$'
        failed=$(cut -d: -f2 build-asan/Testing/Temporary/LastTestsFailed.log)
        for name in $failed; do
            if ! [[ $name =~ $retry_allowed ]]; then
                echo "== failed under sanitizers: $(echo $failed)" >&2
                exit 1
            fi
        done
        echo "== retrying once under sanitizers: $(echo $failed)"
        scripts/ctest_isolated.sh build-asan -j "$jobs" --rerun-failed
    fi
fi
