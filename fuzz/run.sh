#!/usr/bin/env bash
# run.sh SEEDS_EXE FUZZ_EXE CORPUS_DIR REGRESSIONS.txt runs N | seconds N
# Writes the seeds (and runs each once), then fuzzes from them for N runs or N seconds.
# A crash leaves crash-* files in CORPUS_DIR/../findings; add the input to the regressions file
# (hex, one input per line) so the ordinary tests replay it.
set -euo pipefail
seeds_exe=$1 fuzz_exe=$2 corpus=$3 regressions=$4 mode=$5 count=$6
rm -rf "$corpus"
mkdir -p "$corpus" "$corpus/../findings"
if [ -f "$regressions" ]; then "$seeds_exe" "$corpus" "$regressions"; else "$seeds_exe" "$corpus"; fi
case "$mode" in
  runs) limit=(-runs="$count") ;;
  seconds) limit=(-max_total_time="$count") ;;
  *) echo "run.sh: mode is runs or seconds" >&2; exit 2 ;;
esac
# -seed fixes the mutation sequence, so the bounded run is the same every time.
exec "$fuzz_exe" "${limit[@]}" -seed=1 -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
     -artifact_prefix="$corpus/../findings/" -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
