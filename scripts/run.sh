#!/usr/bin/env bash
# Installs what is missing, builds and starts the program on the demo content.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release
if [ -x build/release/qvo32 ]; then
  exec build/release/qvo32 "$@"
else
  echo "Built all libraries and tests; the program qvo32 does not exist yet."
fi
