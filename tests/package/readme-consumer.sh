#!/usr/bin/env bash
# Builds and runs exactly the consumer the README shows: its files, its build commands and its
# run command are taken from the README's blocks marked <!-- consumer: NAME -->, against the SDK
# installed from this build, so the README cannot drift from what works.
#   readme-consumer.sh BUILD README
set -euo pipefail
build=$1 readme=$2
work="$build/readme-consumer"
rm -rf "$work"
mkdir -p "$work/src"
cmake --install "$build" --prefix "$work/sdk" >/dev/null

# Each marked block: the fenced block that follows the marker, written to src/NAME.
python3 - "$readme" "$work/src" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"<!-- consumer: (\S+) -->\s*```[a-z]*\n(.*?)```", text, re.S)
names = [name for name, _ in blocks]
for need in ("CMakeLists.txt", "main.cpp", "config.xml", "build.sh", "run.sh", "output.txt"):
    if need not in names:
        sys.exit(f"README: no block marked <!-- consumer: {need} -->")
for name, body in blocks:
    open(f"{sys.argv[2]}/{name}", "w", encoding="utf-8").write(body)
PY

cd "$work/src"
export TOLVAR_SDK="$work/sdk"
# "wine" in the README's commands runs in the build tree's private prefix here.
wine() { "$build/wine-run" "$@"; }
export -f wine
export build
echo "== build.sh"; cat build.sh
bash -euo pipefail build.sh
echo "== run.sh"; cat run.sh
out=$(bash -euo pipefail run.sh </dev/null 2>&1 | tr -d '\r')
echo "$out"
# The first line is the file's SHA-256 as sha256sum gives it; the rest is as the README shows.
want_digest="$(sha256sum config.xml | cut -d' ' -f1)  config.xml"
got_digest=$(head -n1 <<<"$out" | tr 'A-F' 'a-f')
[ "$got_digest" = "$want_digest" ] || { echo "readme consumer: digest line '$got_digest', expected '$want_digest'"; exit 1; }
[ "$(tail -n +2 <<<"$out")" = "$(tail -n +2 output.txt | sed '/^$/d')" ] ||
  { echo "readme consumer: output differs from the README's:"; cat output.txt; exit 1; }
# Only the two DLLs of the SDK beside the program: the run-time is linked in.
[ -f build/Tolvar.dll ] && [ -f build/VxLogger.dll ] || { echo "readme consumer: the DLLs were not copied beside the program"; exit 1; }
echo "readme consumer: built and ran as the README shows"
