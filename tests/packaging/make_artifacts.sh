#!/usr/bin/env bash
# The packaging tests' artifacts: package.sh on the test build as it is
# built already, into a fresh OUTDIR, the Linux part only.
# Usage: make_artifacts.sh PACKAGE_SH BUILD_DIR OUTDIR
set -euo pipefail
package_sh=$1 build_dir=$2 outdir=$3
rm -rf "$outdir"
start=$(date +%s)
bash "$package_sh" --build-dir "$build_dir" --no-build --linux-only "$outdir"
ls -l "$outdir"
echo "packaged in $(($(date +%s) - start)) s"
