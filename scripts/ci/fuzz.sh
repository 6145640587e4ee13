#!/usr/bin/env bash
# Builds every libFuzzer target (clang, AddressSanitizer) and runs each one for a short
# while over its committed seed corpus, so a target that no longer links, or an input that
# crashes, fails CI. New inputs go to a scratch corpus; the committed one is only read.
#   FUZZ_SECONDS   time per target (default 20)
#   BUILD_DIR      build folder (default build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLECTERNA_FUZZ=ON -DLECTERNA_SANITIZE=ON \
  -DLECTERNA_BENCH=OFF -DDIRPROBE_WINDOWS=OFF "$@" >/dev/null
cmake --build "$build" --target fuzzers --parallel "$(nproc)"

mapfile -t targets <"$build/tests/fuzz/fuzz-targets.txt"
[ ${#targets[@]} -gt 0 ] || { echo "fuzz-ci: no fuzz targets listed" >&2; exit 1; }

scratch=$build/fuzz-ci
rm -rf "$scratch"
mkdir -p "$scratch/artifacts"
# A 32 MB quarantine (default 256) still holds far more than one input frees, and keeps
# the sanitizer from touching fresh pages at every run of the allocation-heavy readers.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32}
status=0
for t in "${targets[@]}"; do
  seeds=$root/tests/fuzz/corpus/$t
  mkdir -p "$scratch/corpus/$t"
  log=$scratch/$t.log
  # -timeout: one input running longer than that is a hang and fails the run.
  if "$build/tests/fuzz/$t" "$scratch/corpus/$t" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/artifacts/$t-" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz-ci: $t: $runs runs, $rate exec/s, no crash"
  else
    status=1
    echo "fuzz-ci: $t FAILED; its log:" >&2
    tail -n 60 "$log" >&2
    ls "$scratch/artifacts" >&2
  fi
done
exit $status
