#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs every test there. Any report fails the test it happens in. The same tree
# holds the fuzz targets (scripts/fuzz.sh), so our code is compiled once for both; the tests run
# with the fuzzer's coverage counters in it, which check nothing and change nothing.
#   scripts/sanitize.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/checked-tree.sh

source scripts/sanitizer-options.sh
ctest --test-dir build-asan --output-on-failure -j "${TEST_JOBS:-${JOBS:-$(nproc)}}" "$@"
