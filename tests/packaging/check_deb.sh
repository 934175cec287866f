#!/usr/bin/env bash
# The Debian package installed by dpkg into an empty root of its own (as a
# user, without chroot: the package has no maintainer scripts) and removed
# again. Installed, Debian's hosts find the plug-in there; removed, the root
# holds nothing but dpkg's own database. The root has no libc6 or other
# package, so dpkg is told to let the dependencies be: they are checked
# against this system's packages instead, which the binaries run with.
# Usage: check_deb.sh SOURCE_DIR DEB
set -uo pipefail
source_dir=$1 deb=$2
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
package=$(dpkg-deb -f "$deb" Package)
dpkg_in_root() {
  env PATH="/usr/sbin:/sbin:$PATH" dpkg --root="$root" --log=/dev/null --force-not-root \
      --force-script-chrootless --force-depends "$@"
}
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
listing() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }
before=$(listing)

echo "== dpkg -i $deb"
dpkg_in_root -i "$deb" 2>&1 | grep -v -e 'dependency problems' -e 'depends on' -e 'is not installed' || true
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package")" = "install ok installed" ] ||
  fail "dpkg does not have $package installed in the root"
for path in usr/lib/vst/Gmk-5804-DVQ.so usr/lib/lv2/Gmk-5804-DVQ.lv2/manifest.ttl usr/lib/clap/Gmk-5804-DVQ.clap \
            usr/lib/vst3/Gmk-5804-DVQ.vst3/Contents/x86_64-linux/Gmk-5804-DVQ.so usr/bin/dvq-render \
            usr/share/man/man1/dvq-render.1.gz usr/share/doc/"$package"/copyright usr/share/doc/"$package"/changelog.gz; do
  [ -f "$root/$path" ] || fail "the package did not install /$path"
done
[ -x "$root/usr/bin/dvq-render" ] || fail "/usr/bin/dvq-render is not executable"
zcat "$root/usr/share/man/man1/dvq-render.1.gz" | grep -q '^\.TH' || fail "the manual page is not a manual page"
# Dependencies: present here, and each one a library the binaries need.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package declares no dependencies"
while IFS= read -r dependency; do
  name=${dependency%% *}
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $name is not installed on this system"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
for library in libc6 libxcb1 libsndfile1; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

HOME=$root/home
mkdir -p "$HOME"
export HOME
bash "$source_dir/tests/packaging/check_hosts_find.sh" "$source_dir" "$root/usr/lib/lv2" \
  "$root/usr/lib/vst/Gmk-5804-DVQ.so" "$root/usr/lib/clap/Gmk-5804-DVQ.clap" \
  "$root/usr/lib/vst3/Gmk-5804-DVQ.vst3" "$root/usr/bin/dvq-render" || fail "the hosts on the installed package"
rm -rf "$HOME"

echo "== dpkg --purge $package"
dpkg_in_root --purge "$package" || fail "dpkg --purge: exit status $?"
after=$(listing)
if [ "$before" != "$after" ]; then
  fail "the root is not as it was before; left behind:"
  diff <(echo "$before") <(echo "$after") | sed 's/^/  /'
fi
exit $((failures > 0))
