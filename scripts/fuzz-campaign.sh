#!/usr/bin/env bash
# A long fuzzing campaign: every libFuzzer target (or those named as arguments) runs until it
# has had CAMPAIGN_SECONDS of processor time (default 3600, one CPU-hour each), one target at
# a time, from the committed seeds plus the corpus earlier runs kept; then one table row per
# target for bench/FUZZ-RESULTS.md.
#
# The budget is processor time, not wall time: on a machine shared with builds a target gets a
# fraction of a core, and an hour of wall time would be far less than an hour of fuzzing. The
# processor time each run has had is written to a ledger every 30 s, so a campaign that is
# stopped (the machine ends, Ctrl+C) goes on where it stopped at the next run; a target whose
# ledger holds its budget is skipped and its row printed again.
#   CAMPAIGN_SECONDS   processor seconds per target (default 3600)
#   CAMPAIGN_JOBS      targets fuzzed at once (default 1; 2 on two idle cores)
#   BUILD_DIR          build folder (default build-fuzz, shared with scripts/ci/fuzz.sh)
# Crash inputs land in $BUILD_DIR/fuzz-campaign/artifacts/; the run goes on with the next
# target and ends with status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${CAMPAIGN_SECONDS:-3600}
jobs=${CAMPAIGN_JOBS:-1}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLECTERNA_FUZZ=ON -DLECTERNA_SANITIZE=ON \
  -DLECTERNA_BENCH=OFF -DDIRPROBE_WINDOWS=OFF >/dev/null
cmake --build "$build" --target fuzzers --parallel "$(nproc)" >&2

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets <"$build/tests/fuzz/fuzz-targets.txt"
fi

work=$build/fuzz-campaign
ledger=$work/ledger
mkdir -p "$work/artifacts" "$ledger"
# A 32 MB quarantine (default 256) still holds far more than one input frees, and keeps
# the sanitizer from touching fresh pages at every run of the allocation-heavy readers.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32}
ticks=$(getconf CLK_TCK)

# Processor seconds of a process and the children it waits for (fields 14 to 17 of its stat).
cpu_of() { awk -v t="$ticks" '{ printf "%d", ($14 + $15 + $16 + $17) / t }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Processor seconds the ledger holds for a target: one file per run, "<cpu> <executions or ->".
spent() {
  local f s=0
  for f in "$ledger/$1".*; do
    [ -f "$f" ] && s=$((s + $(awk '{ printf "%d", $1 }' "$f")))
  done
  echo "$s"
}

# fuzz <target>: one run until the target's ledger reaches the budget; then its row.
fuzz() {
  local t=$1 run log corpus pid had cpu=0 started took execs_this_run crashes=0
  corpus=$work/corpus/$t
  mkdir -p "$corpus"
  had=$(spent "$t")
  if [ "$had" -lt "$seconds" ]; then
    run=$(date +%Y%m%dT%H%M%S)
    log=$work/$t.$run.log
    started=$(date +%s)
    nice "$build/tests/fuzz/$t" "$corpus" "$root/tests/fuzz/corpus/$t" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" >"$log" 2>&1 &
    pid=$!
    local beat=0
    while kill -0 "$pid" 2>/dev/null; do
      sleep 5
      # The last reading stands once the process is gone.
      local now
      now=$(cpu_of "$pid")
      [ "$now" -gt 0 ] && cpu=$now
      beat=$((beat + 5))
      if [ $((beat % 30)) -eq 0 ]; then echo "$cpu -" >"$ledger/$t.$run"; fi
      # SIGINT: libFuzzer stops and prints its final statistics.
      if [ $((had + cpu)) -ge "$seconds" ]; then kill -INT "$pid" 2>/dev/null || true; fi
    done
    wait "$pid" || true
    grep -q "run interrupted" "$log" || crashes=1
    took=$(($(date +%s) - started))
    execs_this_run=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$cpu ${execs_this_run:--}" >"$ledger/$t.$run"
    echo "$t: $took s of wall time, $cpu CPU s this run" >&2
  fi
  local last files cov ft
  last=$(ls -t "$work/$t".*.log 2>/dev/null | head -n 1)
  [ -n "$last" ] || return 0
  # A run cut short (the machine stopped) printed no statistics: its executions count up to
  # the last status line it wrote, a lower bound.
  local f n execs=0 cut=0 execs_cell
  for f in "$ledger/$t".*; do
    n=$(awk '{ print $2 }' "$f")
    if [ "$n" = "-" ]; then
      n=$(grep -oE '^#[0-9]+' "$work/$(basename "$f").log" 2>/dev/null | tr -d '#' | sort -n | tail -n 1)
      cut=$((cut + 1))
    fi
    execs=$((execs + ${n:-0}))
  done
  execs_cell=$execs
  [ "$cut" -eq 0 ] || execs_cell="at least $execs ($cut cut short)"
  files=$(find "$corpus" -type f | wc -l)
  local status=$(grep -E '^#[0-9]+' "$last" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  local total=$(spent "$t")
  local per_cpu=$(awk -v r="$execs" -v c="$total" 'BEGIN { printf "%.0f", (c > 0 ? r / c : 0) }')
  local stat_of=$(sed -n 's/^stat::peak_rss_mb: *//p' "$last")
  local found=$(find "$work/artifacts" -name "$t-*" -type f | wc -l)
  echo "| $t | $total | $(ls "$ledger/$t".* | wc -l) | $execs_cell | $per_cpu | $cov | $ft | $files | ${stat_of:--} | $found |"
  [ "$crashes" -eq 0 ]
}

echo "| Target | CPU seconds | Runs | Executions | Exec per CPU s | Coverage (cov) | Features (ft) | Corpus (files) | Peak RSS MB (last run) | Crashes |"
echo "|---|---|---|---|---|---|---|---|---|---|"
status=0
pids=()
for t in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    fuzz "$t" || status=1
  else
    # In a list, as the sequential call is: a failing step inside does not end the subshell.
    { fuzz "$t" || exit 1; } >"$work/$t.row" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || status=1
      pids=("${pids[@]:1}")
    fi
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
if [ "$jobs" -gt 1 ]; then for t in "${targets[@]}"; do cat "$work/$t.row"; done; fi
exit $status
