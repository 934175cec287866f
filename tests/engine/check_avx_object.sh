#!/usr/bin/env bash
# The gain computer's AVX object: the recursion in it is AVX code, and every
# function it defines for the linker to share (global or weak: an inline
# function or template of a header, emitted out of line) is baseline code,
# so that no other file can end up calling an AVX copy on a processor
# without AVX.
set -euo pipefail
object=$1
code=$(mktemp)
trap 'rm -f "$code"' EXIT
vex='^ *[0-9a-f]+:[[:space:]]+v[a-z0-9]+[[:space:]]'
objdump -d --no-show-raw-insn "$object" >"$code"
if ! grep -Eq "$vex" "$code"; then
  echo "FAILED: $object holds no AVX code"
  exit 1
fi
status=0
shared=0
while read -r _ type symbol; do
  case $type in
    T | W | u | i) ;;
    *) continue ;;
  esac
  shared=$((shared + 1))
  objdump -d --no-show-raw-insn --disassemble="$symbol" "$object" >"$code"
  if grep -Eq "$vex" "$code"; then
    echo "FAILED: $(c++filt "$symbol") ($type) is AVX code"
    status=1
  fi
done < <(nm --defined-only "$object")
[ "$status" -ne 0 ] || echo "$shared shared functions, all baseline code"
exit $status
