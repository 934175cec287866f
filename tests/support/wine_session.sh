#!/usr/bin/env bash
# wine_session.sh start|stop STATE_DIR: a fresh 64-bit Wine prefix (it runs
# 32- and 64-bit programs) on the display x_display.sh started; stop ends
# its server.
set -euo pipefail
action=$1
state=$2
export WINEPREFIX="$state/wineprefix" WINEDEBUG=-all
case "$action" in
  start)
    DISPLAY="$(cat "$state/display")"
    export DISPLAY
    if [ ! -d "$WINEPREFIX" ]; then
      source "$(dirname "$0")/wine_loader.sh"
      "$wine" wineboot --init >"$state/wineboot.log" 2>&1
    fi
    wineserver -w
    echo "Wine prefix $WINEPREFIX on $DISPLAY"
    ;;
  stop)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_session.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
