#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and one under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${JOBS:-$(nproc)}
# The leak checker's own tracking of dynamic TLS blocks misreads the thread
# vector of glibc 2.36 after a library with TLS was loaded at run time (Qt's
# image plugins), and its tracer then dies at the exit of a test that passed:
# those blocks are left out of the leak check's roots instead.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
for variant in release asan; do
  echo "== $variant build"
  scripts/build.sh "$variant"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j "$jobs" --timeout 600
done
