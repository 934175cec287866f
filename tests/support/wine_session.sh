#!/usr/bin/env bash
# wine_session.sh start|stop STATE_DIR [DPI]: a fresh 64-bit Wine prefix (it
# runs 32- and 64-bit programs) on the display x_display.sh started; stop
# ends its server. With DPI, the prefix's desktop draws at that density, as
# Windows' display settings set it (HKCU\Control Panel\Desktop, LogPixels),
# for the programs started after.
set -euo pipefail
action=$1
state=$2
export WINEPREFIX="$state/wineprefix" WINEDEBUG=-all
case "$action" in
  start)
    DISPLAY="$(cat "$state/display")"
    export DISPLAY
    source "$(dirname "$0")/wine_loader.sh"
    if [ ! -d "$WINEPREFIX" ]; then
      "$wine" wineboot --init >"$state/wineboot.log" 2>&1
    fi
    if [ $# -ge 3 ]; then
      "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$3" /f >/dev/null
    fi
    wineserver -w
    echo "Wine prefix $WINEPREFIX on $DISPLAY${3:+ at $3 dpi}"
    ;;
  stop)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_session.sh start|stop STATE_DIR [DPI]" >&2
    exit 2
    ;;
esac
