#!/usr/bin/env bash
# The release archive's install.sh --user into an empty HOME: the hosts find
# the plug-in in their user folders (LV2 through lilv's default path), and
# --uninstall leaves HOME exactly as it was, its folders' modes and times
# aside from the files. A second install over the first replaces it, and a
# file of the user's in the way stops the install.
# Usage: check_tarball.sh SOURCE_DIR TARBALL
set -uo pipefail
source_dir=$1 tarball=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
tar -C "$work" -xzf "$tarball" || exit 1
folders=("$work"/Gmk-5804-DVQ-*-linux-x86_64)
folder=${folders[0]}
export HOME=$work/home
mkdir -p "$HOME/.config" "$HOME/.local/share/applications"
echo "the user's own" >"$HOME/.config/settings"
listing() { (cd "$HOME" && find . -printf '%y %m %s %p\n' | LC_ALL=C sort); }
before=$(listing)

echo "== install.sh --user"
"$folder/install.sh" --user || fail "install.sh --user: exit status $?"
# installed file in HOME, then its original in the archive
for pair in .vst/Gmk-5804-DVQ.so:vst/Gmk-5804-DVQ.so \
            .lv2/Gmk-5804-DVQ.lv2/manifest.ttl:lv2/Gmk-5804-DVQ.lv2/manifest.ttl \
            .lv2/Gmk-5804-DVQ.lv2/Gmk-5804-DVQ_ui.so:lv2/Gmk-5804-DVQ.lv2/Gmk-5804-DVQ_ui.so \
            .clap/Gmk-5804-DVQ.clap:clap/Gmk-5804-DVQ.clap \
            .vst3/Gmk-5804-DVQ.vst3/Contents/x86_64-linux/Gmk-5804-DVQ.so:vst3/Gmk-5804-DVQ.vst3/Contents/x86_64-linux/Gmk-5804-DVQ.so \
            .vst3/Gmk-5804-DVQ.vst3/Contents/Resources/moduleinfo.json:vst3/Gmk-5804-DVQ.vst3/Contents/Resources/moduleinfo.json \
            .local/bin/dvq-render:bin/dvq-render .local/share/man/man1/dvq-render.1:man/dvq-render.1; do
  cmp -s "$HOME/${pair%%:*}" "$folder/${pair#*:}" || fail "install.sh did not install $HOME/${pair%%:*}"
done
[ -x "$HOME/.local/bin/dvq-render" ] || fail "$HOME/.local/bin/dvq-render is not executable"
MANPATH=$HOME/.local/share/man man -w dvq-render >/dev/null 2>&1 || fail "man does not find dvq-render in ~/.local/share/man"
bash "$source_dir/tests/packaging/check_hosts_find.sh" "$source_dir" - \
  "$HOME/.vst/Gmk-5804-DVQ.so" "$HOME/.clap/Gmk-5804-DVQ.clap" \
  "$HOME/.vst3/Gmk-5804-DVQ.vst3" "$HOME/.local/bin/dvq-render" || fail "the hosts on the user installation"
# The scanners' caches are the hosts' own files, not the installation's.
rm -rf "$HOME/.cache"

echo "== install.sh again, over the first"
"$folder/install.sh" >/dev/null || fail "a second install.sh: exit status $?"

echo "== install.sh --uninstall"
"$folder/install.sh" --uninstall || fail "install.sh --uninstall: exit status $?"
after=$(listing)
if [ "$before" != "$after" ]; then
  fail "HOME is not as it was before:"
  diff <(echo "$before") <(echo "$after") | sed 's/^/  /'
fi

echo "== a file of the user's in the way"
mkdir -p "$HOME/.vst"
echo "the user's own" >"$HOME/.vst/Gmk-5804-DVQ.so"
before=$(listing)
if "$folder/install.sh" >"$work/log" 2>&1; then
  fail "install.sh installed over a file it had not installed"
fi
[ "$(listing)" = "$before" ] || fail "the refused install changed HOME"
grep -qF "$HOME/.vst/Gmk-5804-DVQ.so" "$work/log" || fail "install.sh did not name the file in the way: $(cat "$work/log")"
exit $((failures > 0))
