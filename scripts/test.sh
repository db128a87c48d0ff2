#!/usr/bin/env bash
# Sets up, builds and runs every test. Each test starts what it needs itself: a private D-Bus
# session with gnome-keyring, Xvfb or the offscreen platform, the demo service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "${TEST_JOBS:-${JOBS:-$(nproc)}}" "$@"
