#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer (clang, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), starting from the
# committed seeds and regression inputs:
#   scripts/fuzz.sh [SECONDS]
# New inputs gather in build/fuzz/corpus/TARGET and stay there between runs.
# A fault stops the run; its input is kept in build/fuzz/findings/TARGET/ and
# belongs, once the fault is fixed, in tests/fuzz/regressions/TARGET/, where
# the test programs replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(host-calls midi-file preset)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp

failed=0
for target in "${targets[@]}"; do
  work=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target/
  log=build/fuzz/$target.log
  mkdir -p "$work" "$findings" "tests/fuzz/regressions/$target"
  start=$(date +%s)
  if build/fuzz/out/fuzz-"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings" \
      "$work" "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf '%-10s %10s executions in %3d s, nothing found\n' "$target" "$runs" "$(($(date +%s) - start))"
  else
    printf '%-10s FAILED after %d s; the end of %s:\n' "$target" "$(($(date +%s) - start))" "$log"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
