#!/usr/bin/env bash
# Standlift for Windows, built and tested here in a tree of its own (build-windows/; build/ is
# never touched): Qt for MinGW-w64 (scripts/lib/qt-windows.sh, once per machine), then
# scripts/build-windows.sh (the Windows build, its deployed folder, the zip and the MSI), then
# every Windows test under Wine (ctest label "windows"): the serial component, the DDE link,
# the program's own run against the simulator, and the MSI's install, upgrade and uninstall.
#   WINDOWS_BUILD_DIR     the tree (default build-windows)
#   LECTERNA_QT_WINDOWS   Qt for MinGW-w64 (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_REMOTE_WINDOWS  the remote's libraries for MinGW-w64 (default /opt/lecterna/remote-mingw64)
#   LECTERNA_CI_DEADLINE  seconds since the epoch by which CI must end: without Qt built yet
#                         and less time left than its build takes, the step says NOT RUN and
#                         stops without building (CI has a fixed time limit)
# Exit status 77 with the reason in $LECTERNA_STEP_REPORT (scripts/test.sh shows it in its
# table) when the step did not run or could not finish.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${WINDOWS_BUILD_DIR:-$root/build-windows}
qt=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
remote=${LECTERNA_REMOTE_WINDOWS:-/opt/lecterna/remote-mingw64}
say() { echo "windows-ci: $(date +%T) $*"; }
not_run() {
  say "NOT RUN: $*"
  [ -z "${LECTERNA_STEP_REPORT:-}" ] || echo "$*" >"$LECTERNA_STEP_REPORT"
  exit 77
}
started=$(date +%s)

# Under CI's deadline: not started when too little time is left for what this machine still
# has to build, and Qt's build stopped where CI's time would run out (it resumes on the next run
# of a machine that keeps it). Measured on two cores: about 35 minutes for Qt, 1 for the
# remote's libraries, 12 for the rest (a cold Windows build with the remote, the Linux program
# beside it for the venue step, and the Wine steps),
# kept with a margin.
limit=()
if [ -n "${LECTERNA_CI_DEADLINE:-}" ]; then
  left=$(((LECTERNA_CI_DEADLINE - started) / 60))
  need=14 missing=()
  [ -f "$qt/lecterna-qt-version" ] || { need=$((need + 38)) && missing+=("Qt for MinGW-w64 (about 35)"); }
  [ -f "$remote/lecterna-remote-libs-version" ] || { need=$((need + 3)) && missing+=("the remote's libraries (about 1)"); }
  if [ "$left" -lt "$need" ]; then
    not_run "$left minutes left before CI's deadline; this step needs about $need${missing[*]:+, building ${missing[*]}}"
  fi
  if [ ! -f "$qt/lecterna-qt-version" ]; then
    budget=$((LECTERNA_CI_DEADLINE - (need - 38) * 60 - started))
    limit=(timeout "$budget")
  fi
fi
status=0
LECTERNA_QT_WINDOWS=$qt "${limit[@]}" "$root/scripts/lib/qt-windows.sh" || status=$?
if [ "${#limit[@]}" -gt 0 ] && [ "$status" -eq 124 ]; then
  not_run "Qt for MinGW-w64 was still building when CI's time ran short ($budget s); the next run resumes it"
fi
[ "$status" -eq 0 ] || exit "$status"
t1=$(date +%s)
WINDOWS_BUILD_DIR=$build LECTERNA_QT_WINDOWS=$qt LECTERNA_REMOTE_WINDOWS=$remote "$root/scripts/build-windows.sh"
# The simulator, and the Linux program that plays the venue's director beside the Windows station.
cmake --build "$build" --parallel "$(nproc)" --target standsim standlift
t2=$(date +%s)
ctest --test-dir "$build" --output-on-failure --timeout 600 --no-tests=error -L windows
t3=$(date +%s)
say "Qt $((t1 - started)) s, remote libraries and Windows build and packages $((t2 - t1)) s, tests under Wine $((t3 - t2)) s"
