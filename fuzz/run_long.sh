#!/usr/bin/env bash
# The nightly fuzz run: every target for at least FUZZ_SECONDS (default 300 s)
# with no bound on the number of inputs and a fresh random seed, all targets
# run even when one fails, and a summary at the end. Not for CI: it takes
# about (targets x FUZZ_SECONDS / FUZZ_PARALLEL) of wall time.
#   fuzz/run_long.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR defaults to build-fuzz in the repository. OUT_DIR (default: a new
# temporary directory, printed) keeps each target's log, the inputs it found
# (a corpus that a later night may start from) and what broke it in artifacts/.
# FUZZ_PARALLEL runs that many targets at once (default 1); FUZZ_TARGETS picks
# targets by name; FUZZ_SEED=N repeats a night. Exit status 1 when any target
# found something.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
. "$repo/fuzz/fuzz_lib.sh"
build="${1:-$repo/build-fuzz}"
out="${2:-$(mktemp -d)}"
seconds="${FUZZ_SECONDS:-300}"
parallel="${FUZZ_PARALLEL:-1}"
seed="${FUZZ_SEED:-0}"
mkdir -p "$out"
echo "fuzz: results in $out"

fuzz_build "$repo" "$build"
# Taken once: the summary covers what this run started.
targets="$(fuzz_targets "$repo")"
run_target() {
  local target="$1" started status=ok
  started=$(date +%s)
  fuzz_run_one "$repo" "$build" "$target" -1 "$seconds" "$seed" "$out" || status=FAILED
  echo "$target $status $(( $(date +%s) - started ))s $(fuzz_runs "$out" "$target") runs" \
    >"$out/$target.result"
}
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$target" &
done
wait
failed=0
for target in $targets; do
  if [ ! -e "$out/$target.result" ]; then
    echo "fuzz: $target did not run" >&2
    failed=1
    continue
  fi
  read -r name status elapsed runs _ <"$out/$target.result"
  echo "fuzz: $name $status ($elapsed, $runs runs)"
  if [ "$status" != ok ]; then
    fuzz_show_failure "$out" "$target"
    failed=1
  fi
done
exit "$failed"
