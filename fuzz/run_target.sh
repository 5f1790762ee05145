#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from a fixed random seed, its
# written seeds and its regression corpus:
#   run_target.sh EXECUTABLE CORPUS_FOLDER WORK_FOLDER SECONDS
# A crash, leak, hang or sanitizer report fails the run; its input is left in
# WORK_FOLDER/artifacts/ and belongs in CORPUS_FOLDER once the fault is mended.
set -uo pipefail
exe=$1 corpus=$2 work=$3 seconds=$4
rm -rf "$work/seeds" "$work/grown"
mkdir -p "$work/seeds" "$work/grown" "$work/artifacts"
dirs=("$work/grown" "$work/seeds")
[ -d "$corpus" ] && dirs+=("$corpus")
QVO_FUZZ_SEED_DIR="$work/seeds" nice -n "${QVO_FUZZ_NICE:-0}" "$exe" -seed=1 -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=2048 ${QVO_FUZZ_MAX_LEN:+-max_len=$QVO_FUZZ_MAX_LEN} -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "${dirs[@]}"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "fuzz target $(basename "$exe") failed (exit $rc); its input is in $work/artifacts/:"
  echo "mend the fault, then copy the input into $corpus/ as a regression case"
fi
exit "$rc"
