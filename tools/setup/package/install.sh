#!/usr/bin/env bash
# Installs Gmk-5804-DVQ from this folder, or removes what an earlier run
# installed.
#
#   ./install.sh [--user]      ~/.vst, ~/.lv2, ~/.clap, ~/.vst3, ~/.local/bin,
#                              ~/.local/share/man/man1 (the default)
#   ./install.sh --system      /usr/local/lib/{vst,lv2,clap,vst3}, /usr/local/bin,
#                              /usr/local/share/man/man1
#   ./install.sh --uninstall [--user|--system]
#   --force                    replace files that are in the way
#
# Every file and every folder it creates is written to a manifest
# (~/.local/share/gmk-5804-dvq/installed-files, or under /usr/local/share);
# --uninstall removes exactly those, and a folder only when it is empty.
set -euo pipefail

usage() {
  sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//'
  exit "$1"
}

scope=user action=install force=false
for argument in "$@"; do
  case $argument in
    --user) scope=user ;;
    --system) scope=system ;;
    --uninstall) action=uninstall ;;
    --force) force=true ;;
    -h | --help) usage 0 ;;
    *) echo "install.sh: unknown option: $argument" >&2; usage 2 >&2 ;;
  esac
done

if [ "$scope" = user ]; then
  if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
    echo "install.sh: HOME is not set to a folder" >&2
    exit 1
  fi
  vst=$HOME/.vst lv2=$HOME/.lv2 clap=$HOME/.clap vst3=$HOME/.vst3
  bin=$HOME/.local/bin man=$HOME/.local/share/man/man1
  records=$HOME/.local/share/gmk-5804-dvq
else
  vst=/usr/local/lib/vst lv2=/usr/local/lib/lv2 clap=/usr/local/lib/clap vst3=/usr/local/lib/vst3
  bin=/usr/local/bin man=/usr/local/share/man/man1
  records=/usr/local/share/gmk-5804-dvq
fi
manifest=$records/installed-files
roots=("$vst" "$lv2" "$clap" "$vst3" "$bin" "$man" "$records")

# Whether PATH is one this script may create or remove: one of the
# destination folders, a file or folder inside one, or a parent of one.
inside_roots() {
  local path=$1 root
  for root in "${roots[@]}"; do
    case $root/ in "$path"/*) return 0 ;; esac
    case $path/ in "$root"/*) return 0 ;; esac
  done
  return 1
}

uninstall() {
  if [ ! -f "$manifest" ]; then
    echo "install.sh: nothing to remove: $manifest does not exist"
    return 0
  fi
  local entries=() kind path i removed=0
  mapfile -t entries <"$manifest"
  # Last in, first out: the files, then their folders, deepest first.
  for ((i = ${#entries[@]} - 1; i >= 0; i--)); do
    kind=${entries[i]%% *} path=${entries[i]#* }
    if ! inside_roots "$path"; then
      echo "install.sh: not removing $path: outside the folders this script installs to" >&2
      continue
    fi
    case $kind in
      f) if [ -f "$path" ] || [ -L "$path" ]; then rm -f -- "$path" && removed=$((removed + 1)); fi ;;
      d) if [ -d "$path" ]; then rmdir -- "$path" 2>/dev/null || true; fi ;;
      *) echo "install.sh: $manifest: unreadable line: ${entries[i]}" >&2 ;;
    esac
  done
  echo "removed $removed files installed by install.sh --$scope"
}

if [ "$action" = uninstall ]; then
  uninstall
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
for item in vst/Gmk-5804-DVQ.so lv2/Gmk-5804-DVQ.lv2 clap/Gmk-5804-DVQ.clap vst3/Gmk-5804-DVQ.vst3 \
            bin/dvq-render man/dvq-render.1; do
  if [ ! -e "$here/$item" ]; then
    echo "install.sh: $here/$item is missing; run this script from the unpacked archive" >&2
    exit 1
  fi
done

# What goes where: source in this folder, then its destination.
pairs=()
add_tree() {  # SOURCE DESTINATION: a file, or every file under a folder
  local source=$1 destination=$2 file
  if [ -d "$source" ]; then
    while IFS= read -r -d '' file; do
      pairs+=("$file" "$destination/${file#"$source"/}")
    done < <(find "$source" -type f -print0 | sort -z)
  else
    pairs+=("$source" "$destination")
  fi
}
add_tree "$here/vst/Gmk-5804-DVQ.so" "$vst/Gmk-5804-DVQ.so"
add_tree "$here/lv2/Gmk-5804-DVQ.lv2" "$lv2/Gmk-5804-DVQ.lv2"
add_tree "$here/clap/Gmk-5804-DVQ.clap" "$clap/Gmk-5804-DVQ.clap"
add_tree "$here/vst3/Gmk-5804-DVQ.vst3" "$vst3/Gmk-5804-DVQ.vst3"
add_tree "$here/bin/dvq-render" "$bin/dvq-render"
add_tree "$here/man/dvq-render.1" "$man/dvq-render.1"

# A new version replaces the files of the one installed before; any other
# file in the way stops the installation before anything is changed.
declare -A ours=()
if [ -f "$manifest" ]; then
  while IFS= read -r line; do
    [ "${line%% *}" = f ] && ours[${line#* }]=1
  done <"$manifest"
fi
conflicts=()
for ((i = 1; i < ${#pairs[@]}; i += 2)); do
  if { [ -e "${pairs[i]}" ] || [ -L "${pairs[i]}" ]; } && [ -z "${ours[${pairs[i]}]:-}" ]; then
    conflicts+=("${pairs[i]}")
  fi
done
if [ ${#conflicts[@]} -ne 0 ] && [ "$force" != true ]; then
  echo "install.sh: these files exist and were not installed by this script:" >&2
  printf '  %s\n' "${conflicts[@]}" >&2
  echo "remove them, or run again with --force to replace them (--uninstall then removes them)" >&2
  exit 1
fi
if [ -f "$manifest" ]; then
  uninstall
fi

entries=()
make_folder() {  # every missing folder on the way to FOLDER, recorded
  local folder=$1
  [ -d "$folder" ] && return 0
  make_folder "$(dirname "$folder")"
  mkdir -- "$folder"
  entries+=("d $folder")
}
write_manifest() {
  printf '%s\n' "${entries[@]}" >"$manifest.new"
  mv -f -- "$manifest.new" "$manifest"
}
# The manifest first, so that its folders are removed last; it is written
# again after every file, so that a failed run can still be undone.
make_folder "$records"
entries+=("f $manifest")
write_manifest
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  source=${pairs[i]} destination=${pairs[i + 1]}
  make_folder "$(dirname "$destination")"
  mode=0644
  [ -x "$source" ] && mode=0755
  entries+=("f $destination")
  write_manifest
  install -m "$mode" -- "$source" "$destination"
done
echo "installed Gmk-5804-DVQ in $vst, $lv2, $clap, $vst3; dvq-render in $bin"
echo "(the list of installed files: $manifest)"
if [ "$scope" = user ]; then
  case :$PATH: in *":$bin:"*) ;; *) echo "note: $bin is not in PATH" ;; esac
fi
