#!/usr/bin/env bash
# Standlift for Windows, built and tested here: Qt for MinGW-w64 (scripts/qt-windows.sh, once
# per machine), then the Windows build of build/ (-DLECTERNA_WINDOWS=ON: the core, the serial
# component, the DDE link, the stand-in teleprompter, the Qt program and their test programs)
# and every Windows test under Wine, the program's own run against the simulator among them.
#   BUILD_DIR             build folder (default build, shared with scripts/test.sh)
#   LECTERNA_QT_WINDOWS   Qt for MinGW-w64 (default /opt/lecterna/qt6-mingw64)
#   LECTERNA_CI_DEADLINE  seconds since the epoch by which CI must end: without Qt built yet
#                         and less time left than its build takes, the step says so and
#                         stops without building (CI has a fixed time limit)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
qt=${LECTERNA_QT_WINDOWS:-/opt/lecterna/qt6-mingw64}
say() { echo "windows-ci: $(date +%T) $*"; }
started=$(date +%s)

# Under CI's deadline, with Qt still to build: not started when too little time is left, and
# stopped where CI's time would run out (it resumes on the next run of a machine that keeps
# it). Measured on two cores: about 35 minutes for Qt, 5 for the rest (a cold Windows build
# took 171 s, the Wine steps 65 s), kept as 7 with a margin.
limit=()
if [ -n "${LECTERNA_CI_DEADLINE:-}" ] && [ ! -f "$qt/lecterna-qt-version" ]; then
  left=$(((LECTERNA_CI_DEADLINE - started) / 60))
  if [ "$left" -lt 45 ]; then
    say "NOT RUN: $left minutes left before the deadline, and Qt for MinGW-w64 alone takes about 35"
    exit 0
  fi
  budget=$((LECTERNA_CI_DEADLINE - 7 * 60 - started))
  limit=(timeout "$budget")
fi
status=0
LECTERNA_QT_WINDOWS=$qt "${limit[@]}" "$root/scripts/qt-windows.sh" || status=$?
if [ "${#limit[@]}" -gt 0 ] && [ "$status" -eq 124 ]; then
  say "NOT FINISHED: Qt for MinGW-w64 was still building when CI's time ran short ($budget s)"
  exit 0
fi
[ "$status" -eq 0 ] || exit "$status"
t1=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DLECTERNA_WINDOWS=ON -DLECTERNA_QT_WINDOWS="$qt" \
  -DLECTERNA_WINDOWS_JOBS="$(nproc)" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target standlift_windows standsim
t2=$(date +%s)
(cd "$build" && ctest --output-on-failure --timeout 300 -R '^windows_')
t3=$(date +%s)
say "Qt $((t1 - started)) s, Windows build $((t2 - t1)) s, tests under Wine $((t3 - t2)) s"
