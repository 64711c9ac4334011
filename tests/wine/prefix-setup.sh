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
# A server that is still shutting down (from a previous run's stop) refuses -p for a moment.
for attempt in 1 2 3 4 5; do
  if wineserver -p </dev/null >/dev/null 2>&1 && wine cmd /c exit </dev/null >/dev/null 2>&1; then
    break
  fi
  [ $attempt = 5 ] && { echo "wine prefix: the server did not start" >&2; exit 1; }
  wineserver -w 2>/dev/null || true
  sleep 1
done

for step in "$here"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$prefix" "$build"
done
echo "wine prefix ready: $prefix ($(wine winecfg /v 2>/dev/null | tr -d '\r'))"
