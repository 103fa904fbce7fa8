#!/usr/bin/env bash
# Draws the two round application icons into ui/icons/ with ImageMagick:
# a blue badge with a white rim and a stylised pedal (two knobs, a green LED, a footswitch).
# The large icon is drawn at 512x512, the small one is the large scaled to 128x128.
# The desktop's icon theme (the package) also gets it at 48x48 and 256x256, in packaging/icons/.
# Both are written as plain 8-bit RGBA PNGs, not interlaced and without time stamps,
# so running the script again gives the same bytes. The build embeds the files as they are.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/ui/icons"
THEME_OUT="$ROOT/packaging/icons"
mkdir -p "$OUT" "$THEME_OUT"

# 8 bits per channel, colour type 6 (RGBA), no Adam7, no text or time chunks.
PNG_OPTIONS=(-depth 8 -define png:color-type=6 -define png:bit-depth=8
             -define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt -interlace none -strip)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The badge: a radial gradient cut to a disc, with a soft rim and an inner white ring.
convert -size 512x512 radial-gradient:'#4aa3e8'-'#0f2f55' "$work/gradient.png"
convert -size 512x512 xc:black -fill white -draw 'circle 256,256 256,10' "$work/mask.png"
convert "$work/gradient.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite \
    -fill none -stroke '#0a2140' -strokewidth 8 -draw 'circle 256,256 256,14' \
    -stroke '#ffffff' -strokewidth 10 -draw 'circle 256,256 256,38' \
    "$work/badge.png"

# The pedal: a light body with a drop shadow, jacks on its sides, two knobs with pointers,
# a status LED and a footswitch.
convert "$work/badge.png" \
    -stroke none -fill '#00000055' -draw 'roundrectangle 174,128 354,404 26,26' \
    -fill '#c9ced3' -draw 'rectangle 146,178 170,206' -draw 'rectangle 342,178 366,206' \
    -fill '#f4f6f8' -stroke '#1c2730' -strokewidth 6 -draw 'roundrectangle 166,116 346,392 26,26' \
    -stroke none -fill '#dfe4e8' -draw 'rectangle 172,268 340,274' \
    -fill '#232a31' -draw 'circle 210,172 210,146' -draw 'circle 302,172 302,146' \
    -stroke '#f4f6f8' -strokewidth 5 -draw 'line 210,172 198,152' -draw 'line 302,172 316,154' \
    -stroke '#1d7a33' -strokewidth 3 -fill '#46d160' -draw 'circle 256,226 256,214' \
    -stroke '#4b545c' -strokewidth 5 -fill '#a9b1b8' -draw 'circle 256,330 256,292' \
    -stroke none -fill '#d7dce0' -draw 'circle 256,330 256,308' \
    "$work/large.png"

convert "$work/large.png" "${PNG_OPTIONS[@]}" PNG32:"$OUT/qv_icon_round_large.png"
convert "$work/large.png" -filter Lanczos -resize 128x128 "${PNG_OPTIONS[@]}" PNG32:"$OUT/qv_icon_round_small.png"
for size in 48 256; do
    convert "$work/large.png" -filter Lanczos -resize ${size}x${size} "${PNG_OPTIONS[@]}" \
        PNG32:"$THEME_OUT/brellomat-$size.png"
done

identify "$OUT/qv_icon_round_small.png" "$OUT/qv_icon_round_large.png" "$THEME_OUT"/brellomat-*.png
