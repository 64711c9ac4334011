#!/usr/bin/env bash
# `tolvar zip` makes archives the Linux tools read without a warning and unpack to the same tree
# (empty folders included): unzip -t / -l / -d, 7z l / x and Python's zipfile; and `tolvar ls`
# and `tolvar unzip` read what Python writes with UTF-8 names.
# usage: zip-roundtrip.sh BUILD_DIR
set -euo pipefail
build=$1
work="$build/cli-zip-roundtrip"
rm -rf "$work"
mkdir -p "$work"
tolvar() { VXLOGGER_FILE=- "$build/wine-run" "$build/bin/tolvar.exe" "$@" </dev/null 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
fail=0
bad() { echo "FAILED: $*"; fail=1; }

python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
def put(rel, data):
    path = os.path.join(root, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
put("dir with space/b c.txt", b"two words\n")
put("dir with space/deeper/x.bin", bytes(rng.getrandbits(8) for _ in range(70000)))
put("top.txt", b"top\r\n")
put("zero.txt", b"")
os.makedirs(os.path.join(root, "empty folder"))
os.makedirs(os.path.join(root, "dir with space", "empty inside"))
PY

cd "$work"
out=$(tolvar zip made.zip tree) || bad "tolvar zip: $out"
echo "$out"

# unzip: exit code 0 and no warning (a "\" separator would give one and exit code 1).
t=$(unzip -t made.zip 2>&1) || bad "unzip -t exited $?: $t"
case "$t" in *backslash*|*warning*) bad "unzip -t warned: $t" ;; esac
l=$(unzip -l made.zip 2>&1) || bad "unzip -l exited $?"
for name in "tree/" "tree/empty folder/" "tree/dir with space/empty inside/" "tree/dir with space/b c.txt"; do
  grep -qF -- " $name" <<<"$l" || bad "unzip -l does not list '$name'"
done
unzip -q made.zip -d back-unzip 2>&1 || bad "unzip -d exited $?"

s=$(7z l made.zip 2>&1) || bad "7z l exited $?"
grep -qF "tree/dir with space/empty inside" <<<"$s" || bad "7z l: $s"
7z x -bd -bso0 -bsp0 -oback-7z made.zip >/dev/null || bad "7z x exited $?"

python3 - made.zip back-python <<'PY' || fail=1
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None, "zipfile: a CRC does not match"
    for info in z.infolist():
        assert "\\" not in info.filename, "zipfile: a name uses '\\': " + info.filename
    z.extractall(sys.argv[2])
PY

# Every tool gives back the same tree: files with their bytes, and the empty folders.
python3 - tree back-unzip/tree back-7z/tree back-python/tree <<'PY' || fail=1
import os, sys
def tree(top):
    out = {}
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        out[rel + "/"] = None
        for f in files:
            out[os.path.join(rel, f)] = open(os.path.join(folder, f), "rb").read()
    return out
want = tree(sys.argv[1])
ok = True
for other in sys.argv[2:]:
    got = tree(other)
    if got != want:
        print(f"{other}: differs: {sorted(set(got) ^ set(want))} "
              f"{[k for k in got if k in want and got[k] != want[k]]}")
        ok = False
print("unzip, 7z, zipfile: the same tree back" if ok else "FAILED: the trees differ")
sys.exit(0 if ok else 1)
PY

# The other way: names flagged UTF-8 by Python, listed and extracted by tolvar.
python3 - utf8.zip <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("caf\u00e9/gr\u00fc\u00dfe.txt", b"hello")
    z.writestr("caf\u00e9/leer/", b"")
PY
cafe=$'caf\xc3\xa9' gruesse=$'gr\xc3\xbc\xc3\x9fe.txt'
ls_out=$(tolvar ls utf8.zip) || bad "tolvar ls exited $?"
[ "$ls_out" = "$cafe/$gruesse"$'\n'"$cafe/leer/" ] || bad "tolvar ls printed: $ls_out"
tolvar unzip utf8.zip back-tolvar >/dev/null || bad "tolvar unzip exited $?"
[ "$(cat "back-tolvar/$cafe/$gruesse" 2>/dev/null)" = hello ] || bad "tolvar unzip: $(find back-tolvar)"
[ -d "back-tolvar/$cafe/leer" ] || bad "tolvar unzip: no empty folder"

[ $fail = 0 ] && echo "zip round trip: all tools agree"
exit $fail
