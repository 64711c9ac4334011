#!/usr/bin/env bash
# Prepares the tests' private Wine prefix: made once (wineboot), reported as Windows 10, its
# server kept alive with no pipes attached. Then runs every step in setup.d/ (each is given
# the prefix and the build folder and must be safe to run again).
set -euo pipefail
prefix=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/.tolvar-ready" ]; then
  rm -rf "$prefix"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wine winecfg /v win10 </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.tolvar-ready"
fi
# -p fails while a server is already running (fine) or one is still shutting down after the
# previous run's stop; the first client then starts a fresh one, so retry that briefly.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 && break
  [ $attempt = 10 ] && { echo "wine prefix: the server did not start" >&2; exit 1; }
  sleep 1
done

for step in "$here"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$prefix" "$build"
done
echo "wine prefix ready: $prefix ($(wine winecfg /v 2>/dev/null | tr -d '\r'))"
