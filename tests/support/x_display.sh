#!/usr/bin/env bash
# x_display.sh start|stop STATE_DIR [RESOURCE...]: a virtual X display on a
# free number for the tests that open windows; stop ends it by its process
# id. The screen holds the panel at 300 % (678 x 900) with a knob's whole
# range of pointer movement (1200 pixels) below the knob. Resources given
# (one "name: value" line each, "Xft.dpi: 192" say) are published on the root
# window as a desktop's xrdb publishes them; such a display keeps them when
# its last client leaves, as a desktop's session does.
set -euo pipefail
action=$1
state=$2
shift 2
mkdir -p "$state"
case "$action" in
  start)
    "$0" stop "$state" || true
    # Displays started at once (the tests' two, other builds' on the machine)
    # choose their numbers in turn, each once the one before is up.
    exec 9>/tmp/.dvq-x-display.lock
    flock 9
    for number in $(seq 90 140); do
      [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] || break
    done
    keep=()
    [ $# -eq 0 ] || keep=(-noreset)
    Xvfb ":$number" -screen 0 2048x1536x24 -nolisten tcp "${keep[@]}" >"$state/xvfb.log" 2>&1 9>&- &
    echo $! >"$state/xvfb.pid"
    echo ":$number" >"$state/display"
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$number" ] && break
      sleep 0.1
    done
    exec 9>&-
    [ -e "/tmp/.X11-unix/X$number" ] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
    if [ $# -gt 0 ]; then
      resources=$(printf '%s\n' "$@")
      DISPLAY=":$number" xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$resources"$'\n'
      DISPLAY=":$number" xprop -root RESOURCE_MANAGER
    fi
    echo "Xvfb on :$number (pid $(cat "$state/xvfb.pid"))"
    ;;
  stop)
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid"
    fi
    ;;
  *)
    echo "usage: x_display.sh start|stop STATE_DIR [RESOURCE...]" >&2
    exit 2
    ;;
esac
