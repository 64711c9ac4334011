#!/usr/bin/env bash
# Link fixture of the directory-scan test, which only the Linux side of the prefix can make
# (Wine shows a Linux symlink to a folder inside drive_c as a folder with
# FILE_ATTRIBUTE_REPARSE_POINT, and cannot make one itself).
#   40-streams-fixtures.sh <prefix> <build-dir> [up|down]     (default: up)
# C:\tolvar-stream-links\scan holds a link back to itself (a cycle) and a link to
# C:\tolvar-stream-links\outside; a scan must list the links and never walk through them.
# Links never point at an empty folder (Wine's RemoveDirectoryW on such a link deletes the
# target).
set -euo pipefail
prefix=$1
mode=${3:-up}
base=$prefix/drive_c/tolvar-stream-links
rm -rf "$base"  # rm does not follow the links inside
[ "$mode" = down ] && exit 0
mkdir -p "$base/scan/sub" "$base/outside"
printf 'top\n' > "$base/scan/top.txt"
printf 'sub\n' > "$base/scan/sub/file.txt"
printf 'outside\n' > "$base/outside/outside.txt"
ln -s .. "$base/scan/sub/loop"
ln -s ../../outside "$base/scan/sub/to-outside"
