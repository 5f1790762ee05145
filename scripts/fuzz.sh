#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitizer build) and runs every one for
# SECONDS (default 60), JOBS at a time (default 2) at low priority:
#   scripts/fuzz.sh [seconds] [target...]
# Logs go to build/asan/fuzz/runs/<target>.log; the summary gives each
# target's executions and coverage. Exit status 1 when any target reported.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/deps.sh
JOBS=${JOBS:-2} scripts/build.sh asan fuzz_targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QVO_FUZZ_NICE=${QVO_FUZZ_NICE:-10}
runs=build/asan/fuzz/runs
mkdir -p "$runs"
names=("$@")
if ((${#names[@]} == 0)); then
  for exe in build/asan/fuzz/fuzz_*; do names+=("${exe##*/fuzz_}"); done
fi
printf '%s\n' "${names[@]}" | xargs -P "${JOBS:-2}" -I{} bash -c \
  'fuzz/run_target.sh build/asan/fuzz/fuzz_{} fuzz/corpus/{} '"$runs"'/{} seconds='"$seconds"' > '"$runs"'/{}.log 2>&1; echo $? > '"$runs"'/{}.rc' || true
failed=0
for n in "${names[@]}"; do
  log=$runs/$n.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -oE '(INITED|DONE|pulse|NEW|REDUCE) +cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo "cov: ?")
  rc=$(cat "$runs/$n.rc" 2>/dev/null || echo 1)
  status=ok
  if [ "$rc" != 0 ]; then status="FAILED (see $log)"; failed=1; fi
  printf '%-12s %ss executions=%s %s %s\n' "$n" "$seconds" "$execs" "$cov" "$status"
done
exit "$failed"
