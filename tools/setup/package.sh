#!/usr/bin/env bash
# Builds the Linux release artifacts into OUTDIR:
#   Gmk-5804-DVQ-VERSION-linux-x86_64.tar.gz        the modules, bundles,
#       dvq-render and its manual page, LICENSE, README, install.sh
#   Gmk-5804-DVQ-VERSION-linux-x86_64-debug.tar.gz  their debug information
#   gmk-5804-dvq_VERSION_amd64.deb                  the Debian package
#   SHA256SUMS                                      over everything in OUTDIR
# VERSION is the project's, from the build's CMake cache.
#
# Usage: package.sh [--build-dir DIR] [--no-build] [--linux-only] OUTDIR
#   --build-dir DIR  the build folder (default: build-release, a Release build)
#   --no-build       package DIR as it is built already, without configuring
#                    or building it (the packaging tests use their own build)
#   --linux-only     leave the Windows part out even if package-windows.sh exists
# When tools/setup/package-windows.sh exists it is run after the Linux part,
# as package-windows.sh BUILD_DIR OUTDIR VERSION, and the Windows DLLs are
# built too.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$source_dir/build-release build=true windows=true outdir=
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    --no-build) build=false ;;
    --linux-only) windows=false ;;
    -*) echo "package.sh: unknown option: $1" >&2; exit 2 ;;
    *) [ -z "$outdir" ] || { echo "package.sh: one OUTDIR only" >&2; exit 2; }; outdir=$1 ;;
  esac
  shift
done
if [ -z "$outdir" ]; then
  sed -n '10,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
package_windows=$source_dir/tools/setup/package-windows.sh
[ -f "$package_windows" ] || windows=false

for tool in cmake objcopy strip readelf dpkg-deb dpkg-shlibdeps fakeroot gzip tar sha256sum; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (tools/setup/install-deps.sh installs it)" >&2; exit 1; }
done

if [ "$build" = true ]; then
  windows_builds=OFF
  [ "$windows" = true ] && windows_builds=ON
  # Release code with debug information, which goes to the debug archive.
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g" \
        -DDVQ_WINDOWS_BUILDS="$windows_builds" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build_dir"
fi
build_dir=$(cd "$build_dir" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
if [ -z "$version" ]; then
  echo "package.sh: no project version in $build_dir/CMakeCache.txt" >&2
  exit 1
fi

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same timestamps in every file of the archives: the last commit's, when
# there is one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# cmake --install drops the build tree's run path from the programs.
cmake --install "$build_dir" --prefix "$work/install" >/dev/null
installed=$work/install

name=Gmk-5804-DVQ-$version-linux-x86_64
tree=$work/$name
mkdir -p "$tree"/{vst,lv2,clap,vst3,bin,man}
cp "$installed/lib/vst/Gmk-5804-DVQ.so" "$tree/vst/"
cp -R "$installed/lib/lv2/Gmk-5804-DVQ.lv2" "$tree/lv2/"
cp "$installed/lib/clap/Gmk-5804-DVQ.clap" "$tree/clap/"
# The VST 3 bundle with the Linux binary only: the Windows ones, which a
# build with the Windows DLLs adds, ship in the Windows archive.
mkdir -p "$tree/vst3/Gmk-5804-DVQ.vst3/Contents"
cp -R "$installed/lib/vst3/Gmk-5804-DVQ.vst3/Contents/x86_64-linux" \
      "$installed/lib/vst3/Gmk-5804-DVQ.vst3/Contents/Resources" "$tree/vst3/Gmk-5804-DVQ.vst3/Contents/"
cp "$installed/bin/dvq-render" "$tree/bin/"
cp "$source_dir/docs/man/dvq-render.1" "$tree/man/"
cp "$source_dir/LICENSE" "$tree/"
sed "s/@VERSION@/$version/g" "$source_dir/tools/setup/package/README" >"$tree/README"
install -m 0755 "$source_dir/tools/setup/package/install.sh" "$tree/install.sh"
find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -type f -exec chmod go-w {} +

# Every ELF file stripped, its debug information in FILE.debug in the debug
# tree at the same place, linked from the stripped file by name and CRC.
debug_tree=$work/$name-debug
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  relative=${file#"$tree"/}
  debug=$debug_tree/$relative.debug
  mkdir -p "$(dirname "$debug")"
  objcopy --only-keep-debug --compress-debug-sections "$file" "$debug"
  chmod 0644 "$debug"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
  (cd "$(dirname "$debug")" && objcopy --add-gnu-debuglink="$(basename "$debug")" "$file")
done < <(find "$tree" -type f -print0 | sort -z)

archive() {  # FOLDER ARCHIVE: a reproducible .tar.gz of FOLDER
  tar -C "$(dirname "$1")" --sort=name --owner=0 --group=0 --numeric-owner \
      --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -cf - "$(basename "$1")" | gzip -9n >"$2"
}
archive "$tree" "$outdir/$name.tar.gz"
archive "$debug_tree" "$outdir/$name-debug.tar.gz"

# The Debian package: the files at Debian's places, the stripped binaries
# from the archive.
package=gmk-5804-dvq
root=$work/deb
docs=$root/usr/share/doc/$package
mkdir -p "$root"/usr/lib/{vst,lv2,clap,vst3} "$root/usr/bin" "$root/usr/share/man/man1" "$docs" "$root/DEBIAN"
cp "$tree/vst/Gmk-5804-DVQ.so" "$root/usr/lib/vst/"
cp -R "$tree/lv2/Gmk-5804-DVQ.lv2" "$root/usr/lib/lv2/"
cp "$tree/clap/Gmk-5804-DVQ.clap" "$root/usr/lib/clap/"
cp -R "$tree/vst3/Gmk-5804-DVQ.vst3" "$root/usr/lib/vst3/"
cp "$tree/bin/dvq-render" "$root/usr/bin/"
gzip -9n <"$tree/man/dvq-render.1" >"$root/usr/share/man/man1/dvq-render.1.gz"
cp "$source_dir/tools/setup/package/copyright" "$docs/copyright"
# The same on every machine, so that two packagings give the same package.
maintainer=${DVQ_MAINTAINER:-"Gmk-5804-DVQ developers <releases@gmk-5804-dvq.net>"}
{
  echo "$package ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version: the VST 2.4, LV2, CLAP and VST 3 plug-in and dvq-render."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$docs/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/dvq-render"

# The dependencies from the binaries' own needs.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" >"$work/shlibdeps/debian/control"
mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/bin/*' \) | sort)
depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$work/shlibdeps/log" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps/log" >&2; exit 1; }
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: sound
Priority: optional
Description: stereo compressor/limiter plug-in (VST 2.4, LV2, CLAP, VST 3)
 Gmk-5804-DVQ is a stereo compressor/limiter with a threshold, make-up
 gain, compressor or limiter timing, a boost of the curve, a noise gate,
 stereo linking and ten programs, and an editor panel of its own.
 .
 This package holds the plug-in as a VST 2.4 module, an LV2 bundle, a CLAP
 module and a VST 3 bundle, and dvq-render, which renders audio files
 through it.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb=${package}_${version}_amd64.deb
fakeroot dpkg-deb -Zxz --root-owner-group --build "$root" "$outdir/$deb" >/dev/null

echo "package.sh: $outdir/$name.tar.gz, $name-debug.tar.gz, $deb"
if [ "$windows" = true ]; then
  bash "$package_windows" "$build_dir" "$outdir" "$version"
fi

# Last, the checksums of everything in OUTDIR.
(cd "$outdir" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
   xargs -r -d '\n' sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$outdir/SHA256SUMS"
