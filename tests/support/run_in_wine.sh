#!/usr/bin/env bash
# run_in_wine.sh STATE_DIR PROGRAM [ARGS...]: runs a Windows program in the
# session that wine_session.sh started.
set -euo pipefail
state=$1
shift
export WINEPREFIX="$state/wineprefix" WINEDEBUG=-all DISPLAY="$(cat "$state/display")"
source "$(dirname "$0")/wine_loader.sh"
exec "$wine" "$@"
