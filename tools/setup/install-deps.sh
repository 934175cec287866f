#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing
# when they are all present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev googletest libbenchmark-dev
  libsndfile1-dev libcairo2-dev libebur128-dev
  python3 util-linux bsdutils fonts-dejavu-core
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libxcb1-dev libx11-dev libxtst-dev
  lv2-dev lilv-utils sordi jalv jackd2
  qtractor
  clang libclang-rt-14-dev
  wine wine64 wine32:i386 xvfb x11-utils
  g++-multilib libxcb1-dev:i386 qemu-user
  ardour
  dpkg-dev binutils fakeroot lintian shellcheck man-db
  nsis zip unzip
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The 32-bit Windows tests run in Wine's 32-bit half, from the i386 archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
