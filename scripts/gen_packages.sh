#!/usr/bin/env bash
# Runs the generated task packages' roads over many seeds:
#   gen_packages.sh [COUNT [FIRST_SEED]]
# Each failure is printed with its seed, its shrunk package and the folder
# the shrunk package was written to (generated_packages/seed-N/ under the
# release build, or QVO_GEN_OUT). QVO_GEN_KNOWN_FAULTS=1 takes in the
# dimensions of the faults being mended (testkit/package_gen.h).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-3} scripts/build.sh release editor_tests
cd build/release
QVO_GEN_COUNT=${1:-500} QVO_GEN_SEED=${2:-1} QT_QPA_PLATFORM=offscreen \
  ./editor_tests --gtest_filter='*GeneratedPackageSeeds.TakeEveryRoadAsTheirTasksAllow/*'
