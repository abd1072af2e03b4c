# Shared by run_smoke.sh and run_long.sh: builds the targets and runs one.
# Source it; it defines functions only.

# fuzz_build REPO BUILD_DIR: configures a clang build of the targets and builds them all.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S "$1" -B "$2" -DLX_FUZZ=ON -DLX_BUILD_TESTS=OFF \
    -DLX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$2" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target lx_fuzz_all
}

# fuzz_targets REPO: the targets named by FUZZ_TARGETS, or every target with a seed corpus.
fuzz_targets() {
  echo "${FUZZ_TARGETS:-$(cd "$1/fuzz/corpus" && ls)}"
}

# fuzz_run_one REPO BUILD TARGET RUNS SECONDS SEED WORK: runs TARGET over its committed
# seeds with new inputs going to WORK/TARGET (the committed seeds are only read) and
# what broke it to WORK/artifacts/TARGET-*. The log is WORK/TARGET.log. Returns the
# fuzzer's status.
fuzz_run_one() {
  local repo="$1" build="$2" target="$3" runs="$4" seconds="$5" seed="$6" work="$7"
  mkdir -p "$work/$target" "$work/artifacts"
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$build/fuzz/$target" -runs="$runs" -seed="$seed" -max_total_time="$seconds" \
      -max_len=4096 -artifact_prefix="$work/artifacts/$target-" \
      "$work/$target" "$repo/fuzz/corpus/$target" >"$work/$target.log" 2>&1
}

# fuzz_show_failure WORK TARGET: the end of the log and the inputs that broke TARGET.
fuzz_show_failure() {
  tail -n 40 "$1/$2.log"
  echo "fuzz: $2 FAILED; the input that broke it:" >&2
  for artifact in "$1/artifacts/$2"-*; do
    [ -e "$artifact" ] || continue
    echo "$artifact" >&2
    od -A d -t x1z "$artifact" | head -n 20 >&2
  done
}

# fuzz_runs WORK TARGET: how many inputs the last run of TARGET tried.
fuzz_runs() {
  local runs
  runs=$({ grep -Eo '^#[0-9]+' "$1/$2.log" || true; } | tail -n 1 | tr -d '#')
  echo "${runs:-0}"
}
