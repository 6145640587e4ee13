#!/usr/bin/env bash
# ThreadSanitizer over the tests where threads meet: the serial component on pseudo-terminals, the remote's network thread,
# the poll cycle, the simulator's line, and every end-to-end test (the programs they start
# are built with it too). Any report fails the test that caused it; tests/tsan.supp lists
# the reports that lie in Qt's own uninstrumented code, each with its reason.
#   BUILD_DIR   build folder (default build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}

# The build runs some of its own tools (the art renderer), so the options hold from here on.
# die_after_fork=0: the tests start their helper programs through QProcess from a process
# that already has threads; the child only execs, which TSan would otherwise refuse.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1 die_after_fork=0"
cmake -S "$root" -B "$build" -G Ninja -DLECTERNA_TSAN=ON -DLECTERNA_BENCH=OFF -DDIRPROBE_WINDOWS=OFF "$@" >/dev/null
# Only what the selected tests run; the test programs of ui/ and the unit tests are left out.
targets=(comm_tests remote_net_tests core_stands_tests standsim_tests e2e_poll_cycle e2e_babble e2e_port_return e2e_line_return_order standsim
  standsim_program_tests
  standlift standlift_help app_program app_setup link_bus link_bus_topic link_program prompterpeer dirprobe dirprobe_program_tests
  ui_dialogs_on_top)
cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"

# With the address-space randomisation some kernels use (e.g. 32 bits of mmap entropy), the
# sanitizer's fixed memory layout can clash ("FATAL: ThreadSanitizer: unexpected memory
# mapping"); the tests run with randomisation off where setarch allows it.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi

cd "$build"
# A gtest program that was not built would only show up as <name>_NOT_BUILT: fail on it.
if ctest -N | grep -E "(comm_tests|remote_net_tests|core_stands_tests|standsim_tests|e2e_poll_cycle|e2e_babble|e2e_port_return|e2e_line_return_order|standsim_program_tests|dirprobe_program_tests)_NOT_BUILT"; then
  echo "tsan-ci: a selected test program was not built" >&2
  exit 1
fi
"${run[@]}" ctest --output-on-failure --parallel 2 --timeout 900 --no-tests=error \
  -R '(^|/)(Comm32[A-Za-z]*|LineErrorFlags|PollCycleTest|ReplyParserTest|StandSimWithComm32|RemoteServerTest)\.'
# The whole program's remote and venue tests (its network threads meet Qt's uninstrumented
# event loop there; the network room itself runs above), the replug test with real message
# boxes and the print queue test are not run here yet: they have not had a run under the
# thread sanitizer.
"${run[@]}" ctest --output-on-failure --parallel 2 --timeout 900 --no-tests=error -L e2e \
  -E '^(app_remote|app_remote_browser|app_remote_load|remote_osc_e2e|app_venue|app_venue_browser|app_display_browser|docs_remote_api_conformance|app_replug|e2e_cups_print)$'
