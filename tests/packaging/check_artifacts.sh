#!/usr/bin/env bash
# The archives as package.sh writes them: SHA256SUMS holds every file in
# OUTDIR and matches it; every ELF file in the release archive and the Debian
# package is stripped and names, by .gnu_debuglink, a file in the debug
# archive at the same place whose build id is its own and which holds its
# DWARF; the VST 3 bundle holds the Linux binary alone.
# Usage: check_artifacts.sh OUTDIR VERSION
set -uo pipefail
outdir=$1 version=$2
name=Gmk-5804-DVQ-$version-linux-x86_64
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
(cd "$outdir" && sha256sum --strict -c SHA256SUMS) || fail "SHA256SUMS does not match"
expected=$(cd "$outdir" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$outdir/SHA256SUMS")
[ "$expected" = "$listed" ] || fail "SHA256SUMS lists '$listed', OUTDIR holds '$expected'"

tar -C "$work" -xzf "$outdir/$name.tar.gz" || exit 1
tar -C "$work" -xzf "$outdir/$name-debug.tar.gz" || exit 1
dpkg-deb -x "$outdir/gmk-5804-dvq_${version}_amd64.deb" "$work/deb" || exit 1

build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: //p'; }
checked=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  checked=$((checked + 1))
  relative=${file#"$work/$name"/}
  readelf -S "$file" 2>/dev/null | grep -qE '\.(symtab|debug_info)' && fail "$relative is not stripped"
  link=$(readelf --string-dump=.gnu_debuglink "$file" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
  [ "$link" = "$(basename "$relative").debug" ] || fail "$relative links to '$link'"
  debug=$work/$name-debug/$relative.debug
  if [ ! -f "$debug" ]; then
    fail "the debug archive lacks $relative.debug"
    continue
  fi
  id=$(build_id "$file")
  if [ -z "$id" ] || [ "$id" != "$(build_id "$debug")" ]; then
    fail "$relative and its debug file differ in build id"
  fi
  readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "$relative.debug holds no DWARF"
done < <(find "$work/$name" -type f -print0)
[ "$checked" -eq 6 ] || fail "expected 6 ELF files in the release archive, found $checked"
for binary in usr/bin/dvq-render usr/lib/vst/Gmk-5804-DVQ.so usr/lib/clap/Gmk-5804-DVQ.clap; do
  readelf -S "$work/deb/$binary" | grep -qE '\.(symtab|debug_info)' && fail "/$binary in the package is not stripped"
done
cmp -s "$work/deb/usr/bin/dvq-render" "$work/$name/bin/dvq-render" || fail "the package's dvq-render is not the archive's"
for bundle in "$work/$name/vst3/Gmk-5804-DVQ.vst3" "$work/deb/usr/lib/vst3/Gmk-5804-DVQ.vst3"; do
  contents=$(cd "$bundle/Contents" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
  [ "$contents" = "Resources x86_64-linux " ] || fail "$bundle/Contents holds: $contents"
done
for file in LICENSE README install.sh man/dvq-render.1; do
  [ -f "$work/$name/$file" ] || fail "the release archive lacks $file"
done
grep -q "^Copyright (c) 2026 the Gmk-5804-DVQ developers" "$work/$name/LICENSE" || fail "LICENSE lacks the copyright line"
exit $((failures > 0))
