#!/usr/bin/env bash
# The UI module exports only lv2ui_descriptor, needs only what the plug-in
# module needs, and carries no DSP: nothing of the engine's processing is
# linked into it.
# Usage: check_ui_module.sh UI_MODULE
set -euo pipefail
module=$1
bash "$(dirname "$0")/../vst2/check_linux_module.sh" "$module" lv2ui_descriptor
dsp=$(nm -C "$module" | grep -E 'dvq::(DynamicsEngine|GainComputer|FastGainComputer|StereoLink)|processBlock' || true)
if [ -n "$dsp" ]; then
  echo "DSP linked into the UI module:"; echo "$dsp" | head; exit 1
fi
echo "no DSP in the UI module"
