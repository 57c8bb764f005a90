#!/usr/bin/env bash
# Rebuilds the program icon from the same branding as the splash picture:
#   kelmor-tv.png            512x512, for the desktop entry (installed into the hicolor theme)
#   ../../host/win/app_icon.ico  16..256 px, the Windows executable's icon
#
# A rounded square with the splash's navy gradient and brand glow, "TV" in Montserrat Black
# in white over a short accent line. Needs: ImageMagick 6 (convert). Idempotent.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fonts="$here/../fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

S=512
accent='#5271F9'
black="$fonts/Montserrat/Montserrat-Black.ttf"

convert -size "${S}x${S}" \
  -define gradient:center=256,220 -define gradient:radii=420,420 \
  radial-gradient:'#1f2a63-#070914' "$work/bg.png"
convert -size "${S}x${S}" xc:none -fill "$accent" \
  -draw "ellipse 256,230 190,120 0,360" -blur 0x60 \
  -channel A -evaluate multiply 0.45 +channel "$work/glow.png"
convert -background none -font "$black" -pointsize 250 -kerning 6 \
  -fill white label:TV -trim +repage "$work/word.png"
convert -size 230x18 xc:"$accent" "$work/line.png"
convert -size "${S}x${S}" xc:none -fill white -draw "roundrectangle 0,0 $((S-1)),$((S-1)) 96,96" "$work/mask.png"

convert "$work/bg.png" "$work/glow.png" -compose over -composite \
  "$work/word.png" -gravity center -geometry +0-30 -compose over -composite \
  "$work/line.png" -gravity center -geometry +0+130 -compose over -composite \
  "$work/mask.png" -alpha off -compose copy_opacity -composite \
  -depth 8 -strip "$here/kelmor-tv.png"

convert "$here/kelmor-tv.png" -define icon:auto-resize=256,128,64,48,32,24,16 \
  "$here/../../host/win/app_icon.ico"

identify "$here/kelmor-tv.png" "$here/../../host/win/app_icon.ico" | head -3
