#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit, ui, e2e), then the same tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the serial, poll cycle
# and end-to-end tests under ThreadSanitizer, then every fuzz target briefly over its
# committed seed corpus, then Standlift for Windows and its tests under Wine in build-windows/
# (the first run on a machine builds Qt for MinGW-w64 first: about 35 minutes on two free
# cores). Ends with a table of the steps: passed, failed or NOT RUN (with the reason), and
# the minutes each took. A failed step does not stop the steps that do not need it; the exit
# status is 1 when any step failed. Under CI's time limit (LECTERNA_CI_DEADLINE) the sanitizer
# and fuzz steps are not started without the time they need, and are stopped before the
# limit; the table says so.
#
# usage: scripts/test.sh [--quick]
#   --quick   only the -Werror build in build/ and every Linux test there (a contributor's loop)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

quick=0
for arg in "$@"; do
  case $arg in
  --quick) quick=1 ;;
  --help | -h)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "test: unknown option $arg (try --help)" >&2
    exit 2
    ;;
  esac
done

# A step that cannot run writes its reason into this file and exits 77.
export LECTERNA_STEP_REPORT
LECTERNA_STEP_REPORT=$(mktemp "${TMPDIR:-/tmp}/lecterna-step.XXXXXX")
names=() results=() times=()
failed=0

# step <name> <command...>: runs it and records its result and minutes.
step() {
  local name=$1 started rc result
  shift
  echo "==== test: $(date +%T) $name"
  : >"$LECTERNA_STEP_REPORT"
  started=$(date +%s)
  "$@"
  rc=$?
  case $rc in
  0) result=passed ;;
  77) result="NOT RUN: $(head -n 1 "$LECTERNA_STEP_REPORT")" ;;
  *)
    result="FAILED (status $rc)"
    failed=1
    ;;
  esac
  names+=("$name")
  results+=("$result")
  times+=("$(awk -v s=$(($(date +%s) - started)) 'BEGIN { printf "%.1f", s / 60 }')")
  return "$rc"
}

# not_run <name> <reason>: a step left out because an earlier one failed.
not_run() {
  names+=("$1")
  results+=("NOT RUN: $2")
  times+=("-")
}

# budgeted_step <name> <minutes it needs> <command...>: under CI's time limit
# (LECTERNA_CI_DEADLINE, seconds since the epoch), a step is not started with less time left
# than it needs, and is stopped two minutes before the deadline, so that CI always ends with
# the table and the earlier steps' results instead of being cut off in the middle.
budgeted_step() {
  local name=$1 needs=$2 left rc failed_before=$failed
  shift 2
  if [ -z "${LECTERNA_CI_DEADLINE:-}" ]; then
    step "$name" "$@"
    return
  fi
  left=$((LECTERNA_CI_DEADLINE - $(date +%s)))
  if [ "$left" -lt $((needs * 60)) ]; then
    not_run "$name" "$((left / 60)) minutes left before CI's deadline, and the step needs about $needs"
    return 77
  fi
  step "$name" timeout $((left - 120)) "$@"
  rc=$?
  if [ "$rc" = 124 ]; then
    results[-1]="NOT FINISHED: stopped two minutes before CI's deadline"
    failed=$failed_before
  fi
  return "$rc"
}

table() {
  local i
  echo
  echo "==== test: steps"
  printf '%-26s %7s  %s\n' step minutes result
  for i in "${!names[@]}"; do
    printf '%-26s %7s  %s\n' "${names[$i]}" "${times[$i]}" "${results[$i]}"
  done
  rm -f "$LECTERNA_STEP_REPORT"
}
# The table also when CI's time limit or Ctrl+C ends the run.
trap 'table; exit 130' INT TERM

step bootstrap "$root/scripts/bootstrap.sh"

if step build env BUILD_DIR="$root/build" "$root/scripts/lib/build.sh" -DLECTERNA_WERROR=ON; then
  step tests bash -c 'cd "$1/build" && ctest --output-on-failure --parallel 2 --timeout 300' _ "$root"
else
  not_run tests "the build failed"
fi

if [ "$quick" = 0 ]; then
  if budgeted_step asan-build 20 env BUILD_DIR="$root/build-asan" "$root/scripts/lib/build.sh" -DLECTERNA_SANITIZE=ON \
    -DLECTERNA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug; then
    budgeted_step asan-tests 6 bash -c 'cd "$1/build-asan" && ASAN_OPTIONS=detect_leaks=1 \
      LSAN_OPTIONS=suppressions=$1/tests/lsan.supp ctest --output-on-failure --parallel 2 --timeout 600' _ "$root"
  else
    not_run asan-tests "the ASan build failed or did not run"
  fi
  budgeted_step tsan 12 "$root/scripts/ci/tsan.sh"
  budgeted_step fuzz 8 "$root/scripts/ci/fuzz.sh"
  step windows "$root/scripts/ci/windows.sh"
else
  for s in asan-build asan-tests tsan fuzz windows; do not_run "$s" "--quick"; done
fi

trap - INT TERM
table
if [ "$failed" != 0 ]; then
  echo "test: a step FAILED"
  exit 1
fi
