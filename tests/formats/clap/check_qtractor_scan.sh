#!/usr/bin/env bash
# Debian's Qtractor scanner, as Qtractor runs it when it looks for plug-ins:
# one VST:PATH or CLAP:PATH line in, one line about the plug-in out. First
# the VST 2.4 module, to show the scanner works here, then the CLAP module.
# Headless: the scanner opens no window and needs no display.
# Usage: check_qtractor_scan.sh SCANNER VST_MODULE CLAP_MODULE
set -uo pipefail
scanner=$1 vst=$2 clap=$3
if [ ! -x "$scanner" ]; then
  echo "no Qtractor scanner at $scanner (Debian's qtractor; tools/setup/install-deps.sh installs it)"
  exit 1
fi
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT

failures=0
# expect: the line the scanner prints; an id of "ANY" stands for any
# hexadecimal id (the scanner's id of a CLAP plug-in changes from run to run).
check() {
  local request=$1 expected=$2 answer status matches
  answer=$(printf '%s\n' "$request" | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen \
           timeout 60 "$scanner" 2>"$home/stderr")
  status=$?
  matches=false
  if [ "${expected##*|}" = ANY ]; then
    [ "${answer%|*}" = "${expected%|*}" ] && [[ "${answer##*|}" =~ ^0x[0-9a-f]+$ ]] && matches=true
  else
    [ "$answer" = "$expected" ] && matches=true
  fi
  if [ "$status" -ne 0 ] || [ "$matches" != true ]; then
    echo "$request: exit status $status; expected"
    echo "  $expected"
    echo "got"
    echo "  $answer"
    sed 's/^/  stderr: /' "$home/stderr"
    failures=$((failures + 1))
  else
    echo "$answer"
  fi
}

# name | audio ins:outs | MIDI ins:outs | parameters in:out | flags | path | index | id
check "VST:$vst" "VST|Gmk-5804-DVQ|2:2|0:0|8:0|GUI,RT|$vst|0|0x476d4476"
check "CLAP:$clap" "CLAP|Gmk-5804-DVQ|2:2|0:0|8:0|GUI,EXT,RT|$clap|0|ANY"
exit $((failures > 0))
