#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and one under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Both builds and their cache take about 9 GiB. A machine with less free
# keeps one build at a time: ccache only reads, and the release build's
# objects go once its tests and benchmarks have run.
mkdir -p build
free_gib=$(df -Pk build | awk 'NR==2 {print int($4/1048576)}')
lean=0
if [ "${free_gib:-0}" -lt 12 ]; then
  lean=1
  export CCACHE_READONLY=1
  echo "== ${free_gib} GiB free: one build at a time"
fi
for variant in release asan; do
  echo "== $variant build"
  scripts/build.sh "$variant"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j "$jobs" --timeout 600
  if [ "$variant" = release ]; then
    echo "== benchmarks, each once at its smallest size"
    scripts/bench_once.sh build/release
    if [ "$lean" = 1 ]; then
      rm -rf build/release
    fi
  fi
done
