#!/usr/bin/env bash
# check_windows_bench.sh STATE_DIR DVQ_BENCH_EXE DLL: the Windows dvq-bench
# measures the DLL named by its Windows path, settings after the drive's
# colon, and without arguments finds the DLL of its own build tree.
set -euo pipefail
state=$1
bench=$2
dll=$3
# Windows programs end their lines with CR LF. 77 (the program cannot start
# on this machine) ends the test as skipped.
run() {
  local status=0
  bash "$(dirname "$0")/../support/run_in_wine.sh" "$state" "$bench" "$@" | tr -d '\r' || status=$?
  [ "$status" -ne 77 ] || exit 77
  [ "$status" -eq 0 ] || { echo "dvq-bench.exe $* exited with $status" >&2; return 1; }
}

named=$(run --seconds 1 --block 64 "Z:$dll:p=1" "Z:$dll:p=3")
echo "$named"
for settings in p=1 p=3; do
  grep -Eq "^Gmk-5804-DVQ +$settings +[0-9.]+ +[0-9]+ +[0-9.]+\$" <<<"$named" ||
    { echo "no clean row for $settings"; exit 1; }
done

found=$(run --seconds 1)
echo "$found"
grep -Eq "^Gmk-5804-DVQ +p=1 +[0-9.]+ +[0-9]+ +[0-9.]+\$" <<<"$found" || { echo "the built DLL was not measured"; exit 1; }
