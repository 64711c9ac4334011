#!/usr/bin/env bash
# Fixtures of the file tests that only the Linux side of the prefix can make.
#   30-files-fixtures.sh <prefix> <build-dir> [up|down]     (default: up)
#
# Links: Wine shows a Linux symlink to a folder inside drive_c as a folder with
# FILE_ATTRIBUTE_REPARSE_POINT, and cannot make one itself. Under C:\tolvar-links every tree in
# trees\ holds links to C:\tolvar-links\canary (a folder with files, outside the trees) and a
# link back to the tree itself (a cycle). The tree walks must leave the canary as it is. Links
# never point at an empty folder: Wine's RemoveDirectoryW on such a link deletes the target.
# No file symlinks: Wine shows them as plain files, and deleting one deletes its target.
#
# Drives: D: and F: fixed, E: removable and N: network, each a dosdevices link to a folder of
# the build tree. Drive types are read when the server starts, so setting them restarts the
# server once; this runs before any test. "down" puts every letter and value back.
set -euo pipefail
prefix=$1
build=$2
mode=${3:-up}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

links=$prefix/drive_c/tolvar-links
drives=$build/files-drives
letters="d e f n"
declare -A types=([e]=floppy [n]=network)
drives_key='HKLM\Software\Wine\Drives'

drive_type() {  # the value stored for letter $1, or ""
  wine reg query "$drives_key" /v "$1:" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v name="$1:" '$1 == name { print $3 }'
}

ours() {  # the dosdevices entry $1 is a link into our drives folder
  [ -L "$1" ] && case "$(readlink "$1")" in "$drives"/*) return 0 ;; esac
  return 1
}

if [ "$mode" = down ]; then
  rm -rf "$links"  # rm does not follow the links inside
  for l in $letters; do
    if ours "$prefix/dosdevices/$l:"; then rm -f "$prefix/dosdevices/$l:"; fi
  done
  for l in "${!types[@]}"; do
    if [ "$(drive_type "$l")" = "${types[$l]}" ]; then
      wine reg delete "$drives_key" /v "$l:" /f </dev/null >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$drives"
  exit 0
fi

# ---- links ------------------------------------------------------------------------------------
rm -rf "$links"
mkdir -p "$links/canary/inner" "$links/trees"
printf 'canary one\n' > "$links/canary/keep1.txt"
printf 'canary two\n' > "$links/canary/inner/keep2.txt"
for name in DeleteDeepDirectory DeleteDeepDirectoryW DeletePathFiles DeleteDirectory GetFolderAllFile \
            FileUtilsGetFolderAllFile; do
  tree=$links/trees/$name
  mkdir -p "$tree/sub/deeper"
  printf 'top\n' > "$tree/top.txt"
  printf 'sub\n' > "$tree/sub/file.txt"
  printf 'deeper\n' > "$tree/sub/deeper/file.txt"
  ln -s ../../../canary "$tree/sub/to-canary"    # relative
  ln -s "$links/canary" "$tree/abs-canary"       # absolute
  ln -s .. "$tree/sub/loop"                      # back to the tree itself
done

# ---- drives -----------------------------------------------------------------------------------
for l in $letters; do
  mkdir -p "$drives/$l"
  entry=$prefix/dosdevices/$l:
  if [ -e "$entry" ] || [ -L "$entry" ]; then
    ours "$entry" || { echo "files fixtures: $l: is in use in the prefix; left alone" >&2; continue; }
  fi
  ln -sfn "$drives/$l" "$entry"
done
restart=no
for l in "${!types[@]}"; do
  if [ "$(drive_type "$l")" != "${types[$l]}" ]; then
    wine reg add "$drives_key" /v "$l:" /d "${types[$l]}" /f </dev/null >/dev/null 2>&1
    restart=yes
  fi
done
if [ $restart = yes ]; then
  wineserver -k || true
  wineserver -w || true
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 && break
    [ $attempt = 10 ] && { echo "files fixtures: the server did not start again" >&2; exit 1; }
    sleep 1
  done
fi
