#!/usr/bin/env bash
# run_in_wine.sh STATE_DIR PROGRAM [ARGS...]: runs a Windows program in the
# session that wine_session.sh started. Exits 77 (a skipped test) for a
# 32-bit program on a machine whose kernel cannot run 32-bit code at all.
set -euo pipefail
state=$1
shift
export WINEPREFIX="$state/wineprefix" WINEDEBUG=-all DISPLAY="$(cat "$state/display")"
source "$(dirname "$0")/wine_loader.sh"
if [ "$wine32_runs" = 0 ] && pe_is_32bit "$1"; then
  echo "skipped: this machine's kernel cannot run 32-bit programs, so Wine cannot start $(basename "$1")" >&2
  exit 77
fi
exec "$wine" "$@"
