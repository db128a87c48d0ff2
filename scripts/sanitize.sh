#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs every test there. Any report fails the test it happens in.
#   scripts/sanitize.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"

source scripts/sanitizer-options.sh
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" "$@"
