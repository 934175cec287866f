#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed probe
# without arguments: it must load the module installed beside it.
# Usage: check_install.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 config=$3 source=$4
prefix=$(mktemp -d /tmp/dvq-install-test.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
prefix=$(realpath "$prefix")

"$cmake" --install "$build" --config "$config" --prefix "$prefix" >/dev/null
for file in bin/dvq-render bin/dvq-probe bin/dvq-snapshot bin/dvq-bench bin/dvq-dataflow-bound lib/vst/Gmk-5804-DVQ.so \
    lib/lv2/Gmk-5804-DVQ.lv2/{Gmk-5804-DVQ.so,Gmk-5804-DVQ_ui.so,manifest.ttl,Gmk-5804-DVQ.ttl,Gmk-5804-DVQ_ui.ttl,presets.ttl} \
    lib/clap/Gmk-5804-DVQ.clap lib/vst3/Gmk-5804-DVQ.vst3/Contents/Resources/moduleinfo.json \
    lib/vst3/Gmk-5804-DVQ.vst3/Contents/x86_64-linux/Gmk-5804-DVQ.so; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
if [ -f "$source/docs/man/dvq-render.1" ]; then
  [ -f "$prefix/share/man/man1/dvq-render.1" ] || { echo "not installed: the manual page"; exit 1; }
fi

# From an unrelated folder, with no ~/.vst to fall back on.
out=$(cd "$prefix" && HOME="$prefix" "$prefix/bin/dvq-probe")
echo "$out"
grep -qx "module     $prefix/lib/vst/Gmk-5804-DVQ.so" <<<"$out"
grep -qx 'effect     Gmk-5804-DVQ' <<<"$out"
# The installed renderer finds it too.
HOME="$prefix" "$prefix/bin/dvq-render" --list | grep -qx "module  $prefix/lib/vst/Gmk-5804-DVQ.so"
