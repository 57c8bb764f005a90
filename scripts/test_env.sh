# Sourced by the scripts that need sound: a private PulseAudio daemon with a null sink as the default
# output, so tests play to and record from a real device without touching the user's sound.
kelmor_start_sound() {
    export XDG_RUNTIME_DIR=${KELMOR_RUNTIME_DIR:-$(mktemp -d /tmp/kelmor-runtime.XXXXXX)}
    chmod 700 "$XDG_RUNTIME_DIR"
    export KELMOR_TEST_SINK=kelmor_test
    if ! pactl info >/dev/null 2>&1; then
        pulseaudio -D --exit-idle-time=-1 --disallow-exit >/dev/null 2>&1 || true
        for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    if ! pactl list short sinks 2>/dev/null | grep -q "$KELMOR_TEST_SINK"; then
        pactl load-module module-null-sink sink_name=$KELMOR_TEST_SINK rate=48000 channels=2 >/dev/null
    fi
    pactl set-default-sink $KELMOR_TEST_SINK
    # A sink suspended between two streams wakes up late and delays the next sound.
    pactl unload-module module-suspend-on-idle >/dev/null 2>&1 || true
    # A low-latency reader keeps the idle null sink running in real time.
    parec -d $KELMOR_TEST_SINK.monitor --latency-msec=20 >/dev/null 2>&1 &
    KELMOR_PAREC_PID=$!
}

kelmor_stop_sound() {
    [ -n "${KELMOR_PAREC_PID:-}" ] && kill "$KELMOR_PAREC_PID" 2>/dev/null || true
    pulseaudio --kill >/dev/null 2>&1 || true
}
