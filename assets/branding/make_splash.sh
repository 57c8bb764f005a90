#!/usr/bin/env bash
# Rebuilds splash_logo.jpg, the picture the TV shows while the board is empty.
#
# 1920x1080: a deep navy radial gradient, a soft glow in the brand colour, the
# wordmark "KELMOR TV" in Montserrat Black (from ../fonts) with an accent line and a
# small tagline under it. The band around 72 % of the height stays empty: the TV
# draws the vendor's contact line there.
#
# Needs: ImageMagick 6 (convert). Idempotent: the picture is overwritten.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fonts="$here/../fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

W=1920
H=1080
accent='#5271F9' # the application's seed colour
black="$fonts/Montserrat/Montserrat-Black.ttf"
semibold="$fonts/Montserrat/Montserrat-SemiBold.ttf"

# background: lighter navy behind the wordmark, darker towards the edges; a
# little grain keeps the dark gradient from banding on large panels
convert -size "${W}x${H}" \
  -define gradient:center=960,430 -define gradient:radii=1250,820 \
  radial-gradient:'#18204a-#05060c' \
  -seed 7 -attenuate 0.2 +noise Gaussian "$work/bg.png"

# glow: a wide, blurred ellipse of the brand colour behind the wordmark
convert -size "${W}x${H}" xc:none -fill "$accent" \
  -draw "ellipse 960,440 560,150 0,360" -blur 0x140 \
  -channel A -evaluate multiply 0.30 +channel "$work/glow.png"

# wordmark: KELMOR in white, TV in a lighter tint of the brand colour
convert -background none -font "$black" -pointsize 184 -kerning 20 \
  -fill white label:KELMOR "$work/kelmor.png"
convert -background none -font "$black" -pointsize 184 -kerning 20 \
  -fill '#8FA3FF' label:TV "$work/tv.png"
convert "$work/kelmor.png" -size 60x1 xc:none "$work/tv.png" \
  -background none -gravity center +append -trim +repage "$work/word.png"
# a soft shadow under the wordmark lifts it off the glow
convert "$work/word.png" -background black -shadow 60x18+0+10 "$work/shadow.png"

# accent line: brand colour fading out at both ends
convert -size 4x420 gradient:white-black -rotate 90 \
  \( +clone -flop \) -compose multiply -composite -level 0,25% \
  "$work/linemask.png"
convert -size 420x4 xc:"$accent" "$work/linemask.png" \
  -alpha off -compose copy_opacity -composite "$work/line.png"

# tagline
convert -background none -font "$semibold" -pointsize 34 -kerning 14 \
  -fill '#9AA6D6' label:'BUYURTMALAR HOLATI' -trim +repage "$work/tag.png"

convert "$work/bg.png" "$work/glow.png" -compose over -composite \
  "$work/shadow.png" -gravity center -geometry +0-102 -compose over -composite \
  "$work/word.png" -gravity center -geometry +0-110 -compose over -composite \
  "$work/line.png" -gravity center -geometry +0+24 -compose over -composite \
  "$work/tag.png" -gravity center -geometry +0+84 -compose over -composite \
  -strip -interlace JPEG -sampling-factor 4:2:0 -quality 90 \
  "$here/splash_logo.jpg"

identify "$here/splash_logo.jpg"
