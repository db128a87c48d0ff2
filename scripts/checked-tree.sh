#!/usr/bin/env bash
# Configures and builds ./build-asan, the one clang tree of scripts/sanitize.sh and
# scripts/fuzz.sh, with ASan, UBSan and the fuzzer's coverage: the named targets, else all.
# QUORVANE_DEBUG_INFO=OFF leaves line tables only (unset: as the tree was configured); JOBS sets
# the build's parallel jobs.
#   scripts/checked-tree.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_FUZZ=ON \
      ${QUORVANE_DEBUG_INFO:+-DQUORVANE_DEBUG_INFO="$QUORVANE_DEBUG_INFO"} >/dev/null
cmake --build build-asan -j "${JOBS:-$(nproc)}" "${targets[@]}"
