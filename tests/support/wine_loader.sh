# shellcheck shell=bash
# Sourced: sets wine to the command that starts Windows programs. Debian's
# wine starts the 32-bit loader, which cannot run on a kernel built without
# 32-bit support; there the 64-bit loader still runs 64-bit programs (and
# 32-bit ones fail to start, as they must).
wine=wine
if ! wine --version >/dev/null 2>&1 && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
fi
