#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit, ui, e2e), then the same tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the serial, poll cycle
# and end-to-end tests under ThreadSanitizer, then every fuzz target briefly over its
# committed seed corpus, then Standlift for Windows and its tests under Wine (the first run
# on a machine builds Qt for MinGW-w64 first: about 35 minutes on two free cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"

BUILD_DIR=$root/build "$root/scripts/build.sh" -DLECTERNA_WERROR=ON
(cd "$root/build" && ctest --output-on-failure --parallel 2 --timeout 300)

BUILD_DIR=$root/build-asan "$root/scripts/build.sh" -DLECTERNA_SANITIZE=ON -DLECTERNA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp ctest --output-on-failure --parallel 2 --timeout 600)

"$root/scripts/tsan-ci.sh"
"$root/scripts/fuzz-ci.sh"
"$root/scripts/windows-ci.sh"
