#!/usr/bin/env bash
# Standlift for Windows, built and tested here in a tree of its own (build-windows/; build/ is
# never touched): Qt for MinGW-w64 (scripts/lib/qt-windows.sh, once per machine), then
# scripts/build-windows.sh (the Windows build, its deployed folder, the zip and the MSI), then
# every Windows test under Wine (ctest label "windows"): the serial component, the DDE link,
# the program's own run against the simulator, and the MSI's install, upgrade and uninstall.
#   WINDOWS_BUILD_DIR     the tree (default build-windows)
#   LECTERNA_QT_WINDOWS   Qt for MinGW-w64 (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_CI_DEADLINE  seconds since the epoch by which CI must end: without Qt built yet
#                         and less time left than its build takes, the step says NOT RUN and
#                         stops without building (CI has a fixed time limit)
# Exit status 77 with the reason in $LECTERNA_STEP_REPORT (scripts/test.sh shows it in its
# table) when the step did not run or could not finish.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${WINDOWS_BUILD_DIR:-$root/build-windows}
qt=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
say() { echo "windows-ci: $(date +%T) $*"; }
not_run() {
  say "NOT RUN: $*"
  [ -z "${LECTERNA_STEP_REPORT:-}" ] || echo "$*" >"$LECTERNA_STEP_REPORT"
  exit 77
}
started=$(date +%s)

# Under CI's deadline, with Qt still to build: not started when too little time is left, and
# stopped where CI's time would run out (it resumes on the next run of a machine that keeps
# it). Measured on two cores: about 35 minutes for Qt, 5 for the rest (a cold Windows build
# took 171 s, the Wine steps 65 s), kept as 7 with a margin.
limit=()
if [ -n "${LECTERNA_CI_DEADLINE:-}" ] && [ ! -f "$qt/lecterna-qt-version" ]; then
  left=$(((LECTERNA_CI_DEADLINE - started) / 60))
  if [ "$left" -lt 45 ]; then
    not_run "$left minutes left before CI's deadline, and Qt for MinGW-w64 (not built on this machine) alone takes about 35"
  fi
  budget=$((LECTERNA_CI_DEADLINE - 7 * 60 - started))
  limit=(timeout "$budget")
fi
status=0
LECTERNA_QT_WINDOWS=$qt "${limit[@]}" "$root/scripts/lib/qt-windows.sh" || status=$?
if [ "${#limit[@]}" -gt 0 ] && [ "$status" -eq 124 ]; then
  not_run "Qt for MinGW-w64 was still building when CI's time ran short ($budget s); the next run resumes it"
fi
[ "$status" -eq 0 ] || exit "$status"
t1=$(date +%s)
WINDOWS_BUILD_DIR=$build LECTERNA_QT_WINDOWS=$qt "$root/scripts/build-windows.sh"
cmake --build "$build" --parallel "$(nproc)" --target standsim
t2=$(date +%s)
ctest --test-dir "$build" --output-on-failure --timeout 600 --no-tests=error -L windows
t3=$(date +%s)
say "Qt $((t1 - started)) s, Windows build and packages $((t2 - t1)) s, tests under Wine $((t3 - t2)) s"
