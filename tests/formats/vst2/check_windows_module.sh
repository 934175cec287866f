#!/usr/bin/env bash
# A Windows DLL exports exactly its entry points (VSTPluginMain and main
# unless others are named) and imports only DLLs that every Windows system has.
# Usage: check_windows_module.sh OBJDUMP DLL [EXPORT...]
set -euo pipefail
objdump=$1
dll=$2
shift 2
expected=("$@")
[ ${#expected[@]} -gt 0 ] || expected=(VSTPluginMain main)
expected="$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ' ')"
table=$("$objdump" -p "$dll")

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' <<<"$table" |
          sort | tr '\n' ' ')
if [ "$exports" != "$expected" ]; then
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
