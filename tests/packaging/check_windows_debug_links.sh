#!/usr/bin/env bash
# check_windows_debug_links.sh PACKAGES VERSION: every binary in the Windows
# zip archive is stripped of its debug information and links, by name and
# CRC, to the file in the debug archive that holds it.
set -euo pipefail
packages=$(cd "$1" && pwd)
version=$2
base=Gmk-5804-DVQ-$version-windows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/debug"
(cd "$work/files" && unzip -q "$packages/$base.zip")
(cd "$work/debug" && unzip -q "$packages/$base-debug.zip")

checked=0
while IFS= read -r -d '' binary; do
  case "$binary" in
    */"Program Files (x86)/"* | */"Common Files (x86)/"*) arch=i686 ;;
    *) arch=x86_64 ;;
  esac
  if "$arch-w64-mingw32-objdump" -h "$binary" | grep -q '\.debug_'; then
    echo "FAIL: $binary keeps debug sections" >&2
    exit 1
  fi
  "$arch-w64-mingw32-objcopy" --dump-section .gnu_debuglink="$work/link" "$binary" "$work/scratch"
  # The link: the file's name, NUL-padded to four bytes, then its CRC-32.
  python3 - "$work/link" "$work/debug/$arch" "$binary" <<'PY'
import pathlib, struct, sys, zlib
link = pathlib.Path(sys.argv[1]).read_bytes()
name = link[:link.index(b"\0")].decode()
(crc,) = struct.unpack("<I", link[-4:])
target = pathlib.Path(sys.argv[2]) / name
if not target.is_file():
    sys.exit(f"FAIL: {sys.argv[3]} links to {name}, which the debug archive lacks")
if zlib.crc32(target.read_bytes()) != crc:
    sys.exit(f"FAIL: {sys.argv[3]} links to {name} with another CRC")
PY
  checked=$((checked + 1))
done < <(find "$work/files" -type f \( -name '*.dll' -o -name '*.clap' -o -name '*.vst3' \) -print0)
[ "$checked" -eq 6 ] || { echo "FAIL: $checked binaries in the archive, not 6" >&2; exit 1; }
# The debug files hold the debug information.
for kept in "$work"/debug/*/*.debug; do
  arch=$(basename "$(dirname "$kept")")
  "$arch-w64-mingw32-objdump" -h "$kept" | grep -q '\.debug_info' || { echo "FAIL: $kept has no .debug_info" >&2; exit 1; }
done
echo "6 binaries stripped, each linked to its debug file"
