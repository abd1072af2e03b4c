#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# over its seed corpus; fails on the first crash, leak or broken property.
#   fuzz/run_smoke.sh [BUILD_DIR]      (default: build-fuzz in the repository)
# FUZZ_RUNS and FUZZ_SECONDS bound each target's run (default 20000 / 20 s);
# FUZZ_TARGETS picks targets by name (default: all).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-fuzz}"
runs="${FUZZ_RUNS:-20000}"
seconds="${FUZZ_SECONDS:-20}"
# A fixed seed makes a CI run repeatable; set FUZZ_SEED=0 to explore.
seed="${FUZZ_SEED:-1}"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DLX_FUZZ=ON -DLX_BUILD_TESTS=OFF \
  -DLX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lx_fuzz_all

targets="${FUZZ_TARGETS:-$(cd "$repo/fuzz/corpus" && ls)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in $targets; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  mkdir -p "$scratch/$target" "$scratch/artifacts"
  log="$scratch/$target.log"
  if ! "$build/fuzz/$target" -runs="$runs" -seed="$seed" -max_total_time="$seconds" -max_len=4096 \
      -artifact_prefix="$scratch/artifacts/" "$scratch/$target" "$repo/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target FAILED; the input that broke it:" >&2
    ls "$scratch/artifacts" >&2
    for artifact in "$scratch/artifacts"/*; do od -A d -t x1z "$artifact" | head -n 20 >&2; done
    exit 1
  fi
  echo "fuzz: $target ok ($(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#') runs)"
done
