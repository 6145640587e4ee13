#!/usr/bin/env bash
# The real Standlift under Xvfb: with its settings file missing the splash is up while the
# "File Not Found" box is (it came before the file checks); installed, it is gone once the
# main window shows. Usage: splash_e2e.sh <standlift program> <data folder> <standsim>
set -uo pipefail
program=$1
data=$2
standsim=$3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/splash-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/../../scripts/lib/xdisplay.sh"

start_xvfb "$work" 1024x768x24 || fail "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
pids+=("$XVFB_PID")

# Visible windows whose title is exactly $1, one id a line.
windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# Waits up to $2 tenths of a second for a visible window titled $1; prints its id.
await() {
  for _ in $(seq "$2"); do
    local id
    id=$(windows "$1" | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# 1. Settings file missing: the splash is still up while the error box shows.
mkdir -p "$work/empty/Quorvex/Lecterna" "$work/run1"
chmod 700 "$work/run1"
CSIDL_COMMON_APPDATA="$work/empty" XDG_RUNTIME_DIR="$work/run1" QT_QPA_PLATFORM=xcb "$program" &
first=$!
pids+=($first)
box=$(await Error 150) || fail "no error box for the missing settings file"
splash=$(windows Lecterna | head -1)
[ -n "$splash" ] || fail "the splash is not on the screen while the error box is up"
geometry=$(xdotool getwindowgeometry "$splash" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "400x267" ] || fail "splash is $geometry, not 400x267"
xdotool getwindowname "$box" | grep -qx Error || fail "unexpected error box"
kill "$first"
wait "$first" 2>/dev/null
echo "ok: splash ($geometry) shown while the missing-file error box is up"

# 2. A full installation against the simulator: the splash is gone once the main window shows.
folder="$work/common/Quorvex/Lecterna"
mkdir -p "$folder/ports" "$folder/Database" "$folder/RunOrder" "$work/run2"
chmod 700 "$work/run2"
cp "$data/standlift.ini" "$data/standlift.msg" "$folder/"
"$standsim" --link "$folder/ports/COM1" --log "$work/standsim.log" >"$work/standsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$folder/ports/COM1" ] && break; sleep 0.1; done
[ -e "$folder/ports/COM1" ] || fail "the simulator did not start"
CSIDL_COMMON_APPDATA="$work/common" XDG_RUNTIME_DIR="$work/run2" QT_QPA_PLATFORM=xcb "$program" &
second=$!
pids+=($second)
await "Conference Stand Control" 150 >/dev/null || fail "the main window did not show"
[ -z "$(windows Lecterna)" ] || fail "the splash is still on the screen after the main window showed"
# The start-up's end: the poll cycle runs, the stands are polled.
for _ in $(seq 150); do grep -q '\*[1-8]Q' "$work/standsim.log" 2>/dev/null && break; sleep 0.1; done
grep -q '\*[1-8]Q' "$work/standsim.log" || fail "Standlift did not poll the stands"
[ -z "$(windows Lecterna)" ] || fail "the splash came back"
kill -0 "$second" 2>/dev/null || fail "Standlift ended"
echo "ok: splash gone once the main window shows"
