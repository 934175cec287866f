#!/usr/bin/env bash
# check_windows_installer.sh PACKAGES VERSION LINUX_BITS WIN64_TREE WIN32_TREE
# The installer package-windows.sh wrote into PACKAGES, in a fresh 64-bit Wine
# prefix of its own on a virtual display of its own:
# - run silently, it puts every file of the zip archive into its folder and
#   nothing else outside the temp folder, and registers its uninstaller;
# - the Windows builds' test programs load the installed modules from there:
#   dvq-bitcheck.exe gives the Linux module's bits (LINUX_BITS) through each
#   VST 2.4 DLL, and windows_tests.exe renders through the CLAP and VST 3
#   modules against the installed VST 2.4 DLL, 64- and 32-bit;
# - its uninstaller, run silently, leaves drive_c and the uninstall keys as
#   they were before;
# - /D= and /VST2DIR32= put the VST 2.4 DLLs where they say.
# The installer is a 32-bit program: on a machine that cannot run 32-bit
# programs the test is skipped (exit 77).
set -euo pipefail
packages=$(cd "$1" && pwd)
version=$2
linux_bits=$3
tree64=$4
tree32=$5
name=Gmk-5804-DVQ
base=$name-$version-windows
setup=$packages/$base-setup.exe

# shellcheck source=../support/wine_loader.sh
source "$(dirname "$0")/../support/wine_loader.sh"
if [ "$wine32_runs" = 0 ]; then
  echo "skipped: this machine's kernel cannot run 32-bit programs, so Wine cannot start the installer" >&2
  exit 77
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
x_display=$(dirname "$0")/../support/x_display.sh
cleanup() {
  wineserver -k 2>/dev/null || true
  bash "$x_display" stop "$work/x" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$x_display" start "$work/x" >/dev/null
DISPLAY=$(cat "$work/x/display")
export DISPLAY

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run PROGRAM [ARGS...]: a Windows program to its end.
run() {
  "$wine" "$@"
}
# run_all PROGRAM [ARGS...]: a Windows program and every process it started
# (the uninstaller goes on in a copy of itself) to their end: until the Wine
# server, with no program left, ends.
run_all() {
  local status=0
  "$wine" "$@" || status=$?
  wineserver -w
  return "$status"
}

drive=$WINEPREFIX/drive_c
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# snapshot NAME: drive_c's files and folders (but the temp folders, where the
# uninstaller runs a copy of itself from) and the uninstall keys of both
# registry views.
snapshot() {
  (cd "$drive" && find . \( -path './users/*/Temp' -o -path './users/*/AppData/Local/Temp' \
    -o -path './windows/temp' \) -prune -o -print | LC_ALL=C sort) >"$work/$1.files"
  local view
  for view in 64 32; do
    echo "view $view"
    "$wine" reg query "$uninstall_key" /s "/reg:$view" | tr -d '\r'
  done >"$work/$1.reg"
}
same_as_before() {
  snapshot "$1"
  diff -u "$work/before.files" "$work/$1.files" || fail "$2 left files or folders in drive_c"
  diff -u "$work/before.reg" "$work/$1.reg" || fail "$2 left registry entries"
}

started=$SECONDS
run_all wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
echo "fresh prefix in $((SECONDS - started)) s"
snapshot before

# Where the installer puts the archive's files, below drive_c.
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$packages/$base.zip")
installed_path() {
  case "$1" in
    "Common Files (x86)/"*) echo "Program Files (x86)/Common Files/${1#Common Files (x86)/}" ;;
    "Common Files/"*) echo "Program Files/Common Files/${1#Common Files/}" ;;
    LICENSE.txt | README.txt) echo "Program Files/$name/$1" ;;
    *) echo "$1" ;;
  esac
}
# expect_installed VST2_64 VST2_32: every file of the archive in its folder,
# the VST 2.4 DLLs in the two folders given, and nothing else new.
expect_installed() {
  local file target expected=()
  while IFS= read -r file; do
    target=$(installed_path "$file")
    case "$file" in
      "Program Files/VSTPlugins/"*) target="$1/$name.dll" ;;
      "Program Files (x86)/VSTPlugins/"*) target="$2/$name.dll" ;;
    esac
    cmp "$work/zip/$base/$file" "$drive/$target" || fail "$file is not installed as $target"
    expected+=("./$target")
  done < <(cd "$work/zip/$base" && find . -type f -printf '%P\n')
  expected+=("./Program Files/$name/Uninstall.exe")
  printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected.files"
  snapshot installed
  LC_ALL=C comm -13 "$work/before.files" "$work/installed.files" |
    while IFS= read -r entry; do [ -d "$drive/$entry" ] || echo "$entry"; done >"$work/new.files"
  diff -u "$work/expected.files" "$work/new.files" || fail "the installed files differ from the archive's"
  for value in DisplayName DisplayVersion UninstallString QuietUninstallString; do
    sed -n '/^view 64/,/^view 32/p' "$work/installed.reg" | grep -q "^    $value    " ||
      fail "the uninstall entry has no $value"
  done
  grep -q "DisplayVersion    REG_SZ    $version\$" "$work/installed.reg" || fail "the uninstall entry names another version"
  if sed -n '/^view 32/,$p' "$work/installed.reg" | grep -qF "\\$name"; then
    fail "the uninstall entry is in the 32-bit registry view"
  fi
  echo "installed: ${#expected[@]} files, uninstall entry registered"
}

started=$SECONDS
run_all "$setup" /S || fail "the silent install exited with $?"
echo "silent install in $((SECONDS - started)) s"
expect_installed "Program Files/VSTPlugins" "Program Files (x86)/VSTPlugins"

# The installed modules in the Windows builds' own test programs.
started=$SECONDS
declare -A program_files=([x86_64]='C:\Program Files' [i686]='C:\Program Files (x86)')
declare -A tree=([x86_64]=$tree64 [i686]=$tree32)
declare -A vst3_arch=([x86_64]=x86_64-win [i686]=x86-win)
for arch in x86_64 i686; do
  files=${program_files[$arch]}
  run "${tree[$arch]}/tools/dvq-bitcheck/dvq-bitcheck.exe" "$files\\VSTPlugins\\$name.dll" "Z:$work/bits-$arch.raw" ||
    fail "dvq-bitcheck.exe ($arch) on the installed VST 2.4 DLL"
  cmp "$linux_bits" "$work/bits-$arch.raw" || fail "the installed $arch VST 2.4 DLL gives other bits than the Linux module"
  bundle="$files\\Common Files\\VST3\\$name.vst3"
  DVQ_TEST_VST2_MODULE="$files\\VSTPlugins\\$name.dll" \
    DVQ_TEST_CLAP_MODULE="$files\\Common Files\\CLAP\\$name.clap" \
    DVQ_TEST_VST3_BUNDLE="$bundle" \
    DVQ_TEST_VST3_BINARY="$bundle\\Contents\\${vst3_arch[$arch]}\\$name.vst3" \
    run "${tree[$arch]}/tests/windows_tests.exe" --gtest_brief=1 \
    --gtest_filter='ClapEntry.*:ClapRender.*:Vst3Factory.TheModuleLoadsFromItsBundleAndFromItsBinary:Vst3Render.*' ||
    fail "windows_tests.exe ($arch) on the installed CLAP and VST 3 modules"
  echo "$arch: the installed VST 2.4, CLAP and VST 3 modules give the reference bits"
done
# The test program does load the module the environment names.
if DVQ_TEST_CLAP_MODULE='C:\nowhere\none.clap' run "$tree64/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter='ClapEntry.NamesOnePluginWithItsDescriptor' >"$work/nowhere.log" 2>&1; then
  fail "windows_tests.exe found a CLAP module where there is none"
fi
echo "installed modules checked in $((SECONDS - started)) s"

run_all "$drive/Program Files/$name/Uninstall.exe" /S || fail "the silent uninstall exited with $?"
same_as_before uninstalled "the uninstaller"
echo "uninstalled: drive_c and the uninstall keys are as before"

# The VST 2.4 folders chosen on the command line.
run_all "$setup" /S '/VST2DIR32=C:\Plugins\VST32' '/D=C:\Plugins\VST64' || fail "the silent install with /D= exited with $?"
expect_installed "Plugins/VST64" "Plugins/VST32"
run_all "$drive/Program Files/$name/Uninstall.exe" /S || fail "the silent uninstall exited with $?"
same_as_before uninstalled-again "the uninstaller after /D="
echo "/D= and /VST2DIR32= install into the folders they name, and uninstall from there"
