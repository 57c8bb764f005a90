#!/usr/bin/env bash
# Rebuilds the 19 built-in chimes played when an order turns ready.
#
# Every sound is synthesized here from scratch with sox: bells are sums of sine
# partials, each decaying exponentially at its own rate; the song-named chimes are
# short original motifs in the mood of their names (no existing melody is used).
# "toasty" adds a squeaky espeak-ng "Toasty!". Each chime is mixed, given a little
# room reverb, cut to its length with a fade-out, normalised to -3 dBFS and encoded
# as 44.1 kHz stereo MP3 by lame.
#
# Needs: sox, lame, espeak-ng, awk. Idempotent: every chime is overwritten.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

RATE=44100
parts=0

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
# MIDI note number to Hz
hz() { calc "440 * 2 ^ (($1 - 69) / 12)"; }

# add START SOX-EFFECTS...: one voice starting START seconds into the chime
add() {
  local start=$1
  shift
  parts=$((parts + 1))
  sox -R -V1 -n -r "$RATE" -c 1 -e floating-point -b 32 "$work/part$(printf %03d "$parts").wav" "$@" pad "$start"
}

# Bell timbres: partials as ratio:gain dB:decay scale (share of the strike's decay)
HANDBELL="1:0:1 2.01:-9:0.55 3.0:-15:0.4 4.16:-19:0.3 5.43:-24:0.22"
CHURCH="0.5:-7:1.3 1:0:1 1.19:-6:0.8 1.5:-11:0.6 2:-4:0.7 2.51:-14:0.45 2.66:-13:0.4 3.01:-17:0.3 4.1:-20:0.25"
BAR="1:0:1 2.76:-11:0.35 5.40:-19:0.2 8.93:-26:0.12"
SOFT="1:0:1 2:-22:0.5 3:-32:0.3"
COPPER="1:0:1 1.004:-2:1 2.32:-8:0.5 2.327:-10:0.5 4.25:-15:0.3 6.63:-21:0.18"
BIKE="1:0:1 1.48:-2:0.9 2.26:-7:0.55 2.91:-12:0.35 3.7:-17:0.25"
EPIANO="1:0:1 2:-7:0.6 3:-13:0.45 4:-19:0.3 5:-24:0.25 7:-30:0.15"
ANVIL="1:0:0.7 2.41:-2:0.55 3.87:-4:0.42 5.13:-7:0.3 6.92:-10:0.22 9.31:-14:0.15"

# strike START FREQ DECAY GAIN TIMBRE: DECAY is the 100 dB decay time of the
# fundamental (sox's logarithmic fade), so its -60 dB time is 0.6 * DECAY
strike() {
  local start=$1 freq=$2 decay=$3 gain=$4 timbre=$5 p ratio g d f len
  for p in $timbre; do
    IFS=: read -r ratio g d <<<"$p"
    f=$(calc "$freq * $ratio")
    awk "BEGIN { exit !($f < 16000) }" || continue
    len=$(calc "$decay * $d")
    add "$start" synth "$len" sine "$f" fade q 0.002 fade l 0 "$len" "$len" gain "$(calc "$gain + $g")"
  done
}

# finish ID LENGTH FADEOUT REVERBERANCE: mix all voices into chimes/ID.mp3
finish() {
  local id=$1 len=$2 fadeout=$3 reverb=$4
  local files=("$work"/part*.wav)
  if ((${#files[@]} > 1)); then
    sox -R -V1 -m "${files[@]}" "$work/mix.wav"
  else
    cp "${files[0]}" "$work/mix.wav"
  fi
  local fx=(gain -6 highpass 35 channels 2)
  if [[ "$reverb" != 0 ]]; then fx+=(reverb "$reverb" 50 60 100 8 -5); fi
  fx+=(trim 0 "$len" fade t 0 "$len" "$fadeout" norm -3)
  sox -R -V1 "$work/mix.wav" -b 16 "$work/$id.wav" "${fx[@]}"
  lame --quiet -b 128 "$work/$id.wav" "$here/$id.mp3"
  printf '%-17s %ss\n' "$id" "$(soxi -D "$work/$id.wav")"
  rm -f "$work"/part*.wav "$work/mix.wav"
  parts=0
}

# --- bells ------------------------------------------------------------------

# bell_ring: a small hand bell shaken a few times, two pitches alternating
t=0
for i in 0 1 2 3 4; do
  if ((i % 2)); then n=86; else n=90; fi
  strike "$t" "$(hz $n)" 2.2 "$(calc "-$i * 2.5")" "$HANDBELL"
  t=$(calc "$t + 0.11")
done
finish bell_ring 1.7 0.5 30

# bell_classic: one full strike of a bright bell
strike 0 "$(hz 79)" 3.6 0 "$HANDBELL"
strike 0 "$(hz 91)" 1.2 -16 "$BAR"
finish bell_classic 2.4 0.8 35

# bell_notify: three quick rising glockenspiel notes
strike 0 "$(hz 84)" 1.6 0 "$BAR"
strike 0.11 "$(hz 88)" 1.6 -1 "$BAR"
strike 0.22 "$(hz 91)" 2.0 -1 "$BAR"
finish bell_notify 1.3 0.4 25

# notify_soft: two mellow tones with a gentle attack
add 0 synth 1.6 sine "$(hz 79)" fade h 0.03 fade l 0 1.6 1.6
add 0 synth 1.0 sine "$(hz 91)" fade h 0.03 fade l 0 1.0 1.0 gain -24
add 0.2 synth 2.0 sine "$(hz 84)" fade h 0.03 fade l 0 2.0 2.0
add 0.2 synth 1.2 sine "$(hz 96)" fade h 0.03 fade l 0 1.2 1.2 gain -24
finish notify_soft 1.2 0.4 40

# copper_ding: a single ding whose close partials beat into a shimmer
strike 0 "$(hz 84)" 2.8 0 "$COPPER"
finish copper_ding 1.7 0.6 30

# store_entrance: a shop-door chime of five small tubes struck in turn
t=0
g=0
for n in 88 84 91 86 93 89; do
  strike "$t" "$(hz $n)" 2.4 "$g" "$BAR"
  t=$(calc "$t + 0.07 + 0.03 * ($n % 3)")
  g=$(calc "$g - 1.5")
done
finish store_entrance 2.2 0.7 45

# door_bell: the classic two-note "ding-dong", a major third down
strike 0 "$(hz 76)" 2.6 0 "$SOFT"
strike 0.45 "$(hz 72)" 3.0 0 "$SOFT"
finish door_bell 2.1 0.6 40

# bike_bell: the striker rattling against the dome, then the ring-out
t=0
for i in $(seq 0 8); do
  strike "$t" 2250 1.6 "$(calc "-3 - ($i % 2) * 2")" "$BIKE"
  t=$(calc "$t + 0.042")
done
finish bike_bell 1.3 0.5 20

# bicycle_bell: two clean thumb strikes
strike 0 2250 1.8 0 "$BIKE"
strike 0.2 2250 2.0 0 "$BIKE"
finish bicycle_bell 1.3 0.5 20

# winner_bell: a rising bell arpeggio ending in a ringing top note
t=0
for n in 72 76 79 84; do
  strike "$t" "$(hz $n)" 1.4 -2 "$HANDBELL"
  t=$(calc "$t + 0.075")
done
for i in $(seq 0 7); do
  strike "$t" "$(hz 88)" 1.2 "$(calc "-2 - $i")" "$HANDBELL"
  strike "$t" "$(hz 91)" 1.2 "$(calc "-8 - $i")" "$BAR"
  t=$(calc "$t + 0.06")
done
finish winner_bell 1.9 0.6 35

# bell_deep: a low tower bell with its hum note
strike 0 "$(hz 55)" 5.0 0 "$CHURCH"
finish bell_deep 2.8 0.9 50

# anvil_bell: a hammer on steel with a short rebound
add 0 synth 0.04 whitenoise highpass 2500 fade l 0 0.04 0.04 gain -16
strike 0 980 3.0 0 "$ANVIL"
add 0.13 synth 0.03 whitenoise highpass 3000 fade l 0 0.03 0.03 gain -26
strike 0.13 980 2.0 -12 "$ANVIL"
finish anvil_bell 1.5 0.5 25

# cinematic_bell: a rising air swell into a deep, reverberant hit
add 0 synth 0.75 pinknoise highpass 500 lowpass 6000 fade l 0.7 0.75 0.05 gain -3
add 0 synth 0.75 sine "$(hz 43):$(hz 55)" fade l 0.7 0.75 0.05 gain -20
strike 0.75 "$(hz 48)" 5.0 0 "$CHURCH"
strike 0.75 "$(hz 60)" 3.0 -4 "$HANDBELL"
add 0.75 synth 2.0 sine 65.4 fade q 0.005 fade l 0 2.0 2.0 gain -12
finish cinematic_bell 2.9 0.9 80

# --- jingles ----------------------------------------------------------------

# guitar NOTE START LENGTH GAIN: an overdriven, slightly dark electric guitar tone
guitar() {
  local f
  for f in "$(hz "$1")" "$(calc "$(hz "$1") * 1.004")"; do
    add "$2" synth "$3" sawtooth "$f" gain -6 overdrive 18 lowpass 2200 fade q 0.004 "$3" 0.05 gain "$4"
  done
}
# bad_to_the_bone: a swaggering stop-time blues lick that lands on a held low note
guitar 40 0 0.14 0
guitar 40 0.28 0.14 0
guitar 43 0.56 0.1 0
guitar 45 0.7 0.1 0
guitar 46 0.82 0.1 0
guitar 40 0.98 0.95 0
add 0.98 synth 0.95 sawtooth "$(hz 28)" lowpass 400 fade q 0.004 0.95 0.3 gain -6
finish bad_to_the_bone 2.0 0.5 30

# beautiful_things: a tender electric-piano arpeggio resolving on a soft chord
t=0
for n in 57 64 69 72 76 74; do
  strike "$t" "$(hz $n)" 2.4 0 "$EPIANO"
  t=$(calc "$t + 0.17")
done
for n in 53 60 65 69 72; do
  strike "$t" "$(hz $n)" 3.2 -2 "$EPIANO"
done
finish beautiful_things 2.6 0.8 45

# smooth_criminal: a tight, syncopated minor bass groove with snaps and a stab
bass() {
  add "$2" synth 0.11 square "$(hz "$1")" gain -6 lowpass 700 fade q 0.003 0.11 0.04
}
s=0.12 # one sixteenth
i=0
for n in 45 0 45 48 0 45 50 52; do
  if ((n)); then bass "$n" "$(calc "$i * $s")"; fi
  i=$((i + 1))
done
for i in 2 6; do
  add "$(calc "$i * $s")" synth 0.05 whitenoise highpass 3000 fade l 0 0.05 0.05 gain -10
done
for n in 69 72 76; do
  add "$(calc "8 * $s")" synth 0.5 sawtooth "$(hz $n)" lowpass 3000 fade q 0.005 0.5 0.35 gain -8
done
bass 45 "$(calc "8 * $s")"
finish smooth_criminal 1.6 0.4 25

# brass NOTE START LENGTH GAIN: a bright brass voice with a soft swell in
brass() {
  local f
  for f in "$(hz "$1")" "$(calc "$(hz "$1") * 0.997")"; do
    add "$2" synth "$3" sawtooth "$f" gain -6 lowpass 2800 fade h 0.03 "$3" 0.12 gain "$4"
  done
}
# queen: a short royal fanfare
brass 67 0 0.12 0
brass 67 0.14 0.12 0
brass 67 0.28 0.12 0
brass 72 0.42 1.1 0
brass 76 0.42 1.1 -3
brass 79 0.7 0.85 -3
add 0.42 synth 1.1 sine "$(hz 48)" fade h 0.02 1.1 0.3 gain -4
finish queen 1.6 0.4 50

# hehe: a cheeky little giggle of quick chirps
t=0
for i in 0 1 2 3; do
  lo=$(calc "760 + 60 * $i")
  add "$t" synth 0.09 triangle "$(calc "$lo * 1.5"):$lo" fade h 0.01 0.09 0.04 gain "$(calc "-$i * 1.5")"
  t=$(calc "$t + 0.13")
done
finish hehe 0.7 0.15 15

# toasty: a quick rising sizzle, then a squeaky "Toasty!"
add 0 synth 0.3 sine 250:1600 fade h 0.02 0.3 0.08 gain -10
add 0 synth 0.3 pinknoise highpass 3000 fade h 0.25 0.3 0.05 gain -22
espeak-ng -v en-us -p 99 -s 210 -a 180 -w "$work/voice.wav" "Toasty!"
parts=$((parts + 1))
sox -R -V1 "$work/voice.wav" -r "$RATE" -c 1 -e floating-point -b 32 "$work/part$(printf %03d "$parts").wav" \
  silence 1 0.01 0.5% pitch 300 pad 0.22
finish toasty 1.0 0.2 20
