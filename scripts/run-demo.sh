#!/usr/bin/env bash
# Sets up the machine, builds, prepares a demo data folder (demo/) and runs Standlift
# driving the stand controller simulator on a pseudo-terminal linked as COM1, with
# prompterpeer, the stand-in teleprompter, on a session bus (its pokes log: demo/prompterpeer.log).
# With a display Standlift opens there; without one it runs under Xvfb, and the script
# saves screenshots into demo/ and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
BUILD_DIR=$root/build "$root/scripts/build.sh"
# The teleprompter link needs a session bus: without one, the demo runs on its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi

bin=$root/build
demo=$root/demo
common=$demo/common                      # stands in for the machine's common data folder
data=$common/Quorvex/Lecterna
mkdir -p "$data/Database" "$data/RunOrder" "$data/ports"
[ -f "$data/standlift.ini" ] || cp "$root/data/demo/standlift.ini" "$data/"
[ -f "$data/DBase0.db" ] || cp "$root/data/demo/DBase0.db" "$data/"
cp "$root/data/standlift.msg" "$data/"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Eight stands at assorted heights, moving 470 counts (5 height units) a second, paced
# at the real line rate.
"$bin/tools/standsim/standsim" --link "$data/ports/COM1" --stands 8 \
    --heights 0,10,20,30,40,50,60,70 --speed 470 --pace \
    --log "$demo/standsim.log" >"$demo/standsim.out" &
pids+=($!)
for _ in $(seq 50); do [ -e "$data/ports/COM1" ] && break; sleep 0.1; done

# The stand-in teleprompter; Standlift's start attempt would also find it as cuewise2k.
"$bin/tools/prompterpeer/prompterpeer" --log "$demo/prompterpeer.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$demo/prompterpeer.log" ] && break; sleep 0.1; done
export PATH=$bin/tools/prompterpeer/launcher:$PATH
echo "Poke a speaker's name into Standlift: $bin/tools/prompterpeer/prompterpeer --poke Chair"

export CSIDL_COMMON_APPDATA=$common
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$demo/runtime}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [ -n "${DISPLAY:-}" ]; then
    echo "Standlift runs with its data in $data; the simulator logs frames to $demo/standsim.log"
    "$bin/standlift/standlift"
    exit 0
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1300x820x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
"$bin/standlift/standlift" &
pids+=($!)
sleep 4
"$bin/tools/xshot/xshot" "$demo/standlift-start.png"
# The teleprompter names the chair: the database selects it and the stands move.
"$bin/tools/prompterpeer/prompterpeer" --poke Chair
sleep 6
"$bin/tools/xshot/xshot" "$demo/standlift-polling.png"
echo "No display here: Standlift ran under Xvfb against the stand simulator."
echo "Screenshots: $demo/standlift-start.png and $demo/standlift-polling.png"
echo "Frames the simulator received: $demo/standsim.log"
echo "Texts the stand-in teleprompter received: $demo/prompterpeer.log"
