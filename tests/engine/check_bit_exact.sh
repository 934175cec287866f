#!/usr/bin/env bash
# A Windows build of the plug-in gives the Linux module's output bits for the
# same input, under every setting of the bit check.
set -euo pipefail
state=$1
linux_output=$2
program=$3
dll=$4
output=$5
bash "$(dirname "$0")/../support/run_in_wine.sh" "$state" "$program" "Z:$dll" "Z:$output"
if cmp "$linux_output" "$output"; then
  echo "identical: $(stat -c %s "$output") bytes"
else
  exit 1
fi
