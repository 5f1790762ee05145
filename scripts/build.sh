#!/usr/bin/env bash
# Configures and builds one variant: build.sh release|asan [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-release}
jobs=${JOBS:-$(nproc)}
# Lets ccache serve files built with the precompiled test header.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
case "$variant" in
  # Line tables are enough for test failures and sanitizer reports, and build
  # much faster than full debug information.
  # Line tables carry no variables, so tracking their locations is wasted work.
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -fno-var-tracking -DNDEBUG" >/dev/null ;;
  # The sanitizer build is clang's, so that the fuzz targets link from its
  # libraries; the program itself is built with g++.
  asan)    if [ -f build/asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/asan/CMakeCache.txt; then
             rm -rf build/asan/CMakeCache.txt build/asan/CMakeFiles
           fi
           cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVO_SANITIZE=ON -DQVO_FUZZ=ON \
             -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
             -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
shift || true
cmake --build "build/$variant" -j "$jobs" ${1:+--target "$@"}
