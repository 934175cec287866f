#!/usr/bin/env bash
# Builds everything (the Linux module, the tools, the Windows DLLs) and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
