#!/usr/bin/env bash
# The Linux module exports exactly its entry points (VSTPluginMain and main
# unless others are named) and needs nothing from the system but the C
# library and the X connection library.
# Usage: check_linux_module.sh MODULE [EXPORT...]
set -euo pipefail
module=$1
shift
expected=("$@")
[ ${#expected[@]} -gt 0 ] || expected=(VSTPluginMain main)
expected=$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ' ')
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "$expected" ]; then
  echo "unexpected exports: $exports"; exit 1
fi
needed=$(objdump -p "$module" | awk '/NEEDED/ {print $2}' | tr '\n' ' ')
echo "needed: $needed"
for lib in $needed; do
  case "$lib" in
    libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|ld-linux*|libxcb.so.1) ;;
    *) echo "unexpected dependency: $lib"; exit 1 ;;
  esac
done
echo "exports: $exports"
