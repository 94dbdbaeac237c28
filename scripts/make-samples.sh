#!/usr/bin/env bash
# Renders the sample frames in samples/: each symbol is drawn by the zint
# command-line tool (quiet zones included), then laid, slightly turned and
# softened, on a 640 x 480 grey frame like the scan box's camera delivers
# (ImageMagick). Beside each NAME.png, NAME.txt holds the text the symbol
# carries (UTF-8). The output is committed; run this again only to change the
# samples.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v zint >/dev/null || { echo "make-samples: zint is needed (scripts/install-deps.sh)" >&2; exit 2; }
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert || true)
[ -n "$convert" ] || { echo "make-samples: ImageMagick's convert is needed (scripts/install-deps.sh)" >&2; exit 2; }

out=samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# name | zint symbology | scale | turn (degrees) | data | expected text
samples=(
  "qr-code|QRCODE|4|6|https://vellum.example/scan?box=0bc9-cb02&id=42|https://vellum.example/scan?box=0bc9-cb02&id=42"
  "code-128|CODE128|1|4|VELLUM-2026-0042|VELLUM-2026-0042"
  "ean-13|EANX|2|4|400638133393|4006381333931"
  "han-xin|HANXIN|4|6|汉信码 VellumApp 扫描盒|汉信码 VellumApp 扫描盒"
)

for entry in "${samples[@]}"; do
  IFS='|' read -r name symbology scale turn data expected <<<"$entry"
  # zint converts Han Xin data to GB 18030, which is what the symbol holds.
  zint --barcode="$symbology" --scale="$scale" --quietzones --data="$data" \
       --output="$work/$name.png" 2>"$work/zint.log" || { cat "$work/zint.log" >&2; exit 1; }
  grep -v 'Converted to GB 18030' "$work/zint.log" >&2 || true
  "$convert" -size 640x480 xc:'gray(78%)' \
    \( "$work/$name.png" -colorspace Gray -background 'gray(78%)' -rotate "$turn" \) \
    -gravity center -composite -blur 0x0.7 -colorspace Gray -depth 8 \
    -define png:color-type=0 -strip "$out/$name.png"
  printf '%s' "$expected" >"$out/$name.txt"
done
ls -l "$out"
