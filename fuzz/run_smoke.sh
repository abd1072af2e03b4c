#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# over its seed corpus; fails on the first crash, leak or broken property.
#   fuzz/run_smoke.sh [BUILD_DIR]      (default: build-fuzz in the repository)
# FUZZ_RUNS and FUZZ_SECONDS bound each target's run (default 20000 / 20 s);
# FUZZ_TARGETS picks targets by name (default: all).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
. "$repo/fuzz/fuzz_lib.sh"
build="${1:-$repo/build-fuzz}"
runs="${FUZZ_RUNS:-20000}"
seconds="${FUZZ_SECONDS:-20}"
# A fixed seed makes a CI run repeatable; set FUZZ_SEED=0 to explore.
seed="${FUZZ_SEED:-1}"

fuzz_build "$repo" "$build"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in $(fuzz_targets "$repo"); do
  if ! fuzz_run_one "$repo" "$build" "$target" "$runs" "$seconds" "$seed" "$scratch"; then
    fuzz_show_failure "$scratch" "$target"
    exit 1
  fi
  echo "fuzz: $target ok ($(fuzz_runs "$scratch" "$target") runs)"
done
