#!/usr/bin/env bash
# The official VST 3 validator (a third-party test tool kept beside the
# project, in shared/tools/vst3-validator/) on the bundle: every one of its tests must pass, in the normal
# run or the extensive one (-e). It must end with status 0 and its result
# line must count no failure. Headless: it opens no window.
# Usage: check_vst3_validator.sh VALIDATOR BUNDLE PRELOAD [-e]
# PRELOAD: a sanitized module's runtimes, loaded into the validator first
# (empty for a plain build); leaks are still checked at its exit.
set -uo pipefail
validator=$1 bundle=$2 preload=$3
shift 3
if [ ! -x "$validator" ]; then
  echo "skipped: no validator at $validator (set DVQ_VST3_VALIDATOR)"
  exit 77
fi
if [ ! -d "$bundle" ]; then
  echo "no bundle at $bundle"
  exit 1
fi
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT

# The validator's own limit is the test's TIMEOUT; this one keeps a hang
# from outliving the test.
environment=()
[ -n "$preload" ] && environment+=(LD_PRELOAD="$preload" ASAN_OPTIONS=verify_asan_link_order=0
                                   LSAN_OPTIONS="suppressions=$(dirname "$0")/../../support/sanitizer.supp")
env -u DISPLAY -u WAYLAND_DISPLAY "${environment[@]}" timeout 240 "$validator" "$@" "$bundle" >"$out" 2>&1
status=$?

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
[ "$status" -eq 0 ] || fail "exit status $status"
result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$out")
[ -n "$result" ] || fail "no result line"
grep -qE '^Result: [0-9]+ tests passed, 0 tests failed' "$out" || fail "tests failed: ${result:-?}"
if [ "$failures" -ne 0 ]; then
  echo "---- the validator's output"
  cat "$out"
  exit 1
fi
echo "$result"
