#!/usr/bin/env bash
# Draws the client's window icon (src/resources/images/desk_icon.png, 64 px) at any size with
# ImageMagick, so every size of the desktop icon is drawn sharp rather than scaled.
# Usage: packaging/icons/draw-icon.sh SIZE OUTPUT.png
set -euo pipefail

size=$1
output=$2

# Coordinates are those of the 64 px icon; awk scales them to the requested size.
scaled() {
    awk -v s="$size" '{ for (i = 1; i <= NF; i++) { split($i, p, ","); \
        printf "%s%.3f,%.3f", (i > 1 ? " " : ""), p[1] * s / 64, p[2] * s / 64 } }' <<<"$1"
}
radius() {
    awk -v s="$size" -v r="$1" 'BEGIN { printf "%.3f,%.3f", r * s / 64, r * s / 64 }'
}

background="roundrectangle $(scaled "2,2 61.5,61.5") $(radius 10.5)"
letter="polygon $(scaled "18.75,11 44,11 44,17 29,35 44.4,35 44.4,41 18.5,41 18.5,35 33.5,17 18.75,17")"
keys=()
for key in "10,46 19,54" "20.6,46 30,54" "32,46 43,54" "45,46 54,54"; do
    keys+=(-draw "roundrectangle $(scaled "$key") $(radius 3.5)")
done

convert -size "${size}x${size}" xc:none \
    -fill '#1f2633' -draw "$background" \
    -fill '#39a7da' -draw "$letter" \
    -fill '#8fa3b8' "${keys[@]}" \
    -define png:exclude-chunks=date,time -strip "PNG32:$output"
