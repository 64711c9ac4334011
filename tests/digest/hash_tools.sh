#!/usr/bin/env bash
# `tolvar hash` (the library's file digests) against md5sum, sha1sum and sha256sum run here,
# on the Linux side, on the same files: empty, "abc", the million-"a" text, files across the
# read blocks, a Unicode name, a name in a subfolder written with "\", and a sparse file above
# 4 GiB (no disk used). Then `sha256sum -c` checks tolvar's own output.
# usage: hash_tools.sh WINE_RUN TOLVAR_EXE WORK_DIR
set -euo pipefail
wine_run=$1 tolvar=$2 work=$3
rm -rf "$work"
mkdir -p "$work/sub"
trap 'rm -rf "$work"' EXIT
cd "$work"

: > empty.bin
printf abc > abc.txt
head -c 1000000 /dev/zero | tr '\0' a > million-a.txt
head -c $((8192 * 3 + 5)) /dev/urandom > blocks.bin
head -c $((2 * 1024 * 1024 + 5)) /dev/urandom > 'Grüße 東京 ☃.bin'
printf 'inner' > sub/inner.txt
linux_names=(empty.bin abc.txt million-a.txt blocks.bin 'Grüße 東京 ☃.bin' sub/inner.txt)
# Names are printed as given: "/" works on both sides (Windows takes it as a separator too).
windows_names=("${linux_names[@]}")

tolvar_hash() { "$wine_run" "$tolvar" hash "$@" </dev/null; }

status=0
compare() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    status=1
  else
    echo "ok: $1"
  fi
}

for algo in md5 sha1 sha256; do
  compare "$algo" "$("${algo}sum" "${linux_names[@]}")" "$(tolvar_hash "--$algo" "${windows_names[@]}")"
done
compare "SHA-256 is the default" "$(sha256sum abc.txt)" "$(tolvar_hash abc.txt)"

tolvar_hash "${windows_names[@]}" > sums.txt
if sha256sum -c --quiet sums.txt; then echo "ok: sha256sum -c accepts the output"; else echo "FAIL: sha256sum -c"; status=1; fi
# An absolute Linux path stays that path (not "Z:/..."), so sha256sum -c finds it.
compare "an absolute path as given" "$(sha256sum "$PWD/abc.txt")" "$(tolvar_hash "$PWD/abc.txt")"
compare "a name with \\ as given" "$(sha256sum abc.txt | cut -d' ' -f1)  .\\abc.txt" "$(tolvar_hash '.\abc.txt')"

# tolvar hash -c checks what sha256sum wrote, and sha256sum's own list, as sha256sum -c does.
sha256sum "${linux_names[@]}" > linux-sums.txt
compare "hash -c of sha256sum's list" "$(sha256sum -c linux-sums.txt)" "$("$wine_run" "$tolvar" hash -c linux-sums.txt </dev/null | tr -d '\r')"
compare "hash -c reads the list from stdin" "$(sha256sum -c - < linux-sums.txt)" \
        "$("$wine_run" "$tolvar" hash -c - < linux-sums.txt | tr -d '\r')"
cp abc.txt changed.txt; sha256sum changed.txt abc.txt > two.txt; printf x >> changed.txt
set +e
out=$("$wine_run" "$tolvar" hash -c two.txt 2>/dev/null </dev/null | tr -d '\r'); rc=$?
set -e
compare "hash -c names a mismatch" "$(sha256sum -c two.txt 2>/dev/null)" "$out"
compare "hash -c exit code on a mismatch" 1 "$rc"
compare "hash of standard input" "$(sha256sum - < blocks.bin)" "$("$wine_run" "$tolvar" hash - < blocks.bin)"

# A missing file: reported on stderr, the others still hashed, exit code 1 (as sha256sum does).
set +e
out=$(tolvar_hash abc.txt missing.bin 2>err.txt); rc=$?
set -e
compare "missing file keeps the others" "$(sha256sum abc.txt)" "$out"
compare "missing file exit code" 1 "$rc"
grep -q 'missing.bin' err.txt || { echo "FAIL: no message for the missing file"; status=1; }

# On a console (a pseudo-terminal made by `script`), a file above 64 MiB shows a progress line
# on standard error, and the digest is still the right one.
if command -v script >/dev/null; then
  truncate -s $((80 * 1024 * 1024)) sparse-80m.bin
  printf 'x' >> sparse-80m.bin
  script -qec "$(printf '%q ' "$wine_run" "$tolvar" hash --sha1 sparse-80m.bin)" typescript </dev/null >/dev/null
  shown=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' typescript | tr -d '\r')
  expected=$(sha1sum sparse-80m.bin | cut -d' ' -f1)
  if grep -q '100%' <<<"$shown" && grep -q "$expected" <<<"$shown"; then
    echo "ok: progress line on a console, then the digest"
  else
    echo "FAIL: console progress"; printf '%s\n' "$shown" | tail -5; status=1
  fi
else
  echo "skipped: no 'script' command for a pseudo-terminal"
fi

# Above 4 GiB: sizes and counts must not wrap at 32 bits. The sparse file costs no disk; MD5
# is the fastest of the three, and the size path is the same for all.
truncate -s $((4 * 1024 * 1024 * 1024 + 4099)) sparse-over-4g.bin
printf 'end' | dd of=sparse-over-4g.bin bs=1 seek=$((4 * 1024 * 1024 * 1024 + 100)) conv=notrunc status=none
compare "md5 of a sparse file above 4 GiB" "$(md5sum sparse-over-4g.bin)" "$(tolvar_hash --md5 sparse-over-4g.bin)"
exit $status
