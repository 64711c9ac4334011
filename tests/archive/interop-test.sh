#!/usr/bin/env bash
# Zip interop, both directions, on one generated tree:
#   1. Info-ZIP zip (plain, without folder entries, with -P, partly encrypted), 7z (plain and
#      ZipCrypto) and Python's zipfile (deflated, stored, UTF-8 names) make archives of it;
#   2. zip_interop_tests.exe (under Wine) extracts them with ZipCompress::UnCompress and
#      compares with the tree, and makes archives of the tree with ToZip and ZipingFiles;
#   3. unzip -t, 7z t and zipfile read those back, with every byte compared to the tree.
# usage: interop-test.sh BUILD_DIR
set -euo pipefail
build=$1
work="$build/archive-interop"
rm -rf "$work"
mkdir -p "$work/archives" "$work/out" "$work/linktarget" "$work/outside"
password="interop secret"

python3 - "$work/tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20240501)
def put(rel, data):
    path = os.path.join(root, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
words = b"printer vendor driver archive folder entry deflate stored header ".split()
put("readme.txt", b"Tolvar interop tree\r\n")
put("empty.txt", b"")
put("text/log.txt", b" ".join(rng.choice(words) for _ in range(60000)))
put("text/nested/deeper/notes.md", b"# notes\n" * 500)
put("bin/random.bin", bytes(rng.getrandbits(8) for _ in range(200000)))
put("bin/zeros.bin", bytes(100000))
put("bin/one.byte", b"\x00")
EOF

tree="$work/tree"
( cd "$tree"
  zip -q -r -X ../archives/infozip.zip .
  zip -q -r -X -D ../archives/infozip-nodirs.zip .
  zip -q -r -X -P "$password" ../archives/infozip-password.zip .
  zip -q -r -X -P "$password" ../archives/infozip-mixed.zip text
  zip -q -r -X ../archives/infozip-mixed.zip readme.txt empty.txt bin
  7z a -tzip -bd -bso0 -bsp0 ../archives/7z.zip . >/dev/null
  7z a -tzip -bd -bso0 -bsp0 -p"$password" -mem=ZipCrypto ../archives/7z-password.zip . >/dev/null )

python3 - "$work" <<'EOF'
import os, sys, zipfile
work = sys.argv[1]
tree = os.path.join(work, "tree")
def add_tree(name, method):
    with zipfile.ZipFile(os.path.join(work, "archives", name), "w", method) as z:
        for folder, dirs, files in sorted(os.walk(tree)):
            dirs.sort()
            for f in sorted(files):
                full = os.path.join(folder, f)
                z.write(full, os.path.relpath(full, tree))
add_tree("python.zip", zipfile.ZIP_DEFLATED)
add_tree("python-stored.zip", zipfile.ZIP_STORED)
with zipfile.ZipFile(os.path.join(work, "archives", "python-utf8.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("caf\u00e9/cr\u00e8me.txt", "br\u00fbl\u00e9e\n".encode())
with zipfile.ZipFile(os.path.join(work, "archives", "python-cjk.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("\u65e5\u672c.txt", b"x")
with zipfile.ZipFile(os.path.join(work, "archives", "through-link.zip"), "w") as z:
    z.writestr("escape/planted.txt", b"must not leave the target")
with zipfile.ZipFile(os.path.join(work, "archives", "race.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("victim/", b"")
    for i in range(1, 2001):
        z.writestr("victim/f%04d" % i, b"entry %d\n" % i)
for name in ("python-utf8.zip", "python-cjk.zip"):
    assert all(i.flag_bits & 0x800 for i in zipfile.ZipFile(os.path.join(work, "archives", name)).infolist())
EOF
ln -s ../outside "$work/linktarget/escape"
# File links already in a target: one to a file outside, one dangling into the outside folder.
mkdir -p "$work/filelinks" "$work/outside-files"
printf 'canary\n' > "$work/outside-files/victim.txt"
ln -s ../outside-files/victim.txt "$work/filelinks/victim.txt"
ln -s ../outside-files/dangling.txt "$work/filelinks/dangling.txt"
# A tree for ToZip with a file link and a folder link out of it.
mkdir -p "$work/linktree/sub" "$work/outside-secret"
printf 'secret\n' > "$work/outside-secret/secret.txt"
printf 'mine\n' > "$work/linktree/sub/mine.txt"
ln -s ../outside-secret/secret.txt "$work/linktree/leak.txt"
ln -s ../../outside-secret "$work/linktree/sub/dirlink"
# The race: once the Windows side has written the sixth file of race.zip's folder (it makes
# "go" then), the folder is renamed from the Linux side, where Wine's share modes do not
# reach, and a link to outside-race takes its place; "done" says so. Bounded: 60 s at most.
mkdir -p "$work/race/target" "$work/outside-race"
( for _ in $(seq 6000); do [ -e "$work/race/go" ] && break; sleep 0.01; done
  if [ -e "$work/race/go" ]; then
    mv "$work/race/target/victim" "$work/race/target/victim.moved" &&
      ln -s ../../outside-race "$work/race/target/victim" && touch "$work/race/done"
  fi ) &
race_helper=$!

# The Windows side, in the build tree's prefix; the work folder through drive Z: (the root).
winwork="Z:$(echo "$work" | tr / '\\')"
set +e
TOLVAR_INTEROP_DIR="$winwork" VXLOGGER_FILE=- "$build/wine-run" "$build/bin/zip_interop_tests.exe" --gtest_color=no \
    </dev/null 2>&1 | tr -d '\r'
status=${PIPESTATUS[0]}
set -e
kill "$race_helper" 2>/dev/null || true
wait "$race_helper" 2>/dev/null || true
[ "$status" = 0 ] || { echo "interop: the Windows side failed ($status)"; exit 1; }

# Back: the archives made by the library, read by the other tools.
fail=0
for zip in "$work/made/tozip.zip" "$work/made/ziping.zip"; do
  echo "== $(basename "$zip")"
  unzip -tq "$zip" || { echo "unzip -t failed on $zip"; fail=1; }
  7z t -bd -bso0 -bsp0 "$zip" >/dev/null || { echo "7z t failed on $zip"; fail=1; }
done
python3 - "$work" <<'EOF' || fail=1
import os, sys, zipfile
work = sys.argv[1]
tree = os.path.join(work, "tree")
def tree_files(top_only):
    out = {}
    for folder, dirs, files in os.walk(tree):
        for f in files:
            rel = os.path.relpath(os.path.join(folder, f), tree)
            if top_only and os.sep in rel:
                continue
            out[rel] = open(os.path.join(folder, f), "rb").read()
    return out
ok = True
for name, top_only in (("tozip.zip", False), ("ziping.zip", True)):
    with zipfile.ZipFile(os.path.join(work, "made", name)) as z:
        bad = z.testzip()
        if bad:
            print(f"zipfile: {name}: bad CRC in {bad}"); ok = False
        # The library writes the names of the original format: ANSI, "\" between folders.
        got = {i.filename.replace("\\", "/"): z.read(i) for i in z.infolist()}
        want = {k.replace(os.sep, "/"): v for k, v in tree_files(top_only).items()}
        if got != want:
            print(f"zipfile: {name}: entries differ: {sorted(set(got) ^ set(want))} "
                  f"{[k for k in got if k in want and got[k] != want[k]]}"); ok = False
        if any(i.flag_bits & 0x800 for i in z.infolist()):
            print(f"zipfile: {name}: a name is flagged UTF-8"); ok = False
print("zipfile: read back" if ok else "zipfile: FAILED")
sys.exit(0 if ok else 1)
EOF
# The same bytes through unzip's and 7z's extraction. unzip turns the "\" of these MS-DOS-made
# names into folders (with a warning that exits 1); 7z on Linux keeps it in the file name.
unzip -qo "$work/made/tozip.zip" -d "$work/back-unzip" 2>/dev/null || [ $? = 1 ]
7z x -bd -bso0 -bsp0 -o"$work/back-7z" "$work/made/tozip.zip" >/dev/null
python3 - "$work" <<'EOF' || fail=1
import os, sys
work = sys.argv[1]
def files(top):
    out = {}
    for folder, dirs, names in os.walk(top):
        for f in names:
            rel = os.path.relpath(os.path.join(folder, f), top).replace("\\", "/")
            out[rel] = open(os.path.join(folder, f), "rb").read()
    return out
want = files(os.path.join(work, "tree"))
ok = True
for tool in ("unzip", "7z"):
    got = files(os.path.join(work, "back-" + tool))
    if got != want:
        print(f"{tool}: extracted files differ: {sorted(set(got) ^ set(want))}"); ok = False
print("unzip, 7z: extracted the same bytes" if ok else "unzip, 7z: FAILED")
sys.exit(0 if ok else 1)
EOF
[ $fail = 0 ] && echo "interop: all tools agree"
exit $fail
