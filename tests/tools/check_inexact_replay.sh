#!/usr/bin/env bash
# check_inexact_replay.sh TOOL: dvq-dataflow-bound built on the inexact
# replay exits 1, names the program, channel, sample and intermediate that
# differ first, and prints no bound.
set -uo pipefail
tool=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$tool" --seconds 2 >"$out" 2>"$err" || status=$?
cat "$err"
fail() { echo "$*" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "the tool exited with $status, not 1"
expected="^dvq-dataflow-bound: program [13], (left|right) channel: the replay differs: sample [0-9]+, "
expected+="U \(the release's reduction term\): the replay gives "
grep -Eq "$expected" "$err" ||
  fail "the tool does not name the first sample and intermediate that differ"
! grep -q "bound" "$out" || fail "the tool printed a bound: $(cat "$out")"
