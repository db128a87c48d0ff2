#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang into ./build-asan, the sanitized suite's tree
# (scripts/sanitize.sh), and runs each for a fixed time (FUZZ_SECONDS, 20 by default), as many at
# once as there are cores (FUZZ_JOBS), starting from its seed corpus in the tree. A crash, a
# leak, a broken property or an input slower than 10 s fails the run; the input that did it is
# left in build-asan/findings/ to become a test row.
#   scripts/fuzz.sh [TARGET...]      (e.g. status_document; all when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/checked-tree.sh quorvane_fuzz

source scripts/sanitizer-options.sh
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

# In memory where possible: the preferences target writes and syncs a file for every input.
scratch=$(mktemp -d /dev/shm/quorvane-fuzz.XXXXXX 2>/dev/null || mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-asan/findings

# Runs one target; its log and, on failure, a mark stay in the scratch folder.
fuzz() {
  local target=$1 dictionary=()
  # New inputs go to the scratch corpus; the seeds in the tree are only read.
  mkdir -p "$scratch/corpus/$target"
  case $target in
    status_document|account_document|config|jwt_claim|preferences|manifest|certificate|sealed_document) dictionary=(-dict=tests/fuzz/json.dict) ;;
  esac
  TMPDIR=$scratch "build-asan/tests/fuzz/fuzz_$target" "${dictionary[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
      -artifact_prefix="build-asan/findings/$target-" \
      "$scratch/corpus/$target" "tests/fuzz/corpus/$target" 2>"$scratch/$target.log" || : >"$scratch/$target.failed"
}

# One target per core at a time (FUZZ_JOBS): each fuzzes on one thread for its full time.
jobs=${FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  echo "== $target (${seconds} s)"
  if [ -e "$scratch/$target.failed" ]; then
    tail -n 60 "$scratch/$target.log"
    failed+=("$target")
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch/$target.log" | tail -n 1
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in build-asan/findings/)" >&2
  exit 1
fi
