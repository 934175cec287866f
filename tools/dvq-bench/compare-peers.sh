#!/usr/bin/env bash
# Installs what the measurement needs (the build's packages with mingw-w64 and
# Wine, and the Linux VST 2.4 dynamics modules Debian packages), measures the
# plug-in beside them with dvq-bench at three block sizes, for the programs
# "Peaks Delight" and "Hard n Dry" and for silence, then runs the Windows
# builds of dvq-bench under Wine on the i686 and x86_64 DLLs and sets their
# figures against the Linux module's from the same run.
# Usage: tools/dvq-bench/compare-peers.sh [SECONDS]
# Exits 1 when a measurement could not be made; its table says which.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
silence_seconds=$((seconds / 3 + 1))

# The engine's dataflow bound for the same programme, then the goals: the
# plug-in beside the peers, the bound, block 64 and silence, at block 512.
dataflow_bound() {
  echo "### The bound of the gain recursion"
  echo
  build/tools/dvq-dataflow-bound/dvq-dataflow-bound --markdown --seconds "$seconds" | tee "$results/bound.md"
  echo
  local pd hnd zam lsp pd64 hnd64 silence bound1 bound3
  pd=$(figure "$results/linux-programme-512.md" p=1)
  hnd=$(figure "$results/linux-programme-512.md" p=3)
  zam=$(peer "$results/linux-programme-512.md" ZamCompX2)
  lsp=$(peer "$results/linux-programme-512.md" "Compressor Stereo")
  pd64=$(figure "$results/linux-programme-64.md" p=1)
  hnd64=$(figure "$results/linux-programme-64.md" p=3)
  silence=$(figure "$results/linux-silence-512.md" p=1)
  bound1=$(awk -F' *[|] *' '$2 == "1 Peaks Delight" { print $3; exit }' "$results/bound.md")
  bound3=$(awk -F' *[|] *' '$2 == "3 Hard n Dry" { print $3; exit }' "$results/bound.md")
  echo "### Goals, block 512"
  echo
  echo "| measure | ratio | goal |"
  echo "|---|---|---|"
  echo "| \"Peaks Delight\" / ZamCompX2 | $(ratio "$pd" "$zam") | at most 0.85 |"
  echo "| \"Peaks Delight\" / Compressor Stereo | $(ratio "$pd" "$lsp") | at most 0.85 |"
  echo "| \"Hard n Dry\" / Compressor Stereo | $(ratio "$hnd" "$lsp") | at most 1.1 |"
  echo "| \"Peaks Delight\" / its bound | $(ratio "$pd" "$bound1") | at most 1.2 |"
  echo "| \"Hard n Dry\" / its bound | $(ratio "$hnd" "$bound3") | at most 1.2 |"
  echo "| \"Peaks Delight\", block 64 / block 512 | $(ratio "$pd64" "$pd") | at most 1.1 |"
  echo "| \"Hard n Dry\", block 64 / block 512 | $(ratio "$hnd64" "$hnd") | at most 1.1 |"
  echo "| settled silence / \"Peaks Delight\" | $(ratio "$silence" "$pd") | at most 0.05 |"
  echo
}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
bash tools/setup/install-deps.sh
if ! dpkg-query -W -f='${Status}' zam-plugins lsp-plugins-vst 2>/dev/null | grep -c 'install ok installed' | grep -q 2; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq zam-plugins lsp-plugins-vst
fi
cmake --preset default >/dev/null
# The default configuration builds the Windows trees when mingw-w64 is found.
targets=(dvq_vst2_module dvq-bench)
archs=()
known=$(ninja -C build -t targets all)
for arch in i686 x86_64; do
  if grep -q "^windows-$arch:" <<<"$known"; then
    targets+=("windows-$arch")
    archs+=("$arch")
  fi
done
cmake --build --preset default --target "${targets[@]}" >/dev/null

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
status=0

ours=build/source/Gmk-5804-DVQ.so
zam=/usr/lib/vst/ZamCompX2-vst.so
lsp=/usr/lib/vst/lsp-plugins
# The peers' thresholds and ratios set so that they compress this programme too.
peers=("$zam:4=0.5,3=0.4" "$lsp/compressor-stereo.so" "$lsp/limiter-stereo.so")
for block in 64 512 4096; do
  echo "### Block $block"
  echo
  build/tools/dvq-bench/dvq-bench --markdown --block "$block" --seconds "$seconds" \
    "$ours:p=1" "$ours:p=3" "${peers[@]}" | tee "$results/linux-programme-$block.md"
  echo
  echo "Silence, after the state has settled:"
  echo
  build/tools/dvq-bench/dvq-bench --markdown --block "$block" --seconds "$silence_seconds" --signal silence \
    "$ours:p=1" "$ours:p=3" | tee "$results/linux-silence-$block.md"
  echo
done

# The Windows builds, each on its own DLL, in a Wine prefix of their own.
# shellcheck source=SCRIPTDIR/../../tests/support/wine_loader.sh
source tests/support/wine_loader.sh
export WINEPREFIX="$PWD/build/bench-wine-prefix" WINEDEBUG=-all
declare -A not_run=()
for arch in "${archs[@]}"; do
  if [ "$wine32_runs" = 0 ] && [ "$arch" = i686 ]; then
    not_run[$arch]="Wine's 32-bit loader cannot run on this kernel (built without 32-bit support)"
    continue
  fi
  dll="Z:$PWD/build/windows-$arch/source/Gmk-5804-DVQ.dll"
  for block in 64 512; do
    for signal in programme silence; do
      length=$seconds
      [ "$signal" = programme ] || length=$silence_seconds
      run=0
      "$wine" "build/windows-$arch/tools/dvq-bench/dvq-bench.exe" --markdown --block "$block" \
        --seconds "$length" --signal "$signal" "$dll:p=1" "$dll:p=3" \
        >"$results/$arch-$signal-$block.md" 2>"$results/$arch.err" || run=$?
      # 1: measured, with a module's output flagged in its table (reported below).
      if [ "$run" -ne 0 ] && [ "$run" -ne 1 ]; then
        not_run[$arch]="dvq-bench.exe exited with $run: $(tr -d '\r' <"$results/$arch.err" | head -n 1)"
        break 2
      fi
    done
  done
done

# ns per frame of the plug-in with SETTINGS in a table file, or nothing.
figure() {
  [ -f "$1" ] || return 0
  tr -d '\r' <"$1" | awk -F' *[|] *' -v settings="$2" '$2 == "Gmk-5804-DVQ" && $3 == settings { print $4; exit }'
}
ratio() {
  if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; else echo "-"; fi
}
shown() { echo "${1:--}"; }
# ns per frame of a peer module, by the name its table gives it.
peer() {
  awk -F' *[|] *' -v name="$2" '$2 == name { print $4; exit }' "$1"
}

echo "### Windows DLLs under Wine"
echo
echo "dvq-bench.exe of each build on its own DLL, timed by the performance counter (wall time;"
echo "Wine's thread times step in 10 ms). x Linux: against the Linux module's figure above."
echo
echo "| build | settings | signal | ns/frame, block 64 | x Linux | ns/frame, block 512 | x Linux | block 64 / 512 | silence / programme, block 64, 512 |"
echo "|---|---|---|---|---|---|---|---|---|"
for build in linux "${archs[@]}"; do
  if [ -n "${not_run[$build]:-}" ]; then
    echo "| $build DLL | - | - | not measured | - | not measured | - | - | - |"
    continue
  fi
  for settings in p=1 p=3; do
    for signal in programme silence; do
      at64=$(figure "$results/$build-$signal-64.md" "$settings")
      at512=$(figure "$results/$build-$signal-512.md" "$settings")
      if [ "$build" = linux ]; then
        name="Linux .so" versus64="-" versus512="-"
      else
        name="$build DLL"
        versus64=$(ratio "$at64" "$(figure "$results/linux-$signal-64.md" "$settings")")
        versus512=$(ratio "$at512" "$(figure "$results/linux-$signal-512.md" "$settings")")
      fi
      against="-"
      if [ "$signal" = silence ]; then
        against="$(ratio "$at64" "$(figure "$results/$build-programme-64.md" "$settings")"), $(ratio "$at512" "$(figure "$results/$build-programme-512.md" "$settings")")"
      fi
      echo "| $name | $settings | $signal | $(shown "$at64") | $versus64 | $(shown "$at512") | $versus512 | $(ratio "$at64" "$at512") | $against |"
    done
  done
done
echo
for arch in "${archs[@]}"; do
  if [ -n "${not_run[$arch]:-}" ]; then
    echo "Not measured: $arch: ${not_run[$arch]}"
    status=1
  fi
done
for arch in i686 x86_64; do
  if [[ " ${archs[*]} " != *" $arch "* ]]; then
    echo "Not measured: $arch: the build has no $arch DLL (mingw-w64 not found, or DVQ_WINDOWS_BUILDS=OFF)"
    status=1
  fi
done
# A Windows table's figures flagged by dvq-bench.exe (output unwritten or unchanged).
while read -r flagged; do
  echo "Flagged: $(basename "$flagged" .md): $(tr -d '\r' <"$flagged" | grep "(output")"
  status=1
done < <(grep -l "(output" "$results"/*.md || true)
echo

dataflow_bound
exit "$status"
