#!/usr/bin/env bash
# The graphics generator reproduces the committed bitmaps byte for byte: the
# 100 % set in the folder itself and every other size in its subfolder, with
# no file more or fewer in any of them.
set -euo pipefail
generator=$1
committed=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$generator" "$out"
status=0
count() { find "$1" -maxdepth 1 -type f | wc -l; }
folders=$({ (cd "$committed" && find . -type d) && (cd "$out" && find . -type d); } | sort -u)
for folder in $folders; do
  if [ ! -d "$committed/$folder" ] || [ ! -d "$out/$folder" ]; then
    echo "folder only on one side: $folder"
    status=1
    continue
  fi
  [ "$(count "$committed/$folder")" -eq "$(count "$out/$folder")" ] || { echo "file count differs in $folder"; status=1; }
done
files=$({ (cd "$committed" && find . -type f) && (cd "$out" && find . -type f); } | sort -u)
for file in $files; do
  if ! cmp -s "$committed/$file" "$out/$file"; then
    echo "differs: ${file#./}"
    status=1
  fi
done
exit $status
