#!/usr/bin/env bash
# The icons kept in the sources are what packaging/icons/render.sh makes of the SVG today: the
# PNGs as rsvg-convert renders them, and the .ico assembled from them. After a change to the SVG,
# render.sh puts them right.
#
# Usage: icons_test.sh <icons folder in the sources> <work folder>
set -euo pipefail
icons=$1 work=$2
if ! command -v rsvg-convert >/dev/null; then
  echo "Skipped the icons test: it needs rsvg-convert: apt-get install librsvg2-bin"
  exit 0
fi
rm -rf "$work"
mkdir -p "$work"
"$icons/render.sh" "$work"
failed=0
for rendered in "$work"/*; do
  name=${rendered##*/}
  if ! cmp -s "$rendered" "$icons/$name"; then
    echo "FAIL: $icons/$name is not what render.sh makes of quorvane.svg; run $icons/render.sh"
    failed=1
  fi
done
[ "$(find "$work" -type f | wc -l)" -eq 7 ] || { echo "FAIL: render.sh made no 7 files"; exit 1; }
[ "$failed" -eq 0 ] && echo "The icons in $icons are those that quorvane.svg renders."
