#!/usr/bin/env bash
# Runs one fuzz target from a fixed random seed, its written seeds and its
# regression corpus, for a number of inputs or a time:
#   run_target.sh EXECUTABLE CORPUS_FOLDER WORK_FOLDER runs=N|seconds=S
# A crash, leak, hang or sanitizer report fails the run; its input is left in
# WORK_FOLDER/artifacts/ and belongs in CORPUS_FOLDER once the fault is mended.
set -uo pipefail
exe=$1 corpus=$2 work=$3 bound=$4
case $bound in
  runs=[0-9]*) limit=-runs=${bound#runs=} ;;
  seconds=[0-9]*) limit=-max_total_time=${bound#seconds=} ;;
  *) echo "run_target.sh: the bound is runs=N or seconds=S, not '$bound'" >&2; exit 2 ;;
esac
rm -rf "$work/seeds" "$work/grown"
mkdir -p "$work/seeds" "$work/grown" "$work/artifacts"
dirs=("$work/grown" "$work/seeds")
[ -d "$corpus" ] && dirs+=("$corpus")
QVO_FUZZ_SEED_DIR="$work/seeds" nice -n "${QVO_FUZZ_NICE:-0}" "$exe" -seed=1 "$limit" \
  -timeout="${QVO_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 ${QVO_FUZZ_MAX_LEN:+-max_len=$QVO_FUZZ_MAX_LEN} -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "${dirs[@]}"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "fuzz target $(basename "$exe") failed (exit $rc); its input is in $work/artifacts/:"
  echo "mend the fault, then copy the input into $corpus/ as a regression case"
fi
exit "$rc"
