#!/usr/bin/env bash
# The plug-in as installed under a folder is found by Debian's hosts: lv2ls
# and lv2info list the LV2 plug-in from the LV2 folder, Ardour's VST 3
# scanner lists the bundle, Qtractor's scanner reads the VST 2.4 and CLAP
# modules, and dvq-render renders the demo from where it was installed.
# Usage: check_hosts_find.sh SOURCE_DIR LV2_DIR VST_MODULE CLAP_MODULE VST3_BUNDLE DVQ_RENDER
# With HOME set and LV2_DIR "-", lilv looks in its default path (~/.lv2 first).
set -uo pipefail
source_dir=$1 lv2_dir=$2 vst=$3 clap=$4 vst3=$5 render=$6
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
uri=urn:gmk-5804-dvq:lv2
lv2_environment=()
expected_bundle=$HOME/.lv2/Gmk-5804-DVQ.lv2/
if [ "$lv2_dir" = - ]; then
  lv2_environment=(-u LV2_PATH)
else
  lv2_environment=(LV2_PATH="$lv2_dir")
  expected_bundle=$lv2_dir/Gmk-5804-DVQ.lv2/
fi
lv2ls_out=$(env "${lv2_environment[@]}" lv2ls) || fail "lv2ls: exit status $?"
grep -qxF "$uri" <<<"$lv2ls_out" || fail "lv2ls does not list $uri; it lists: $lv2ls_out"
bundle=$(env "${lv2_environment[@]}" lv2info "$uri" | sed -n "s/^[[:space:]]*Bundle:[[:space:]]*//p" | sort -u)
[ "$bundle" = "file://$expected_bundle" ] || fail "lv2info finds the bundle at '$bundle', not file://$expected_bundle"

echo "== Ardour's VST 3 scanner"
bash "$source_dir/tests/formats/vst3/check_ardour_vst3_scan.sh" /usr/lib/ardour7/ardour-vst3-scanner "$vst3" ||
  fail "Ardour's scanner on $vst3"
echo "== Qtractor's scanner"
bash "$source_dir/tests/formats/clap/check_qtractor_scan.sh" \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qtractor/qtractor_plugin_scan" "$vst" "$clap" ||
  fail "Qtractor's scanner on $vst and $clap"

echo "== $render --demo"
demo=$(mktemp -d) || exit 1
trap 'rm -rf "$demo"' EXIT
# The dynamic loader's record of the files it loads shows which module the
# renderer found.
if LD_DEBUG=files LD_DEBUG_OUTPUT="$demo/loader" "$render" --demo --output-dir "$demo/out" >"$demo/log" 2>&1; then
  for file in demo-in.wav demo-out.wav; do
    [ -s "$demo/out/$file" ] || fail "the demo wrote no $file"
  done
  grep -qF "file=$vst [0];  dynamically loaded by $render" "$demo"/loader.* ||
    fail "dvq-render did not load the installed module $vst: $(grep -h 'dynamically loaded' "$demo"/loader.* | grep Gmk)"
else
  fail "dvq-render --demo: exit status $?"
fi
sed 's/^/  /' "$demo/log"
exit $((failures > 0))
