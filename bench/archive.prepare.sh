#!/usr/bin/env bash
# Inputs of bench_archive: a generated tree of about 200 MiB (small and large text files, and
# random files that do not compress), and Info-ZIP's own times on it, measured here natively:
#   zip -r -6 of the tree, and unzip of that archive.
# Prints NAME=VALUE lines for `scripts/dev bench`; everything else goes to stderr.
# usage: archive.prepare.sh BUILD_DIR
set -euo pipefail
build=$1
work="$build/bench-archive"
tree="$work/tree"
mkdir -p "$work"

# The tree is made once (its recipe is the stamp) and kept between runs.
recipe="v1: 1600 x 16 KiB text, 300 x 256 KiB text, 100 x 1 MiB random, 20 folders"
if [ "$(cat "$work/.tree" 2>/dev/null)" != "$recipe" ]; then
  echo "archive bench: generating the tree ($recipe)" >&2
  rm -rf "$tree"
  python3 - "$tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1234)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(4000)]
line = lambda: b" ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + b"\r\n"
corpus = b"".join(line() for _ in range(70000))  # about 4 MiB of word soup
def folder(i):
    path = os.path.join(root, "f%02d" % (i % 20), "sub%d" % (i % 3))
    os.makedirs(path, exist_ok=True)
    return path
def text(size):
    start = rng.randrange(0, len(corpus) - size)
    return corpus[start:start + size]
for i in range(1600):
    open(os.path.join(folder(i), "small%04d.txt" % i), "wb").write(text(16 << 10))
for i in range(300):
    open(os.path.join(folder(i), "large%03d.log" % i), "wb").write(text(256 << 10))
for i in range(100):
    open(os.path.join(folder(i), "random%03d.bin" % i), "wb").write(rng.randbytes(1 << 20))
EOF
  echo "$recipe" >"$work/.tree"
fi

seconds() { python3 -c 'import sys; print("%.6f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$1" "$2"; }
best=""
best_of() {  # best_of CMD...: the best of two runs, in seconds
  local t0 t1 s b=""
  for _ in 1 2; do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    s=$(seconds "$t0" "$t1")
    if [ -z "$b" ] || python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' "$s" "$b"; then b=$s; fi
  done
  best=$b
}
zip_tree() { rm -f "$work/infozip.zip"; (cd "$tree" && zip -q -r -6 "$work/infozip.zip" .); }
unzip_tree() { rm -rf "$work/unzip-out"; unzip -q -o "$work/infozip.zip" -d "$work/unzip-out"; }
best_of zip_tree
zip_seconds=$best
best_of unzip_tree
unzip_seconds=$best
rm -rf "$work/unzip-out"
echo "archive bench: Info-ZIP zip -r -6 ${zip_seconds}s, unzip ${unzip_seconds}s" >&2

winwork="Z:${work//\//\\}"
echo "TOLVAR_BENCH_ARCHIVE_DIR=$winwork"
echo "TOLVAR_BENCH_EXTERNAL=${TOLVAR_BENCH_EXTERNAL:+$TOLVAR_BENCH_EXTERNAL;}infozip_zip=$zip_seconds;infozip_unzip=$unzip_seconds"
