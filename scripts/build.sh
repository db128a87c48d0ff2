#!/usr/bin/env bash
# Installs what is missing, then configures and builds Quorvane into ./build. BUILD_TYPE,
# QUORVANE_DEBUG_INFO (ON/OFF; unset keeps what the tree has) and JOBS (parallel jobs) change how.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
      ${QUORVANE_DEBUG_INFO:+-DQUORVANE_DEBUG_INFO="$QUORVANE_DEBUG_INFO"} >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}"
