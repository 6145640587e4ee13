#!/usr/bin/env bash
# Shows Standlift working against the stand controller simulator.
#
# Builds only what the demo runs (the program, its help file, the simulator, the stand-in
# teleprompter and the screenshot tool) into build/, quietly, with the log in demo/build.log.
# With a display, Standlift opens there for you to use. Without one, a short rehearsal plays
# under a virtual display with a small window manager: start, take the first run order entry,
# wait while the stands travel, take the next, take a third from the web remote on a phone-sized
# headless Chromium, store a preset, close; a screenshot after
# every step, a contact sheet and an animated picture of them, and the simulator's frame log,
# all in demo/rehearsal/.
#
# With --venue, the venue instead: a Mosquitto broker of the demo's own and two stations, "Hall
# A" and "Hall B", each with its own simulator; Hall A's venue view in headless Chromium shows
# both rooms and takes Hall B's next entry; its screenshots in demo/venue/.
#
# usage: scripts/run-demo.sh [--verbose] [--venue]   --verbose shows the build as it runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/xdisplay.sh"
demo=$root/demo
bin=$root/build

verbose=0
venue=0
for arg in "$@"; do
    case $arg in
    --verbose | -v) verbose=1 ;;
    --venue) venue=1 ;;
    --help | -h)
        sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run-demo: unknown option $arg (try --help)" >&2
        exit 2
        ;;
    esac
done

# Measured: a build of these targets into an empty build folder without a compiler cache
# took 7.2 minutes of processor time (user and system), so about 4 minutes on two free cores.
first_build="about 4 minutes (longer on a busy machine)"

started=$(date +%s)
mkdir -p "$demo"
echo "Lecterna demo: Standlift, the operator program, driving eight simulated speaker stands."
echo "1. Checking the Debian packages it needs (scripts/bootstrap.sh; installs only what is missing)."
"$root/scripts/bootstrap.sh"
log=$demo/build.log
if [ -f "$bin/build.ninja" ]; then
    echo "2. Bringing the build in build/ up to date (only what changed; log: demo/build.log)."
else
    echo "2. Building Standlift, its help file, the stand simulator and two helpers into build/."
    echo "   The first build takes $first_build on two cores; later runs take seconds."
    echo "   The compiler's output goes to demo/build.log (--verbose shows it here)."
fi
# Same configuration as scripts/test.sh, so that the tests later reuse this build.
build=(env BUILD_DIR="$bin" BUILD_TARGETS="standlift standlift_help standsim prompterpeer xshot"
    "$root/scripts/lib/build.sh" -DLECTERNA_WERROR=ON)
if [ $verbose -eq 1 ]; then
    "${build[@]}" 2>&1 | tee "$log"
else
    "${build[@]}" >"$log" 2>&1 &
    builder=$!
    if [ -t 1 ]; then
        # One line that keeps its place: the time so far and ninja's last step count.
        while kill -0 "$builder" 2>/dev/null; do
            step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1 || true)
            elapsed=$(($(date +%s) - started))
            printf '\r   building: %d:%02d %s ' $((elapsed / 60)) $((elapsed % 60)) "$step"
            sleep 2
        done
        printf '\r%60s\r' ''
    fi
    if ! wait "$builder"; then
        echo "The build failed. The end of demo/build.log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
fi
echo "   Built in $(($(date +%s) - started)) s."

if [ $venue -eq 1 ]; then
    echo "3. The venue: a broker and two stations, Hall A and Hall B; Hall A's venue view takes Hall B's next entry."
    exec /usr/bin/python3 "$root/scripts/lib/demo-venue.py" "$bin/standlift/standlift" "$bin/tools/standsim/standsim" \
        "$root/data" "$demo/venue"
fi

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# The teleprompter link needs a session bus: without one, the demo brings its own.
own_bus=
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    own_bus=1
    bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>"$demo/dbus.log")
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
    export DBUS_SESSION_BUS_ADDRESS
    pids+=("$(sed -n 2p <<<"$bus")")
fi

# Lays out a data folder below $1 (settings, messages, the demo's presets and run order),
# keeping what an earlier run left there.
prepare_data() {
    common=$1/common # stands in for the machine's common data folder
    data=$common/Quorvex/Lecterna
    mkdir -p "$data/Database" "$data/RunOrder" "$data/ports"
    [ -f "$data/standlift.ini" ] || cp "$root/data/demo/standlift.ini" "$data/"
    [ -f "$data/DBase0.db" ] || cp "$root/data/demo/DBase0.db" "$data/"
    [ -f "$data/RunOrder/Evening.ord" ] || cp "$root/data/demo/Evening.ord" "$data/RunOrder/"
    cp "$root/data/standlift.msg" "$data/"
    export CSIDL_COMMON_APPDATA=$common
}

# Eight stands at 0, 10, ... 70 height units, moving 470 counts (5 height units) a second,
# paced at the real line rate; $1 is the folder for its logs.
start_simulator() {
    "$bin/tools/standsim/standsim" --link "$data/ports/COM1" --stands 8 \
        --heights 0,10,20,30,40,50,60,70 --speed 470 --pace \
        --log "$1/standsim.log" >"$1/standsim.out" &
    pids+=($!)
    for _ in $(seq 50); do
        [ -e "$data/ports/COM1" ] && return 0
        sleep 0.1
    done
    echo "run-demo: the stand simulator did not start (see $1/standsim.out)" >&2
    exit 1
}

# The stand-in teleprompter; Standlift's start attempt would also find it as cuewise2k.
start_teleprompter() {
    "$bin/tools/prompterpeer/prompterpeer" --log "$1/prompterpeer.log" >"$1/prompterpeer.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        [ -e "$1/prompterpeer.log" ] && break
        sleep 0.1
    done
    export PATH=$bin/tools/prompterpeer/launcher:$PATH
}

if [ -n "${DISPLAY:-}" ]; then
    prepare_data "$demo"
    start_simulator "$demo"
    start_teleprompter "$demo"
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$demo/runtime}
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    cat <<EOF
3. Standlift opens now; its data folder is demo/common/Quorvex/Lecterna/. Three things to try:
   - In the "Run Order" window click "Chair" and press Enter (or Take): the eight stands
     travel to the chair's heights, 5 height units a second. Then take the next speaker.
   - In the main window drag a stand's dotted glass up or down and press Take: the black
     column follows it; Home sends every stand down, Abort stops them where they are.
   - In the "Database" window click a "No Name" row, type a name into the field at the top
     left and press Store: the stands' heights become a preset you can Take later.
   The simulator logs every frame it receives to demo/standsim.log. To poke a speaker's
   name in as the teleprompter would, from another terminal:
   ${own_bus:+DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' }$bin/tools/prompterpeer/prompterpeer --poke Chair
EOF
    "$bin/standlift/standlift"
    exit 0
fi

# ---- The rehearsal, without a display -------------------------------------------------
rehearsal=$demo/rehearsal
rm -rf "$rehearsal"
shots=$rehearsal/shots
mkdir -p "$shots"
prepare_data "$rehearsal"
# The web remote on a free loopback port, with a token the stage manager's page is given.
remote_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '\r\n[Remote]\r\nEnabled=1\r\nPort=%s\r\nListen=127.0.0.1\r\n' "$remote_port" >>"$data/standlift.ini"
remote_token=$(head -c 24 /dev/urandom | base64 | tr '+/' '-_')
(umask 077 && echo "$remote_token" >"$data/remote.token")
start_simulator "$rehearsal"
start_teleprompter "$rehearsal"
export XDG_RUNTIME_DIR=$rehearsal/runtime # its own lock, whatever else runs
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
simlog=$rehearsal/standsim.log

echo "3. No display here: a rehearsal plays under a virtual display (Xvfb, openbox) and is"
echo "   recorded in demo/rehearsal/. It takes about a minute."
echo "   (A display of your own? Run this with DISPLAY set to use Standlift yourself.)"

xvfb_up=0
start_xvfb "$rehearsal" 1300x820x24 || xvfb_up=$?
pids+=("$XVFB_PID")
[ "$xvfb_up" = 0 ] || { echo "run-demo: Xvfb did not start; see $rehearsal/xvfb.log" >&2; exit 1; }
# A window manager, so that windows have frames and titles and can be activated.
managing=0
start_openbox "$rehearsal" || managing=$?
pids+=("$OPENBOX_PID")
[ "$managing" = 0 ] || echo "run-demo: openbox did not start managing windows; see $rehearsal/openbox.log" >&2
# xdotool's complaints go to a log of their own; a step that fails says so below.
xdotool() { command xdotool "$@" 2>>"$rehearsal/xdotool.log"; }

fail() {
    echo "run-demo: $*" >&2
    echo "  program output: $rehearsal/standlift.log, frames: $simlog" >&2
    "$bin/tools/xshot/xshot" "$shots/failed.png" 2>/dev/null && echo "  screen at that moment: $shots/failed.png" >&2
    exit 1
}

# Waits up to $2 seconds for a visible window whose title matches $1; prints its id.
window() {
    local id
    for _ in $(seq $(($2 * 5))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.2
    done
    return 1
}

# Waits up to $3 seconds for the simulator's log to have a line matching $2 after line $1.
log_after() {
    for _ in $(seq $(($3 * 5))); do
        tail -n +$(($1 + 1)) "$simlog" 2>/dev/null | grep -q -- "$2" && return 0
        sleep 0.2
    done
    return 1
}
log_lines() { wc -l <"$simlog"; }

# The stands' heights in height units from the log's rest lines (counts / 94), starting from
# the simulator's start heights.
heights() {
    awk 'BEGIN { for (i = 1; i <= 8; i++) h[i] = (i - 1) * 10 }
         / stand [1-8] at rest at / { h[$4] = int($8 / 94 + 0.5) }
         END { s = h[1]; for (i = 2; i <= 8; i++) s = s " " h[i]; print s }' "$simlog"
}

captions=()
shot() {
    local file=$shots/$1.png
    sleep 0.7 # one more poll round reaches the screen
    "$bin/tools/xshot/xshot" "$file" || fail "could not save $file"
    captions+=("$1|$2")
}

# Takes the run order's current entry and records the stands under way and arrived; they
# must end up elsewhere than they started.
take_current() {
    local mark before
    mark=$(log_lines)
    before=$(heights)
    xdotool key --clearmodifiers Return
    log_after "$mark" "moving from" 15 || fail "the take sent no stand on its way"
    sleep 1
    shot "$1" "$2"
    log_after "$mark" "all stands at rest" 90 || fail "the stands did not come to rest"
    [ "$(heights)" != "$before" ] || fail "the stands are where they were before the take"
    shot "$3" "$4, stands at $(heights)"
}

# 1. Start: the splash, then the main window, the run order and the database window.
"$bin/standlift/standlift" >"$rehearsal/standlift.log" 2>&1 &
program=$!
pids+=($program)
main=$(window '^Conference Stand Control$' 30) || fail "Standlift's main window did not appear"
runorder=$(window '^Run Order' 10) || fail "the run order window did not appear"
database=$(window '^Database' 10) || fail "the database window did not appear"
log_after 0 '\*8Q' 20 || fail "Standlift does not poll the stands"
sleep 2
shot 01-start "start: stands at $(heights)"

# 2. The first run order entry (current at start) by the run order window's Enter key.
xdotool windowactivate --sync "$runorder"
take_current 02-take-first "run order entry 1, Chair, taken: stands under way" 03-first-arrived "Chair arrived"

# 3. The next entry: one row down, Enter again.
xdotool windowactivate --sync "$runorder"
xdotool key --clearmodifiers Down
take_current 04-take-next "entry 2, Keynote, taken: under way" 05-next-arrived "Keynote arrived"

# 4. The stage manager's phone: the web remote in Chromium taps entry 3 and Take.
mark=$(log_lines)
before=$(heights)
remote_out=$("$root/scripts/lib/demo-remote-take.py" "http://127.0.0.1:$remote_port/?token=$remote_token" 3 \
    "$shots/06-web-remote.png" "$rehearsal") || fail "the web remote's take: $remote_out"
log_after "$mark" "all stands at rest" 90 || fail "the stands did not come to rest after the web remote's take"
[ "$(heights)" != "$before" ] || fail "the web remote's take left the stands where they were"
captions+=("06-web-remote|the web remote on a phone: entry 3 taken, stands at $(heights)")
shot 07-web-remote-desk "the desk after the remote's take: Standlift shows entry 3"

# 5. Store the heights as a new preset: the first row of the grid, eight rows down to the
#    first empty one, a name in the name field, Store, and OK to the question.
xdotool windowactivate --sync "$database"
xdotool mousemove --window "$database" 60 72 click 1
for _ in $(seq 8); do xdotool key --clearmodifiers Down; done
xdotool mousemove --window "$database" 80 20 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "Rehearsal"
xdotool mousemove --window "$database" 223 20 click 1
confirm=$(window '^Confirm$' 10) || fail "Store asked nothing"
shot 08-store-asks "Store asks before it writes preset 9"
xdotool windowactivate --sync "$confirm" key --clearmodifiers Return
sleep 0.5
shot 09-stored "preset 9 holds the heights as \"Rehearsal\""

# 6. Close: the program asks to save the changed database; Yes offers the file it came
#    from, and Save writes it.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
confirm=$(window '^Confirm$' 10) || fail "closing asked nothing about the changed database"
shot 10-close-asks "closing asks to save the changed database"
xdotool windowactivate --sync "$confirm" key --clearmodifiers Return
saveas=$(window '^Save As$' 10) || fail "Yes offered no file to save to"
shot 11-save-as "Yes offers DBase0.db; Save writes it"
xdotool windowactivate --sync "$saveas" key --clearmodifiers Return
for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$program" 2>/dev/null && fail "Standlift did not end after the close"
stored=$(tr -d '\r' <"$data/DBase0.db" | grep -A 9 '^\[Preset8\]' | grep -o '^P[0-7]=[0-9]*\|^ID=.*' | cut -d= -f2 | paste -sd' ')
[ "$stored" = "$(heights) Rehearsal" ] || fail "the saved database holds \"$stored\" as preset 9, not the stands' heights and \"Rehearsal\""

# Pictures of the whole run: a contact sheet and an animated GIF.
pictures=()
for c in "${captions[@]}"; do pictures+=("$shots/${c%%|*}.png"); done
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
sheet=$rehearsal/contact-sheet.png
animation=$rehearsal/rehearsal.gif
if command -v montage >/dev/null; then
    labels=()
    for c in "${captions[@]}"; do labels+=(-label "${c%%|*}" "$shots/${c%%|*}.png"); done
    fontopt=()
    [ -f "$font" ] && fontopt=(-font "$font")
    montage "${fontopt[@]}" -pointsize 14 "${labels[@]}" -tile 3x -geometry 480x303+6+6 -depth 8 "$sheet"
    convert -delay 150 -loop 0 "${pictures[@]}" -resize 650x410 -layers Optimize "$animation"
else
    sheet= animation=
fi

echo
echo "Rehearsal recorded in demo/rehearsal/:"
for c in "${captions[@]}"; do printf '  shots/%-22s %s\n' "${c%%|*}.png" "${c#*|}"; done
[ -n "$sheet" ] && echo "  contact-sheet.png            all the shots on one page"
[ -n "$animation" ] && echo "  rehearsal.gif                the same as an animation"
echo "  standsim.log                 every frame the simulator received, and when stands moved"
echo "  prompterpeer.log             what the stand-in teleprompter was told"
echo "Preset 9 in the saved database: $stored"
total=$(($(date +%s) - started))
echo "Total time: $((total / 60)) min $((total % 60)) s."
