#!/usr/bin/env bash
# Input of bench_digest: a 1 GiB file of random bytes (made once, kept in the build tree), and
# the median of three runs of md5sum, sha1sum and sha256sum on it once it is in the page cache,
# as the in-process runs find it. Prints the environment lines for the program.
# usage: digest.prepare.sh BUILD_DIR
set -euo pipefail
build=$1
data="$build/bench-data"
file="$data/digest-1gib.bin"
size=$((1 << 30))
mkdir -p "$data"
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" != "$size" ]; then
  echo "bench: making $file" >&2
  head -c "$size" /dev/urandom > "$file.part"
  mv "$file.part" "$file"
fi
cat "$file" > /dev/null

median_seconds() {  # command...
  local times=() i
  for i in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=("$(( end - start ))")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | awk '{ printf "%.6f", $1 / 1e9 }'
}

external=""
for tool in md5sum sha1sum sha256sum; do
  external+="$tool=$(median_seconds "$tool" "$file");"
done
echo "bench: outside times $external" >&2
echo "TOLVAR_BENCH_FILE=Z:${file//\//\\}"
echo "TOLVAR_BENCH_EXTERNAL=$external"
