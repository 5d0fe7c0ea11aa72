#!/usr/bin/env bash
# Draws the 256 px image of quellmoor.ico (Explorer's large views, and Medium at 150 %): the
# 64 px icon's moon, stars and camp fire as shapes, drawn at 512 px and scaled down, so that the
# edges stay smooth. Then puts it into the .ico beside the smaller images, as a PNG, as Windows
# keeps 256 px images. Usage: draw_icon_256.sh (needs ImageMagick's convert and python3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
png=$(mktemp --suffix=.png)
trap 'rm -f "$png"' EXIT
convert -size 512x512 xc:none \
    -fill '#14142A' -draw "roundrectangle 0,0 511,511 60,60" \
    -fill '#FFFF00' -draw "circle 205,210 205,50" \
    -fill '#14142A' -draw "circle 300,165 300,15" \
    -fill '#FFFF00' -draw "circle 388,84 388,90" -draw "circle 436,148 436,154" \
    -draw "circle 364,244 364,250" \
    -stroke '#8B4513' -strokewidth 46 -draw "line 110,405 410,455" -draw "line 110,455 410,405" \
    -stroke none \
    -fill '#FF6A00' -draw "polygon 260,190 172,408 348,408" \
    -fill '#FFD000' -draw "polygon 265,272 214,408 318,408" \
    -resize 256x256 -strip -depth 8 "PNG32:$png"
python3 - "$here/quellmoor.ico" "$png" <<'PY'
import struct, sys
ico, png = sys.argv[1], open(sys.argv[2], 'rb').read()
data = open(ico, 'rb').read()
count = struct.unpack('<HHH', data[:6])[2]
entries = []
for i in range(count):
    w, h, colours, res, planes, bits, size, offset = struct.unpack('<BBBBHHII', data[6 + 16 * i:22 + 16 * i])
    if w == 0:  # an earlier 256 px image: replaced
        continue
    entries.append(((w, h, colours, res, planes, bits), data[offset:offset + size]))
entries.insert(0, ((0, 0, 0, 0, 1, 32), png))
out = struct.pack('<HHH', 0, 1, len(entries))
offset = 6 + 16 * len(entries)
body = b''
for head, image in entries:
    out += struct.pack('<BBBBHHII', *head, len(image), offset)
    offset += len(image)
    body += image
open(ico, 'wb').write(out + body)
PY
