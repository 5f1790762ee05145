#!/usr/bin/env bash
# Configures and builds one variant: build.sh release|asan
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$variant" in
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
  asan)    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVO_SANITIZE=ON >/dev/null ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
cmake --build "build/$variant" -j "$jobs"
