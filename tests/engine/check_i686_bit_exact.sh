#!/usr/bin/env bash
# check_i686_bit_exact.sh BITCHECK MODULE BITCHECK_I686 MODULE_I686 DIR: the
# 32-bit x86 build of the plug-in gives the native module's output bits under
# every setting of the bit check. A kernel without 32-bit support runs the
# i686 programs under qemu-i386 (user-mode emulation of the same SSE2
# arithmetic, rounded to IEEE 754 as the processor would).
set -euo pipefail
bitcheck=$1 module=$2 bitcheck32=$3 module32=$4 dir=$5
"$bitcheck" "$module" "$dir/bitcheck-native.raw"
if "$bitcheck32" --version >/dev/null 2>&1; then
  run=()
elif command -v qemu-i386 >/dev/null; then
  run=(qemu-i386)
  echo "this kernel cannot run 32-bit programs: running them under qemu-i386"
else
  echo "skipped: this kernel cannot run 32-bit programs and qemu-i386 is not installed"
  exit 77
fi
"${run[@]}" "$bitcheck32" "$module32" "$dir/bitcheck-i686.raw"
if cmp "$dir/bitcheck-native.raw" "$dir/bitcheck-i686.raw"; then
  echo "identical: $(stat -c %s "$dir/bitcheck-i686.raw") bytes"
else
  exit 1
fi
