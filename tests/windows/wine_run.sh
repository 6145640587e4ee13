#!/usr/bin/env bash
# Runs the Windows test programs under Wine, one step per CTest test:
#   wine_run.sh setup   <work folder>
#   wine_run.sh run     <work folder> <program.exe> [gtest arguments...]
#   wine_run.sh port    <work folder> <program.exe> <standsim> <COMn> <gtest filter> [standsim options...]
#   wine_run.sh cleanup <work folder>
# "setup" makes a throw-away Wine prefix (null display driver: no X server needed); "port"
# starts the stand simulator on a new pseudo-terminal, links the prefix's COMn to it (Wine
# maps COM ports through the dosdevices folder) and runs the program with LECTERNA_TEST_COM
# naming the port; "cleanup" stops Wine and removes the folder. Every Wine command runs
# under a time limit.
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
    out=$work/standsim-$port.out
    "$standsim" "$@" >"$out" 2>>"$log" &
    sim=$!
    trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$link"' EXIT
    pty=
    for _ in $(seq 50); do
        pty=$(head -n 1 "$out" 2>/dev/null)
        [ -n "$pty" ] && break
        sleep 0.1
    done
    [ -c "$pty" ] || die "standsim named no pseudo-terminal (got '$pty')"
    link=$WINEPREFIX/dosdevices/$(tr '[:upper:]' '[:lower:]' <<<"$port")
    ln -sfn "$pty" "$link" || die "cannot link $link to $pty"
    LECTERNA_TEST_COM=$port run_program "$program" --gtest_filter="$filter"
    ;;

cleanup)
    timeout 60 "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    ;;

*)
    die "unknown step $step"
    ;;
esac
