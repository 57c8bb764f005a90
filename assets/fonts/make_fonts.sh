#!/usr/bin/env bash
# Rebuilds the font files of the 17 families that ship with the application.
#
# Source: the @expo-google-fonts/<family> npm packages (pinned below). They carry the
# static TTF instances served by Google Fonts: one complete file per weight with all
# of the family's scripts (Latin, Latin Extended and, where the family has it,
# Cyrillic), and the family's SIL Open Font License as LICENSE_FONT. The files are
# copied unchanged (several carry Reserved Font Names, so they must not be renamed
# or modified); only the weights 400, 600, 700 and 900 that a family has are kept.
#
# Needs: npm, tar, fc-scan (fontconfig). Idempotent: each family folder is rebuilt.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# catalogue family | folder | npm package | version
families=(
  "Inter|Inter|inter|0.4.2"
  "Roboto|Roboto|roboto|0.4.3"
  "Montserrat|Montserrat|montserrat|0.4.2"
  "Oswald|Oswald|oswald|0.4.2"
  "PT Sans|PTSans|pt-sans|0.4.1"
  "Rubik|Rubik|rubik|0.4.2"
  "Exo 2|Exo2|exo-2|0.4.2"
  "Play|Play|play|0.4.1"
  "Comfortaa|Comfortaa|comfortaa|0.4.2"
  "Nunito|Nunito|nunito|0.4.2"
  "Russo One|RussoOne|russo-one|0.4.1"
  "Yeseva One|YesevaOne|yeseva-one|0.4.1"
  "Anton|Anton|anton|0.4.2"
  "Bebas Neue|BebasNeue|bebas-neue|0.4.1"
  "Archivo Black|ArchivoBlack|archivo-black|0.4.1"
  "Alfa Slab One|AlfaSlabOne|alfa-slab-one|0.4.1"
  "Titan One|TitanOne|titan-one|0.4.1"
)
# package weight folder | file style name
weights=("400Regular|Regular" "600SemiBold|SemiBold" "700Bold|Bold" "900Black|Black")

for entry in "${families[@]}"; do
  IFS='|' read -r family dir pkg version <<<"$entry"
  (cd "$work" && npm pack --silent "@expo-google-fonts/$pkg@$version" >/dev/null)
  mkdir -p "$work/$pkg"
  tar -xzf "$work/expo-google-fonts-$pkg-$version.tgz" -C "$work/$pkg"
  src="$work/$pkg/package"

  rm -rf "${here:?}/$dir"
  mkdir -p "$here/$dir"
  cp "$src/LICENSE_FONT" "$here/$dir/OFL.txt"
  count=0
  for w in "${weights[@]}"; do
    IFS='|' read -r wdir style <<<"$w"
    [[ -d "$src/$wdir" ]] || continue
    ttf=$(find "$src/$wdir" -maxdepth 1 -name "*.ttf" | head -n 1)
    [[ -n "$ttf" ]] || continue
    out="$here/$dir/$dir-$style.ttf"
    cp "$ttf" "$out"
    # fontconfig (and so Qt) names a face by its first family: it must be the catalogue name.
    got=$(fc-scan --format '%{family[0]}\n' "$out" | head -n 1)
    if [[ "$got" != "$family" ]]; then
      echo "make_fonts: $out has family '$got', expected '$family'" >&2
      exit 1
    fi
    count=$((count + 1))
  done
  echo "$family: $count weight(s) in fonts/$dir"
done
du -sh "$here"
