#!/usr/bin/env bash
# Builds the benchmarks into build/ (or $BUILD_DIR), runs every one that built, and writes
# their printed figures with the machine's description to bench/RESULTS.md (or $RESULTS).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
results=${RESULTS:-$root/bench/RESULTS.md}
jobs=${JOBS:-2}
started=$(date +%s)
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null || exit 1
fi
# Benchmark programs as the area files declare them; bench_app_window is bench_app's probe.
mapfile -t declared < <(sed -n 's/^ *add_executable(\(bench_[A-Za-z0-9_]*\).*/\1/p' "$root"/bench/*.cmake | sort -u)
declare -A build_failed=()
for target in "${declared[@]}"; do
  echo "== building $target" >&2
  if ! cmake --build "$build" --target "$target" -j "$jobs" >"$build/bench-$target.log" 2>&1; then
    # A target may be left out of this configuration (its area needs a missing part).
    build_failed[$target]=1
    echo "   not built, see $build/bench-$target.log" >&2
  fi
done

# What each benchmark measures and the figures it is held against.
declare -A about=(
  [bench_stands]="Reply parser and frame building, no port: bytes and frames per second. No target; they must stay far below the line's 1.04 ms a byte."
  [bench_presets]="Preset database of 500 presets (a real file of 4,500 keys): read, compare and write with the program's single-pass code, next to a naive key-by-key reader and Qt's QSettings; run order files of a million lines. Target: under 5 ms for each of read, compare and write. The write's flush to disk dominates it: compare with the in-memory-only write."
  [bench_comm]="TComm32 against standsim paced at 9600 baud: query round trip next to the line limit (22 bytes at 8N1 = 22.9 ms, plus the 20 ms read interval = 42.9 ms). Idle reader and writer thread CPU over 10 s on a silent line: target none measurable."
  [bench_stands_line]="The poll cycle with the real serial component against standsim paced at 9600 baud: polls per second with eight answering stands, target at least 0.9 of the line limit; time from a Take to the first byte of its first frame on the line, target at most the rest of the exchange in progress."
  [bench_print]="The database report of 500 rows printed to a PDF file through QPrinter (layout, font shaping, PDF writing), next to the same report laid out on the recording surface of fixed metrics (layout alone). Target: under 1 s for the whole PDF."
  [bench_app]="The whole program (the standlift program file under QT_QPA_PLATFORM=offscreen) against standsim: CPU time of the process while polling 8 silent stands for 30 s, target under 1 % of one core; resident memory (VmRSS, VmHWM), target under 80 MB; polls per second with 8 answering stands paced at 9600 baud, next to the line limit; start-up to the main window shown (no target), with the splash's own show-and-paint step listed (target: under 20 ms)."
  [bench_help]="The help window over the real Standlift.chm, offscreen: a Help request (file opened and checked, window built, topic 10 loaded) to the topic's first paint, each with a fresh help desk; another topic in the open window; the file's opening and first search alone. No target."
  [bench_runorder_window]="A large run order in the assembled program (offscreen, 1,000 to 1,000,000 entries): the time the user-interface thread is held by the run order window's Retr of the file until the grid has painted, by the close that writes every entry into the settings file, and by the next start that builds the windows from it; the settings file's size. Target: well under 1 s each for 100,000 entries."
  [bench_remote]="The remote control of the whole program (the standlift program file, its remote on, offscreen) against standsim paced at 9600 baud: a POST /api/preset/take to the first byte of its first height frame on the line, target at most the rest of the exchange in progress plus 5 ms; polls per second with 0 and 50 WebSocket clients and with 20 requests a second on top, target at least 0.98 of the line limit; GET /api/state answered a second to 50 kept-open connections asking back to back, with the poll rate meanwhile (target: unmoved); a WebSocket client's delay after a height reply."
  [bench_venue]="The venue of the whole program (the standlift program file as a station on a Mosquitto broker of its own, on loopback) against standsim paced at 9600 baud: a take published at QoS 1 to the station's cmd/preset/take to the first byte of its first height frame, next to the same take over HTTP, target at most the exchange in progress plus 5 ms beyond HTTP; while a publisher plays 50 rooms each publishing its state ten times a second, the station's polls per second (target at least 0.98 of the line limit), its CPU and memory, how soon its venue view shows each room's newest state (target 200 ms), and the broker's messages a second, CPU and memory."
  [bench_osc]="OSC of the whole program (the standlift program file, its remote and OSC on, OSC Allow at its default 127.0.0.1) against standsim paced at 9600 baud: polls per second without OSC traffic and under a flood of 10,000 packets a second for 10 s on loopback, allowed (through the command surface) and from 127.0.0.2 (refused), target the same poll rate as without; the packets the program handled, read back from its log, and the log lines that flood wrote, target a few; resident memory before and after, target flat; an Abort sent in the middle of a flood to its first stop frame on the line, target within the exchange in progress."
  [bench_stands_flood]="The poll cycle with the real serial component against standsim paced at 9600 baud, while the remote asks for takes at 0, 10, 100 and 10,000 a second, with 3 and with 8 stands in use: queries a second next to the rate without a flood (of_unflooded), target at least 0.5; takes carried out a second; whether the last take asked for is the one carried out (1)."
  [bench_link]="The teleprompter link on a session bus of its own (dbus-run-session): a peer's poke into Standlift's item to the selection it makes (the take request the next poll step carries out, so the first height frame follows within the exchange in progress as bench_stands_line measures), target 2 ms; a take's poke to the teleprompter's receipt, target under 5 ms; CPU over 5 s idle with the conversation open, target none measurable; polls per second while a take starts a teleprompter that never answers, target the line's rate."
)
order=(bench_stands bench_presets bench_comm bench_stands_line bench_stands_flood bench_print bench_app bench_help bench_link bench_remote bench_venue)
for target in "${declared[@]}"; do
  [ "$target" = bench_app_window ] && continue
  [[ " ${order[*]} " == *" $target "* ]] || order+=("$target")
done

body=$(mktemp)
output=$(mktemp)
trap 'rm -f "$body" "$output"' EXIT
for target in "${order[@]}"; do
  program="$build/bench/$target"
  {
    echo
    echo "## $target"
    echo
    echo "${about[$target]:-Benchmark of the $target area.}"
    echo
  } >>"$body"
  if [ ! -x "$program" ] || [ -n "${build_failed[$target]:-}" ]; then
    echo "Not run: the program did not build in this tree (\`bench-$target.log\` in the build folder says why)." >>"$body"
    echo "== $target not built" >&2
    continue
  fi
  echo "== running $target" >&2
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  begin=$(date +%s)
  (cd "$build/bench" && timeout 900 "$program") 2>&1 | tee "$output" >&2
  status=${PIPESTATUS[0]}
  {
    echo "Load average before it ran: $load; it took $(( $(date +%s) - begin )) s$([ $status -ne 0 ] && echo "; exit status $status")."
    echo
    echo '```'
    cat "$output"
    echo '```'
  } >>"$body"
done

{
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run.sh\`. Every figure below was measured on the machine described"
  echo "here and printed by the benchmark; none is asserted, and no test fails on a slow machine."
  echo "The machine is shared, so the load average matters: on a busy machine times grow and"
  echo "CPU shares are stretched."
  echo
  echo "Targets the figures are held against:"
  echo
  echo "- Reply parser and frame building: fast enough to vanish beside the line rate."
  echo "- TComm32 query round trip: near the line limit of 22.9 ms (22 bytes at 9600 baud 8N1) + 20 ms read interval = 42.9 ms."
  echo "- Idle reader and writer threads over 10 s: no measurable CPU."
  echo "- Polls per second with eight answering stands: at least 0.9 of the line limit (23.3 per second)."
  echo "- Take to the first byte of its first frame: at most the rest of the exchange in progress."
  echo "- Whole program while polling silent stands: under 1 % of one core; resident memory under 80 MB."
  echo "- Start-up to the main window shown: measured, no target. The splash's show-and-paint step within it: under 20 ms."
  echo "- Help request to the first topic painted: measured, no target."
  echo "- Preset database of 500 presets, read, compare and write: under 5 ms each (the write's flush to disk dominates)."
  echo "- Database report of 500 rows to PDF: under 1 s."
  echo "- Run order of 100,000 entries: Retr, the close and the next start each hold the user-interface thread well under 1 s."
  echo
  echo "Polls against the paced simulator can come out a little above the line limit: standsim"
  echo "writes the first byte of a reply at once and each further byte one byte time (1.04 ms)"
  echo "later, so its 11-byte reply is done 10 byte times after it starts, one less than the model."
  echo "Google Benchmark's \"Library was built as DEBUG\" warning is about the installed benchmark"
  echo "library; the code under test is built as the build line below says."
  echo
  echo "## Machine"
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores available"
  echo "- Load average (1, 5, 15 min) at the start: $load_at_start"
  echo "- Kernel: $(uname -sr); compiler: $(${CXX:-c++} --version 2>/dev/null | head -1)"
  echo "- Build: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt") in $(basename "$build"); commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null)"
  echo "- Whole run: $(( $(date +%s) - started )) s"
  cat "$body"
} >"$results"
echo "wrote $results" >&2
