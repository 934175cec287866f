#!/usr/bin/env bash
# lintian on the Debian package: no errors. Warnings and the rest are
# printed, and do not fail the test.
# Usage: check_lintian.sh DEB
set -uo pipefail
deb=$1
command -v lintian >/dev/null || { echo "lintian is missing (tools/setup/install-deps.sh installs it)"; exit 1; }
report=$(lintian --no-cfg --display-info --allow-root "$deb" 2>&1)
status=$?
echo "$report"
if grep -q '^E: ' <<<"$report"; then
  echo "FAILED: lintian reports errors"
  exit 1
fi
# 1: tags were printed, 2 and above: lintian itself failed.
[ "$status" -le 1 ] || { echo "FAILED: lintian exit status $status"; exit 1; }
exit 0
