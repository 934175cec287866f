#!/bin/bash
# The bundle's Turtle files validate against the LV2 schemas they use, and
# lv2info lists the plug-in with its UI, its ports and the ten presets.
# Usage: check_lv2_bundle.sh BUNDLE_DIR
set -u
bundle=$1
schemas=/usr/lib/lv2
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

validation=$(sord_validate "$bundle"/*.ttl "$schemas"/schemas.lv2/*.ttl \
    "$schemas"/{core,port-props,presets,units,options,buf-size,ui,urid}.lv2/*.ttl 2>&1)
grep -q '^Found 0 errors' <<< "$validation" || fail "sord_validate: $(tail -20 <<< "$validation")"

# The core bundle names the plug-in classes.
info=$(LV2_PATH=$(dirname "$bundle"):$schemas lv2info urn:gmk-5804-dvq:lv2 2>&1) || fail "lv2info failed: $info"
grep -q 'Class: *Compressor Plugin' <<< "$info" || fail "not listed as a compressor"
grep -q 'hardRTCapable' <<< "$info" || fail "hardRTCapable missing"
for symbol in in_left in_right out_left out_right reduction gain comp_limit boost stereo_link noise_gate \
    chan_mode chan_select gain_reduction output_peak clip; do
    grep -q "Symbol: *$symbol\$" <<< "$info" || fail "port $symbol missing"
done
grep -q 'Class: *http://lv2plug.in/ns/extensions/ui#X11UI' <<< "$info" || fail "the X11 UI is not listed"
grep -q "Binary: *file://.*/Gmk-5804-DVQ_ui.so\$" <<< "$info" || fail "the UI's module is not listed"
[ "$(grep -c 'lv2core#ControlPort$' <<< "$info")" -eq 11 ] || fail "expected 11 control ports"
# The UI says, as hosts read it, that it takes the host's scale factor.
ui_triples=$(sordi "$bundle"/Gmk-5804-DVQ_ui.ttl 2>&1)
ui='<urn:gmk-5804-dvq:lv2#ui>'
for triple in "<http://lv2plug.in/ns/ext/options#supportedOption> <http://lv2plug.in/ns/extensions/ui#scaleFactor>" \
    "<http://lv2plug.in/ns/lv2core#extensionData> <http://lv2plug.in/ns/ext/options#interface>" \
    "<http://lv2plug.in/ns/lv2core#optionalFeature> <http://lv2plug.in/ns/ext/options#options>" \
    "<http://lv2plug.in/ns/lv2core#optionalFeature> <http://lv2plug.in/ns/ext/urid#map>" \
    "<http://lv2plug.in/ns/lv2core#optionalFeature> <http://lv2plug.in/ns/extensions/ui#resize>"; do
    grep -qF "$ui $triple ." <<< "$ui_triples" || fail "the UI's description lacks $triple"
done
for name in 'Hard n Dry' 'Firm Control' 'Push it' 'Peaks Delight' default; do
    grep -q "^[[:space:]]*$name\$" <<< "$info" || fail "preset $name missing"
done
presets=$(sed -n '/Presets:/,/Port 0:/p' <<< "$info" | grep -cv "Presets:\|Port 0:\|^[[:space:]]*$")
[ "$presets" -eq 10 ] || fail "expected 10 presets, lv2info lists $presets"

[ "$failures" -eq 0 ] && echo "the bundle validates and lv2info lists its ports and presets"
exit $((failures != 0))
