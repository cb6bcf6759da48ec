#!/usr/bin/env bash
# Renders the icon, quorvane.svg, into the PNGs that menus ask for and the .ico that Quorvane.exe
# carries, into <folder> (the sources keep what it renders there, beside the SVG, so that a build
# needs no renderer; the icons test renders them again and compares).
#
#   quorvane-<size>.png  for 16, 32, 48, 64, 128 and 256 pixels, as rsvg-convert renders them
#   quorvane.ico         the 16, 32, 48 and 256 pixel PNGs as they are, which Windows takes
#                        since Vista
#
# Usage: render.sh [<folder>]   (the folder of this script by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
sizes=(16 32 48 64 128 256)
ico_sizes=(16 32 48 256)

for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$out/quorvane-$size.png" \
    "$here/quorvane.svg"
done

# Little-endian numbers of 1, 2 and 4 bytes, as printf escapes.
le8() { printf '\\x%02x' $(($1 & 255)); }
le16() { printf '%s%s' "$(le8 "$1")" "$(le8 $(($1 >> 8)))"; }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $(($1 >> 16 & 65535)))"; }

# The header (reserved, type 1 for an icon, the count), one 16-byte entry per image (width and
# height, 0 meaning 256; no palette; one plane of 32 bits; the size and offset of its PNG), then
# the PNGs.
{
  printf "$(le16 0)$(le16 1)$(le16 ${#ico_sizes[@]})"
  offset=$((6 + 16 * ${#ico_sizes[@]}))
  for size in "${ico_sizes[@]}"; do
    bytes=$(stat -c %s "$out/quorvane-$size.png")
    printf "$(le8 "$size")$(le8 "$size")$(le8 0)$(le8 0)$(le16 1)$(le16 32)$(le32 "$bytes")$(le32 "$offset")"
    offset=$((offset + bytes))
  done
  for size in "${ico_sizes[@]}"; do
    cat "$out/quorvane-$size.png"
  done
} >"$out/quorvane.ico"
