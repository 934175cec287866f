#!/usr/bin/env bash
# x_display.sh start|stop STATE_DIR: a virtual X display on a free number for
# the tests that open windows; stop ends it by its process id. The screen
# holds the panel at 300 % (678 x 900) with a knob's whole range of pointer
# movement (1200 pixels) below the knob.
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"
case "$action" in
  start)
    "$0" stop "$state" || true
    for number in $(seq 90 140); do
      [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] || break
    done
    Xvfb ":$number" -screen 0 2048x1536x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    echo ":$number" >"$state/display"
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$number" ] && break
      sleep 0.1
    done
    [ -e "/tmp/.X11-unix/X$number" ] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
    echo "Xvfb on :$number (pid $(cat "$state/xvfb.pid"))"
    ;;
  stop)
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid"
    fi
    ;;
  *)
    echo "usage: x_display.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
