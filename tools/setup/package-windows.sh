#!/usr/bin/env bash
# package-windows.sh BUILD_DIR OUTDIR VERSION: the Windows release files from
# the cross-built trees BUILD_DIR/windows-i686 and BUILD_DIR/windows-x86_64:
#   Gmk-5804-DVQ-VERSION-windows-setup.exe  one installer for 32- and 64-bit hosts
#   Gmk-5804-DVQ-VERSION-windows.zip        the same files, to copy by hand
#   Gmk-5804-DVQ-VERSION-windows-debug.zip  the debug information stripped from them
# The binaries are stripped; each keeps a debug link to its file in the debug
# archive (x86_64/ and i686/, one folder per architecture).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: package-windows.sh BUILD_DIR OUTDIR VERSION" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3
source_root=$(cd "$(dirname "$0")/../.." && pwd)
name=Gmk-5804-DVQ
base=$name-$version-windows

for tool in makensis zip; do
  command -v "$tool" >/dev/null || { echo "package-windows.sh: $tool not found (tools/setup/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$base     # the files as they are installed, one folder per destination
debug=$work/debug

# The folders the installer uses, below the drive: 64-bit files go to the
# 64-bit Program Files, 32-bit files to Program Files (x86).
declare -A common=([x86_64]="Common Files" [i686]="Common Files (x86)")
declare -A programs=([x86_64]="Program Files" [i686]="Program Files (x86)")
declare -A vst3_arch=([x86_64]=x86_64-win [i686]=x86-win)

# One time for every stamp the tools write (the binaries' headers, the
# archives' entries): the last commit's, unless SOURCE_DATE_EPOCH is set.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$source_root" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH=$stamp

moduleinfo=$build/source/formats/vst3/$name.vst3/Contents/Resources/moduleinfo.json

# strip_into ARCH FILE DEST: DEST is FILE without its debug information,
# which goes to debug/ARCH/, linked from DEST by name.
strip_into() {
  local arch=$1 file=$2 dest=$3 kept
  kept=$debug/$arch/$(basename "$dest").debug
  mkdir -p "$(dirname "$dest")" "$debug/$arch"
  "$arch-w64-mingw32-objcopy" --only-keep-debug "$file" "$kept"
  "$arch-w64-mingw32-strip" --strip-unneeded -o "$dest" "$file"
  (cd "$debug/$arch" && "$arch-w64-mingw32-objcopy" --add-gnu-debuglink="$(basename "$kept")" "$dest")
}

for arch in x86_64 i686; do
  tree=$build/windows-$arch
  vst2=$tree/source/$name.dll
  clap=$tree/source/formats/clap/$name.clap
  vst3=$tree/source/formats/vst3/$name.vst3/Contents/${vst3_arch[$arch]}/$name.vst3
  for file in "$vst2" "$clap" "$vst3"; do
    [ -f "$file" ] || { echo "package-windows.sh: $file is missing (build the default preset first)" >&2; exit 1; }
  done
  strip_into "$arch" "$vst2" "$stage/${programs[$arch]}/VSTPlugins/$name.dll"
  strip_into "$arch" "$clap" "$stage/${common[$arch]}/CLAP/$name.clap"
  bundle=$stage/${common[$arch]}/VST3/$name.vst3
  strip_into "$arch" "$vst3" "$bundle/Contents/${vst3_arch[$arch]}/$name.vst3"
  if [ -f "$moduleinfo" ]; then
    mkdir -p "$bundle/Contents/Resources"
    cp "$moduleinfo" "$bundle/Contents/Resources/"
  fi
done

# Text files with Windows line ends.
sed 's/$/\r/' "$source_root/LICENSE" >"$stage/LICENSE.txt"
sed 's/$/\r/' >"$stage/README.txt" <<EOF
$name $version for Windows
==========================

A stereo compressor/limiter as VST 2.4, VST 3 and CLAP plug-ins, each for
64-bit and 32-bit hosts. $base-setup.exe installs them into
the folders below; to install by hand, copy the files of this archive there
(the drive letter's folders as Windows names them):

  Program Files\\VSTPlugins\\$name.dll              VST 2.4, 64-bit hosts
  Program Files (x86)\\VSTPlugins\\$name.dll        VST 2.4, 32-bit hosts
  Common Files\\VST3\\$name.vst3                    VST 3, 64-bit hosts
  Common Files (x86)\\VST3\\$name.vst3              VST 3, 32-bit hosts
  Common Files\\CLAP\\$name.clap                    CLAP, 64-bit hosts
  Common Files (x86)\\CLAP\\$name.clap              CLAP, 32-bit hosts

"Common Files" is C:\\Program Files\\Common Files, "Common Files (x86)" is
C:\\Program Files (x86)\\Common Files. The VST 2.4 DLL works from any folder
the host scans. On 32-bit Windows only the 32-bit files apply, into
C:\\Program Files\\... .

The installer asks which of the six to install; silently,

  $base-setup.exe /S /D=C:\\Path\\To\\VSTPlugins

installs all that the system runs, the VST 2.4 DLL of the system's own
architecture into the folder /D= names (/D= last, unquoted); /VST2DIR32=DIR
sets the 32-bit VST 2.4 folder on 64-bit Windows. It is uninstalled from
Settings > Apps, or silently with
"C:\\Program Files\\$name\\Uninstall.exe" /S.

See LICENSE.txt (MIT).
EOF

# Fixed times and order, so that the same build gives the same archives.
find "$work" -exec touch -h -d "@$stamp" {} +

rm -f "$out/$base.zip" "$out/$base-debug.zip" "$out/$base-setup.exe"
(cd "$work" && find "$base" -print | LC_ALL=C sort | zip -q -X -D "$out/$base.zip" -@)
(cd "$debug" && find . -type f -printf '%P\n' | LC_ALL=C sort | zip -q -X "$out/$base-debug.zip" -@)

product_version=$version
while [ "$(tr -cd . <<<"$product_version" | wc -c)" -lt 3 ]; do
  product_version=$product_version.0
done
makensis -V2 -NOCD \
  "-DVERSION=$version" \
  "-DPRODUCT_VERSION=$product_version" \
  "-DSTAGE=$stage" \
  "-DOUTFILE=$out/$base-setup.exe" \
  "$source_root/tools/setup/windows-installer.nsi"

for file in "$base-setup.exe" "$base.zip" "$base-debug.zip"; do
  echo "$out/$file ($(stat -c %s "$out/$file") bytes)"
done
