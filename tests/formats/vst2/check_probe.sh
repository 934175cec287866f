#!/usr/bin/env bash
# The probe loads the built module and prints its identity.
set -euo pipefail
out=$("$1")
echo "$out"
grep -q '^effect     Gmk-5804-DVQ$' <<<"$out"
grep -q '^unique ID  GmDv, version 1' <<<"$out"
grep -q 'Push it' <<<"$out"
grep -q '^latency    0 frames$' <<<"$out"
