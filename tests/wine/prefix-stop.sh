#!/usr/bin/env bash
# Ends the tests' use of the private prefix: every step in teardown.d/ puts back what its
# setup step changed (each is given the prefix and the build folder), then the server stops.
prefix=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
for step in "$here"/teardown.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$prefix" "$build" || echo "prefix stop: $step failed" >&2
done
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
exit 0
