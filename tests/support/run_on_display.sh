#!/usr/bin/env bash
# run_on_display.sh STATE_DIR PROGRAM [ARGS...]: runs a program on the display
# that x_display.sh started.
set -euo pipefail
state=$1
shift
DISPLAY="$(cat "$state/display")"
export DISPLAY
exec "$@"
