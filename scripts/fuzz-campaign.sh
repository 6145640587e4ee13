#!/usr/bin/env bash
# A long fuzzing campaign: every libFuzzer target (or those named as arguments) runs for
# CAMPAIGN_SECONDS (default 3600, one CPU-hour each, one target at a time on one core)
# from the committed seeds plus the corpus earlier campaigns kept, then prints one table
# row per target for bench/FUZZ-RESULTS.md.
#   CAMPAIGN_SECONDS   time per target (default 3600)
#   BUILD_DIR          build folder (default build-fuzz, shared with scripts/fuzz-ci.sh)
# Crash inputs land in $BUILD_DIR/fuzz-campaign/artifacts/; the run goes on with the next
# target and ends with status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${CAMPAIGN_SECONDS:-3600}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLECTERNA_FUZZ=ON -DLECTERNA_SANITIZE=ON \
  -DLECTERNA_BENCH=OFF -DDIRPROBE_WINDOWS=OFF >/dev/null
cmake --build "$build" --target fuzzers --parallel "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets <"$build/tests/fuzz/fuzz-targets.txt"
fi

work=$build/fuzz-campaign
mkdir -p "$work/artifacts"
# A 32 MB quarantine (default 256) still holds far more than one input frees, and keeps
# the sanitizer from touching fresh pages at every run of the allocation-heavy readers.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32}
echo "| Target | Seconds | CPU seconds | Executions | Exec/s | Exec per CPU s | Coverage (cov) | Features (ft) | Corpus (files) | New units | Peak RSS MB | Crashes |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
status=0
for t in "${targets[@]}"; do
  corpus=$work/corpus/$t
  mkdir -p "$corpus"
  log=$work/$t.log
  crashes=0
  started=$(date +%s)
  # CPU seconds beside wall seconds: on a shared machine the rate per CPU second is the
  # figure that compares.
  TIMEFORMAT='%U %S'
  {
    time nice "$build/tests/fuzz/$t" "$corpus" "$root/tests/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" >"$log" 2>&1 || {
      crashes=1
      status=1
    }
  } 2>"$work/$t.cpu"
  took=$(($(date +%s) - started))
  cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$work/$t.cpu")
  stat() { sed -n "s/^stat::$1: *//p" "$log"; }
  # The last status line holds the coverage reached.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  files=$(find "$corpus" -type f | wc -l)
  runs=$(stat number_of_executed_units)
  per_cpu=$(awk -v r="${runs:-0}" -v c="$cpu" 'BEGIN { printf "%.0f", (c > 0 ? r / c : 0) }')
  echo "| $t | $took | $cpu | $runs | $(stat average_exec_per_sec) | $per_cpu | $cov | $ft | $files | $(stat new_units_added) | $(stat peak_rss_mb) | $crashes |"
done
exit $status
