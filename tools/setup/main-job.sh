#!/usr/bin/env bash
# Builds the plug-in and its renderer, then renders the built-in demo
# through it: build/demo/demo-in.wav, demo-out.wav and demo-plot.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup/install-deps.sh
cmake --preset default
cmake --build --preset default --target dvq_vst2_module dvq-render
build/tools/dvq-render/dvq-render --demo --output-dir build/demo "$@"
