#!/usr/bin/env bash
# The graphics generator reproduces the committed bitmaps byte for byte.
set -euo pipefail
generator=$1
committed=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$generator" "$out"
status=0
for file in "$committed"/*.bmp; do
  if ! cmp -s "$file" "$out/$(basename "$file")"; then
    echo "differs: $(basename "$file")"
    status=1
  fi
done
[ "$(ls "$out" | wc -l)" -eq "$(ls "$committed"/*.bmp | wc -l)" ] || { echo "file count differs"; status=1; }
exit $status
