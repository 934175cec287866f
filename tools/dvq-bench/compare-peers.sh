#!/usr/bin/env bash
# Installs the Linux VST 2.4 dynamics modules Debian packages and measures
# the plug-in beside them with dvq-bench, at three block sizes, for the
# programs "Peaks Delight" and "Hard n Dry" and for silence.
# Usage: tools/dvq-bench/compare-peers.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if ! dpkg-query -W -f='${Status}' zam-plugins lsp-plugins-vst 2>/dev/null | grep -c 'install ok installed' | grep -q 2; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq zam-plugins lsp-plugins-vst
fi
cmake --preset default >/dev/null
cmake --build --preset default --target dvq_module dvq-bench >/dev/null

ours=build/source/Gmk-5804-DVQ.so
zam=/usr/lib/vst/ZamCompX2-vst.so
lsp=/usr/lib/vst/lsp-plugins
# The peers' thresholds and ratios set so that they compress this programme too.
peers=("$zam:4=0.5,3=0.4" "$lsp/compressor-stereo.so" "$lsp/limiter-stereo.so")
for block in 64 512 4096; do
  echo "### Block $block"
  echo
  build/tools/dvq-bench/dvq-bench --markdown --block "$block" --seconds "$seconds" \
    "$ours:p=1" "$ours:p=3" "${peers[@]}"
  echo
  echo "Silence, after the state has settled:"
  echo
  build/tools/dvq-bench/dvq-bench --markdown --block "$block" --seconds "$((seconds / 3 + 1))" --signal silence \
    "$ours:p=1" "$ours:p=3"
  echo
done
