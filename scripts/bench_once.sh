#!/usr/bin/env bash
# Builds every benchmark and runs each once at its smallest size, asserting
# nothing about time: a benchmark that crashes or refuses its own input fails
# the test command. Usage: bench_once.sh [build folder (build/release)]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target benchmarks >/dev/null || { echo "benchmarks: build failed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
b="$build/bench"
runs=(
  "engine_bench --records 1000 --repeat 1 --dir $work/engine"
  "keychange_bench --records 100 --repeat 1 --dir $work/keys"
  "memtab_bench"
  "buftext_bench 1 $work"
  "render_bench"
  "frame_lines_bench --once"
  "table_bench 1"
  "links_bench --records 1000 --refreshes 100 --dir $work/links"
  "task_bench --tasks 5 --fields 10 --switches 10"
  "checks_bench 1000 1"
  "restructure_bench --records 2000"
  "export_pack_bench 1"
  "kzor_bench"
  "statindex_bench --statements 1000 --repeat 1"
  "startup_bench --runs 1"
  "editor_key_bench 1"
  "viewer_bench 1 $work"
  "form_refusal_bench $work/refusal"
  "form_fanout_bench $work/fanout"
  "key_limits_bench --once"
  "xls_read_bench"
  "megabyte_bench"
  "scaling_bench --once"
)
failed=0
for run in "${runs[@]}"; do
  set -- $run
  if [ ! -x "$b/$1" ]; then
    echo "SKIP $1: not built here (its library is not part of this build)"
    continue
  fi
  mkdir -p "$work/engine" "$work/links"
  start=$SECONDS
  if (cd "$b" && "./$1" "${@:2}") >"$work/out.txt" 2>&1; then
    echo "ok   $1 ($((SECONDS - start)) s): $(tail -n 1 "$work/out.txt" | cut -c1-100)"
  else
    echo "FAIL $run (exit $?):"
    tail -n 20 "$work/out.txt"
    failed=1
  fi
done
exit $failed
