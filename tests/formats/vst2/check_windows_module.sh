#!/usr/bin/env bash
# A Windows DLL exports exactly VSTPluginMain and main and imports only DLLs
# that every Windows system has.
set -euo pipefail
objdump=$1
dll=$2
table=$("$objdump" -p "$dll")

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' <<<"$table" |
          sort | tr '\n' ' ')
if [ "$exports" != "VSTPluginMain main " ]; then
  echo "unexpected exports: '$exports'"; exit 1
fi

imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$table" | sort -u | tr '\n' ' ')
for lib in $imports; do
  case "$lib" in
    kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|advapi32.dll) ;;
    *) echo "unexpected import: $lib"; exit 1 ;;
  esac
done
echo "exports: $exports"
echo "imports: $imports"
