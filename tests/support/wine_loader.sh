# shellcheck shell=bash
# Sourced: sets wine to the command that starts Windows programs. Debian's
# wine starts the 32-bit loader, which cannot run on a kernel built without
# 32-bit support; there the 64-bit loader still runs 64-bit programs, and
# wine32_runs is 0.
wine=wine
wine32_runs=1
if ! wine --version >/dev/null 2>&1 && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  wine32_runs=0
  export WINELOADER=$wine
fi

# pe_is_32bit FILE: whether a Windows program or DLL is built for i386.
pe_is_32bit() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ')
  [ "$machine" = 014c ]
}
