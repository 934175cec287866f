#!/usr/bin/env bash
# Installs what the measurement needs (the build's packages with mingw-w64 and
# Wine, and the Linux VST 2.4 dynamics modules Debian packages), computes the
# engine's dataflow bound, then measures the plug-in beside the peers in ONE
# dvq-bench run: every module at blocks of 64, 512 and 4096 frames, on the
# programme and on settled silence, chunk k of each before chunk k + 1, so
# that every ratio and goal it prints comes from one process. The peers are
# set to take about as much level off the programme as "Peaks Delight" does
# (and, for the comparison with "Hard n Dry", as much as that program does
# with its make-up gain at 0 %). Then each Windows build of dvq-bench runs its
# own DLL under Wine the same way, one run per build.
# The output is Markdown, in the form docs/PERFORMANCE.md carries it.
# Usage: tools/dvq-bench/compare-peers.sh [SECONDS]
# Exits 1 when a measurement could not be made; its table says which.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
blocks=64,512,4096

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
bash tools/setup/install-deps.sh >/dev/null
if ! dpkg-query -W -f='${Status}\n' zam-plugins lsp-plugins-vst 2>/dev/null | grep -c 'install ok installed' | grep -q 2; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq zam-plugins lsp-plugins-vst
fi
cmake --preset default >/dev/null
# The default configuration builds the Windows trees when mingw-w64 is found.
targets=(dvq_vst2_module dvq-bench dvq-dataflow-bound)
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
lsp=/usr/lib/vst/lsp-plugins/compressor-stereo.so
# Each peer's threshold and ratio (normalized, as dvq-bench takes them; the
# table "Settings and reduction" shows them as the module does), chosen so
# that its reduction of the programme is within about 1 dB of ours, make-up
# and output gains at their neutral defaults:
#   like "Peaks Delight":             ZamCompX2 -12 dB 4:1, Compressor Stereo -15 dB 4:1
#   like "Hard n Dry", Gain at 0 %:   ZamCompX2 -24 dB 10:1, Compressor Stereo -27.6 dB 10:1
modules=(
  "$ours:p=1" "$ours:p=3"
  "$ours:p=3,1=0" # "Hard n Dry" without its make-up gain: the reduction the p=3 peers match
  "$zam:4=0.85,3=0.158,like=1" "$lsp:17=0.75,like=1"
  "$zam:4=0.7,3=0.4737,like=3" "$lsp:17=0.54,21=0.5,like=3"
)

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores visible," \
  "load average before the run $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')."
echo

# The engine's dataflow bound for the same programme, for the goals.
build/tools/dvq-dataflow-bound/dvq-dataflow-bound --markdown --seconds "$seconds" >"$results/bound.md"
bound1=$(awk -F' *[|] *' '$2 == "1 Peaks Delight" { print $3; exit }' "$results/bound.md")
bound3=$(awk -F' *[|] *' '$2 == "3 Hard n Dry" { print $3; exit }' "$results/bound.md")

echo "## Linux, one run of dvq-bench"
echo
echo "$seconds chunks of 45056 frames (1.02 s) for each module, block size and signal, interleaved."
echo
build/tools/dvq-bench/dvq-bench --markdown --block "$blocks" --signal both --seconds "$seconds" \
  --bound "1=$bound1" --bound "3=$bound3" "${modules[@]}" | tee "$results/linux.md" || status=1

echo "## The bound of the gain recursion"
echo
cat "$results/bound.md"
echo

# ns per frame in a dvq-bench Markdown file: block, module name, settings.
figure() {
  [ -f "$1" ] || return 0
  tr -d '\r' <"$1" | awk -F' *[|] *' -v block="### Block $2" -v name="$3" -v settings="$4" '
    /^### / { inside = ($0 == block) }
    inside && $2 == name && $3 == settings { print $4; exit }'
}
ratio() {
  if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; else echo "-"; fi
}
# A goal's measured figure and verdict in a dvq-bench Markdown file.
goal() {
  [ -f "$1" ] || { echo "-"; return 0; }
  tr -d '\r' <"$1" | awk -F' *[|] *' -v goal="$2" '$2 == goal { print $4 " (" $5 ")"; found = 1; exit }
    END { if (!found) print "-" }'
}

# The Windows builds, each on its own DLL in one run, in a Wine prefix of their own.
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
  run=0
  "$wine" "build/windows-$arch/tools/dvq-bench/dvq-bench.exe" --markdown --block "$blocks" --signal both \
    --seconds "$seconds" "$dll:p=1" "$dll:p=3" >"$results/$arch.md" 2>"$results/$arch.err" || run=$?
  # 1: measured, with a module's output flagged in its table (reported below).
  if [ "$run" -ne 0 ] && [ "$run" -ne 1 ]; then
    not_run[$arch]="dvq-bench.exe exited with $run: $(tr -d '\r' <"$results/$arch.err" | head -n 1)"
  fi
done

echo "## The Windows DLLs under Wine"
echo
echo "One run of dvq-bench.exe per build on its own DLL, timed by the performance counter (wall time;"
echo "Wine's thread times step in 10 ms). Block 64 / 512 and silence / programme come from the DLL's own"
echo "run; \"x Linux\" sets its block-512 figure against the Linux run above, another process."
echo
echo "| build | settings | ns/frame, block 64 | block 512 | block 4096 | x Linux, block 512 | block 64 / 512 | settled silence / programme, block 512 |"
echo "|---|---|---|---|---|---|---|---|"
for build in linux "${archs[@]}"; do
  name="$build DLL" file="$results/$build.md"
  [ "$build" = linux ] && name="Linux .so"
  if [ -n "${not_run[$build]:-}" ]; then
    echo "| $name | - | not measured | - | - | - | - | - |"
    continue
  fi
  for program in 1 3; do
    settings=p=$program
    label="\"Peaks Delight\" ($settings)"
    [ "$program" = 3 ] && label="\"Hard n Dry\" ($settings)"
    at512=$(figure "$file" 512 Gmk-5804-DVQ "$settings")
    versus="-"
    [ "$build" = linux ] || versus=$(ratio "$at512" "$(figure "$results/linux.md" 512 Gmk-5804-DVQ "$settings")")
    echo "| $name | $settings | $(figure "$file" 64 Gmk-5804-DVQ "$settings") | $at512 |" \
      "$(figure "$file" 4096 Gmk-5804-DVQ "$settings") | $versus |" \
      "$(goal "$file" "$label, block 64 / block 512") | $(goal "$file" "$label, settled silence / programme") |"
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
# A table's figures flagged by dvq-bench (output unwritten or unchanged).
while read -r flagged; do
  echo "Flagged: $(basename "$flagged" .md): $(tr -d '\r' <"$flagged" | grep "(output")"
  status=1
done < <(grep -l "(output" "$results"/*.md || true)
exit "$status"
