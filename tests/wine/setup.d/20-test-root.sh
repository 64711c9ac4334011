#!/usr/bin/env bash
# Trusts the build's test root CA inside the tests' own Wine prefix (never another prefix).
#   20-test-root.sh <prefix> <build-dir>
# Runs again only when the root changes (its digest is kept in the prefix).
set -euo pipefail
prefix=$1
build=$2
root="$build/pki/root.der"
tool="$build/bin/install_test_root.exe"
mark="$prefix/.tolvar-test-root.sha256"

if [ ! -f "$root" ] || [ ! -f "$tool" ]; then
  echo "test root: $root or $tool not built; signature tests will not find a trusted root" >&2
  exit 0
fi
digest=$(sha256sum "$root" | cut -d' ' -f1)
if [ -f "$mark" ] && [ "$(cat "$mark")" = "$digest" ]; then
  exit 0
fi
# Wine needs a Windows path for the file: the build tree is reached through Z:.
win_root="Z:$(printf '%s' "$root" | tr '/' '\\')"
if WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
     wine "$tool" "$win_root" </dev/null >/dev/null 2>"$prefix/.tolvar-test-root.err"; then
  printf '%s\n' "$digest" > "$mark"
  rm -f "$prefix/.tolvar-test-root.err"
else
  echo "test root: install_test_root failed: $(cat "$prefix/.tolvar-test-root.err" 2>/dev/null)" >&2
  exit 1
fi
