#!/usr/bin/env bash
# run-fuzzer.sh [SECONDS]: builds the fuzzer (clang, ASan + UBSan) and runs
# it for SECONDS (default 60) on a copy of the committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target effect_fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/fuzz/corpus/* "$work/"
build-fuzz/tests/fuzz/effect_fuzzer -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
  -artifact_prefix=build-fuzz/ "$work"
