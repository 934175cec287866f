#!/usr/bin/env bash
# Builds everything and runs every test: the fuzzer for a minute, the suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests
# under ThreadSanitizer, and last the whole suite of the release build (the
# Linux module, the tools and both Windows DLLs under Wine).
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup/install-deps.sh
jobs=$(nproc)

echo "== fuzzing for 60 s"
tests/fuzz/run-fuzzer.sh 60 2>&1 | tail -n 6

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
LSAN_OPTIONS="suppressions=$PWD/tests/support/sanitizer.supp" ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j "$jobs" -R 'Concurrency|NumericalSoak|LifecycleSoak|x11|x_display|expected_panel|ThePipelineGivesWhatOneThreadGives|AFailedWriteStopsThePipeline|BlockQueueTest'

echo "== release build"
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$jobs"
