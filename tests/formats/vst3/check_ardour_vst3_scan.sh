#!/usr/bin/env bash
# Debian's Ardour 7 VST 3 scanner, as Ardour runs it when it looks for
# plug-ins: it loads the bundle, lists its effect classes and writes them to
# Ardour's scan cache. The plug-in must be listed once, as Ardour shows it,
# with no error or warning; the cache file must hold the same entry.
# Headless: the scanner opens no window and needs no display.
# Usage: check_ardour_vst3_scan.sh SCANNER BUNDLE [PRELOAD]
# PRELOAD: a sanitized module's runtimes, loaded into the scanner first.
set -uo pipefail
scanner=$1 bundle=$2 preload=${3:-}
if [ ! -x "$scanner" ]; then
  echo "no Ardour VST 3 scanner at $scanner (Debian's ardour; tools/setup/install-deps.sh installs it)"
  exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# The scanner is linked against Ardour's private libraries.
environment=(LD_LIBRARY_PATH=/usr/lib/ardour7 XDG_CACHE_HOME="$work/cache" HOME="$work")
# See ardourPreload in ardour_session.h for why these two come first.
# host_objects.supp: why calls on Ardour's own objects pass the vptr check.
[ -n "$preload" ] && environment+=(LD_PRELOAD="libgpg-error.so.0 libp11-kit.so.0 $preload"
                                   ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
                                   UBSAN_OPTIONS="suppressions=$(dirname "$0")/host_objects.supp")
env -u DISPLAY -u WAYLAND_DISPLAY "${environment[@]}" timeout 60 "$scanner" -v "$bundle" >"$work/out" 2>&1
status=$?

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
[ "$status" -eq 0 ] || fail "exit status $status"
grep -E '^\[(ERROR|WARNING)\]|rror' "$work/out" && fail "the scanner reported the lines above"

caches=("$work"/cache/ardour7/vst/*.v3i)
if [ ${#caches[@]} -ne 1 ] || [ ! -f "${caches[0]}" ]; then
  fail "expected one cache file under \$XDG_CACHE_HOME/ardour7/vst, found: ${caches[*]}"
  cache=/dev/null
else
  cache=${caches[0]}
fi

# The processor class's id as Ardour writes it, the four words' bytes in order.
expected=(
  "<VST3Cache version=\"2\" bundle=\"$bundle\" module=\"$bundle/Contents/x86_64-linux/Gmk-5804-DVQ.so\">"
  "<VST3Info uid=\"476D4476515052434F4D505245535331\" name=\"Gmk-5804-DVQ\" vendor=\"Gmk\" category=\"Fx|Dynamics\" version=\"1.0.0\""
  "n_inputs=\"2\" n_outputs=\"2\" n_aux_inputs=\"0\" n_aux_outputs=\"0\" n_midi_inputs=\"0\" n_midi_outputs=\"0\""
)
for text in "${expected[@]}"; do
  grep -qF -- "$text" "$work/out" || fail "the scanner's report lacks: $text"
  grep -qF -- "$text" "$cache" || fail "the cache file lacks: $text"
done
[ "$(grep -c '<VST3Info ' "$cache")" -eq 1 ] || fail "the cache file lists $(grep -c '<VST3Info ' "$cache") classes, not one"
grep -qF "Found Plugin: Gmk-5804-DVQ" "$work/out" || fail "the scanner did not say it found the plug-in"
grep -qF "Skipping non-effect class: Component Controller Class" "$work/out" ||
  fail "the scanner did not see the controller class"

if [ "$failures" -ne 0 ]; then
  echo "scanner output:"
  sed 's/^/  /' "$work/out"
  echo "cache file:"
  sed 's/^/  /' "$cache"
  exit 1
fi
sed 's/^/  /' "$cache"
exit 0
