#!/usr/bin/env bash
# Rebuilds the built-in Uzbek voice clips used to announce order numbers: one clip
# per number word (1-9, tens 10-90, 100, 1000) and the closing word "tayyor".
#
# Spoken by espeak-ng's Uzbek voice, trimmed of leading and trailing silence with
# sox so that consecutive clips run together like one sentence, with a few
# milliseconds of fade against clicks, then encoded as mono 44.1 kHz MP3 by lame.
#
# Needs: espeak-ng, sox, lame. Idempotent: every clip is overwritten.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

speed=150  # words per minute; the default 175 is hurried for a dining room
pitch=45

# clip stem | Uzbek word
clips=(
  "1|bir" "2|ikki" "3|uch" "4|to'rt" "5|besh" "6|olti" "7|yetti" "8|sakkiz" "9|to'qqiz"
  "10|o'n" "20|yigirma" "30|o'ttiz" "40|qirq" "50|ellik" "60|oltmish" "70|yetmish"
  "80|sakson" "90|to'qson"
  "100|yuz" "1000|ming" "ready|tayyor"
)

for entry in "${clips[@]}"; do
  IFS='|' read -r stem word <<<"$entry"
  espeak-ng -v uz -s "$speed" -p "$pitch" -w "$work/$stem.raw.wav" "$word"
  # silence: drop everything quieter than 0.5 % at the start, then (reversed) at the end
  sox -R "$work/$stem.raw.wav" -r 44100 -c 1 "$work/$stem.trim.wav" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
  sox -R "$work/$stem.trim.wav" "$work/$stem.wav" fade t 0.005 -0 0.02 norm -2
  lame --quiet -m m -b 80 "$work/$stem.wav" "$here/$stem.mp3"
  printf '%-6s %-9s %ss\n' "$stem" "$word" "$(soxi -D "$work/$stem.wav")"
done
