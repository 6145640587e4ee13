#!/usr/bin/env bash
# Runs the Windows test programs under Wine, one step per CTest test:
#   wine_run.sh setup   <work folder>
#   wine_run.sh run     <work folder> <program.exe> [gtest arguments...]
#   wine_run.sh port    <work folder> <program.exe> <standsim> <COMn> <gtest filter> [standsim options...]
#   wine_run.sh program <work folder> <program folder> <standsim> <stand-in teleprompter.exe>
#   wine_run.sh winver  <work folder> <Wine version name> <code> <program.exe> [gtest arguments...]
#   wine_run.sh cleanup <work folder>
# "setup" makes a throw-away Wine prefix (null display driver: no X server needed); "port"
# starts the stand simulator on a new pseudo-terminal, links the prefix's COMn to it (Wine
# maps COM ports through the dosdevices folder) and runs the program with LECTERNA_TEST_COM
# naming the port; "program" runs Standlift.exe from its deployed folder against the
# simulator on COM1 with a data folder made for it, waits until the stands are polled, has
# the stand-in teleprompter poke a preset's name into it over DDE and waits for that
# preset's heights on the line; "winver" runs the program with the prefix set to report a
# Windows version (win7, winxp64, ...) and LECTERNA_TEST_WINVER_CODE naming the version code
# that version gives, and sets the prefix back; "cleanup" stops Wine and removes the folder. Every Wine
# command runs under a time limit.
set -uo pipefail

step=$1 work=$2
wine=${LECTERNA_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

export WINEPREFIX=$work/prefix
export HOME=$work/home
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
log=$work/wine.log

die() {
    echo "$*"
    [ -f "$log" ] && tail -n 30 "$log"
    exit 1
}

# The program's exit code is the test's result; GoogleTest prints its own account.
run_program() {
    timeout 300 "$wine" "$@" 2>>"$log" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# start_standsim <out file> <standsim> [options...]: starts the simulator (its PID in $sim)
# and waits for the pseudo-terminal it names (in $pty).
start_standsim() {
    local out=$1 program=$2
    shift 2
    "$program" "$@" >"$out" 2>>"$log" &
    sim=$!
    pty=
    for _ in $(seq 50); do
        pty=$(head -n 1 "$out" 2>/dev/null)
        [ -n "$pty" ] && break
        sleep 0.1
    done
    [ -c "$pty" ] || die "standsim named no pseudo-terminal (got '$pty')"
}

case $step in
setup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    mkdir -p "$work/home" || exit 1
    timeout 180 "$wine" wineboot -i >>"$log" 2>&1 || die "wineboot -i failed or took longer than 180 s"
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 ||
        die "cannot select the null display driver"
    timeout 60 "$wineserver" -k 2>/dev/null
    timeout 60 "$wineserver" -w 2>/dev/null
    [ -d "$WINEPREFIX/dosdevices" ] || die "the prefix has no dosdevices folder"
    echo "Wine prefix made in $WINEPREFIX"
    ;;

run)
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    run_program "${@:3}"
    ;;

port)
    program=$3 standsim=$4 port=$5 filter=$6
    shift 6
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    link=
    trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$link"' EXIT
    start_standsim "$work/standsim-$port.out" "$standsim" "$@"
    link=$WINEPREFIX/dosdevices/$(tr '[:upper:]' '[:lower:]' <<<"$port")
    ln -sfn "$pty" "$link" || die "cannot link $link to $pty"
    LECTERNA_TEST_COM=$port run_program "$program" --gtest_filter="$filter"
    ;;

program)
    folder=$3 standsim=$4 peer=$5
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    [ -f "$folder/Standlift.exe" ] || die "no Standlift.exe in $folder"
    # The data folder where Standlift looks for it: the common application data folder.
    data=$WINEPREFIX/drive_c/ProgramData/Quorvex/Lecterna
    rm -rf "$data"
    mkdir -p "$data/Database" "$data/RunOrder" || die "cannot make $data"
    cp "$folder/data/standlift.msg" "$data/" || die "no standlift.msg in $folder/data"
    printf '%s\r\n' '[Main]' 'Com Port Number=1' 'Cuewise Link Enabled=0' 'Scale Factor=94' \
        'Stands Displayed=3' >"$data/standlift.ini"
    # Preset 1 "Keynote" at 30, 31 and 32 units: 2820, 2914 and 3008 counts, hex 0B04, 0B62, 0BC0.
    printf '%s\r\n' '[Preset0]' 'P0=45' 'P1=45' 'P2=45' 'ID=Chair' \
        '[Preset1]' 'P0=30' 'P1=31' 'P2=32' 'ID=Keynote' >"$data/DBase0.db"

    simlog=$work/standsim-program.log
    rm -f "$simlog"
    # One way out whatever step fails: the processes stopped, and the prefix's display driver
    # and port table as the other steps expect them.
    program= link= xvfb= sim=
    trap 'kill "$sim" 2>/dev/null; [ -n "$program" ] && kill "$program" 2>/dev/null; "$wineserver" -k 2>/dev/null
          timeout 60 "$wine" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f >>"$log" 2>&1
          timeout 60 "$wine" reg delete "HKLM\\Software\\Wine\\Ports" /v COM1 /f >>"$log" 2>&1
          "$wineserver" -k 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -f "$link"' EXIT
    start_standsim "$work/standsim-program.out" "$standsim" --stands 3 --heights 0,0,0 --speed 0 --log "$simlog"
    # COM1 through Wine's port table: at start Wine links COM1 to COM4 to the serial devices
    # of the machine itself, over any link made by hand.
    link=$WINEPREFIX/dosdevices/com1
    timeout 60 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >>"$log" 2>&1 ||
        die "cannot map COM1 to $pty"

    # seen <pattern> <seconds>: waits until the simulator has logged a frame matching it.
    seen() {
        local i
        for i in $(seq $(($2 * 10))); do
            grep -q -- "$1" "$simlog" 2>/dev/null && return 0
            sleep 0.1
        done
        return 1
    }
    # A program with windows needs a display driver: X11 on a virtual display for this run,
    # the null driver again afterwards for the other steps.
    exec 5>"$work/xvfb.display"
    Xvfb -displayfd 5 -noreset -screen 0 1280x800x24 -nolisten tcp >>"$log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -s "$work/xvfb.display" ] && break
        sleep 0.1
    done
    [ -s "$work/xvfb.display" ] || die "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$work/xvfb.display")
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >>"$log" 2>&1 ||
        die "cannot select the X11 display driver"
    # Wine reads its port table when it starts: the next start maps COM1.
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null

    started=$(date +%s)
    (cd "$folder" && exec timeout 300 "$wine" Standlift.exe >>"$log" 2>&1) &
    program=$!
    seen '\*3Q1234' 120 || die "Standlift polled no stand within 120 s"
    echo "Standlift under Wine polls stands 1 to 3 ($(($(date +%s) - started)) s after the start)"
    # Names match without regard to case.
    timeout 60 "$wine" "$peer" --poke keynote >>"$log" 2>&1 || die "the stand-in's poke into Standlift failed"
    for frame in '\*1A0B04' '\*2A0B62' '\*3A0BC0'; do
        seen "$frame" 30 || die "no ${frame#\\} on the line after the poke"
    done
    echo "the poke of \"keynote\" took preset 1: $(grep -o '\*[123]A0B[0-9A-F]*' "$simlog" | tr '\n' ' ')"
    ! grep -q '\*[123]A1086' "$simlog" || die "preset 0's heights went out too"
    ;;

winver)
    version=$3 code=$4
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    trap 'timeout 60 "$wine" reg delete "HKCU\\Software\\Wine" /v Version /f >>"$log" 2>&1' EXIT
    timeout 60 "$wine" reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >>"$log" 2>&1 ||
        die "cannot set the prefix's Windows version to $version"
    LECTERNA_TEST_WINVER_CODE=$code run_program "${@:5}"
    ;;

cleanup)
    timeout 60 "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    ;;

*)
    die "unknown step $step"
    ;;
esac
