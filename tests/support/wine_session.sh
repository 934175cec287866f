#!/usr/bin/env bash
# wine_session.sh start|stop STATE_DIR
# start: a virtual X display on a free number and a fresh 64-bit Wine prefix
# (it runs 32- and 64-bit programs); stop: ends both, the display by its pid.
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
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    echo ":$number" >"$state/display"
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$number" ] && break
      sleep 0.1
    done
    export WINEPREFIX="$state/wineprefix" WINEDEBUG=-all DISPLAY=":$number"
    if [ ! -d "$WINEPREFIX" ]; then
      wineboot --init >"$state/wineboot.log" 2>&1
    fi
    wineserver -w
    echo "Xvfb on :$number (pid $(cat "$state/xvfb.pid")), Wine prefix $WINEPREFIX"
    ;;
  stop)
    if [ -d "$state/wineprefix" ]; then
      WINEPREFIX="$state/wineprefix" wineserver -k 2>/dev/null || true
    fi
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid"
    fi
    ;;
  *)
    echo "usage: wine_session.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
