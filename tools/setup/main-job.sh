#!/usr/bin/env bash
# Builds the plug-in and shows what a host sees when it loads it.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup/install-deps.sh
cmake --preset default
cmake --build --preset default --target dvq_module dvq-inspect
build/tools/dvq-inspect/dvq-inspect build/source/Gmk-5804-DVQ.so
