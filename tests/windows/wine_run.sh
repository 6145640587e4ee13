#!/usr/bin/env bash
# Runs the Windows test programs under Wine, one step per CTest test:
#   wine_run.sh setup   <work folder>
#   wine_run.sh run     <work folder> <program.exe> [gtest arguments...]
#   wine_run.sh port    <work folder> <program.exe> <standsim> <COMn> <gtest filter> [standsim options...]
#   wine_run.sh program <work folder> <program folder> <standsim> <stand-in teleprompter.exe>
#   wine_run.sh remote  <work folder> <program folder> <standsim> <repository data folder>
#   wine_run.sh venue   <work folder> <program folder> <standsim> <repository data folder> <Linux standlift>
#   wine_run.sh winver  <work folder> <Wine version name> <code> <program.exe> [gtest arguments...]
#   wine_run.sh msi-setup     <work folder> <program folder> <scripts/lib/windows-msi.sh>
#   wine_run.sh msi-install   <work folder> <program folder>
#   wine_run.sh msi-poll      <work folder> <standsim>
#   wine_run.sh msi-phone     <work folder> <standsim> <repository data folder>
#   wine_run.sh msi-upgrade   <work folder>
#   wine_run.sh msi-uninstall <work folder>
#   wine_run.sh cleanup <work folder>
# "setup" makes a throw-away Wine prefix (null display driver: no X server needed); "port"
# starts the stand simulator on a new pseudo-terminal, links the prefix's COMn to it (Wine
# maps COM ports through the dosdevices folder) and runs the program with LECTERNA_TEST_COM
# naming the port; "program" runs Standlift.exe from its deployed folder against the
# simulator on COM1 with a data folder made for it, waits until the stands are polled, has
# the stand-in teleprompter poke a preset's name into it over DDE and waits for that
# preset's heights on the line; "remote" and "venue" run Standlift.exe the same way and hand it to
# wine_remote.py, which reaches its web remote, OSC and venue client from the Linux side; "winver" runs the program with the prefix set to report a
# Windows version (win10, winxp64, ...) and LECTERNA_TEST_WINVER_CODE naming the version code
# that version gives, and sets the prefix back; the msi steps, in a prefix of their own, make the installer
# of the program folder and one of a newer version, install the first (msiexec /i /qn), run
# the installed program against the simulator on COM1, take a preset with it from a phone's page
# in Chromium (its remote on), upgrade to the second over edited data
# and uninstall it (msiexec /x /qn), checking the program folder, the Start menu entry and the
# data folder after each; "cleanup" stops Wine and removes the folder. Every Wine
# command runs under a time limit.
set -uo pipefail

step=$1 work=$2
wine=${LECTERNA_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

export WINEPREFIX=$work/prefix
export HOME=$work/home
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
# Wine looks for printers at every start (CUPS at the default socket, then localhost:631): a
# socket path that does not exist keeps the machine's print system out of the prefix.
export CUPS_SERVER=$work/no-cups.sock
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

# make_prefix: a new prefix with the null display driver (no X server needed).
make_prefix() {
    timeout 180 "$wine" wineboot -i >>"$log" 2>&1 || die "wineboot -i failed or took longer than 180 s"
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 ||
        die "cannot select the null display driver"
    timeout 60 "$wineserver" -k 2>/dev/null
    timeout 60 "$wineserver" -w 2>/dev/null
    [ -d "$WINEPREFIX/dosdevices" ] || die "the prefix has no dosdevices folder"
}

# Where Standlift looks for its data (the common application data folder), and where the
# installer puts the program and its Start menu entry.
data=$WINEPREFIX/drive_c/ProgramData/Quorvex/Lecterna
program_dir="$WINEPREFIX/drive_c/Program Files/Lecterna"
# The Start menu entry: Windows puts a per-machine install's into the all-users Start menu;
# Wine 8 resolves the installer's ProgramMenuFolder to the installing user's in any case. The
# entry counts in either, and must be gone from both after the uninstall.
entry="Microsoft/Windows/Start Menu/Programs/Lecterna Standlift.lnk"
shortcuts=("$WINEPREFIX/drive_c/ProgramData/$entry" "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/$entry")
shortcut() {
    local s
    for s in "${shortcuts[@]}"; do [ -f "$s" ] && echo "$s" && return 0; done
    return 1
}

# msiexec <option> <file.msi>: silently, as an IT department's deployment runs it. Then waits
# until every process of the prefix has ended and its server has written the registry out:
# parts of an installation can finish in processes of their own after msiexec returns, and
# once in a full CI run the product's registration was not yet to be seen right after it.
msiexec() {
    local rc=0
    timeout 300 "$wine" msiexec "$1" "Z:${2//\//\\}" /qn >>"$log" 2>&1 || rc=$?
    timeout 60 "$wineserver" -w 2>/dev/null || echo "msiexec: the prefix's processes did not end within 60 s" >>"$log"
    return "$rc"
}
msi_property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
# registered <product code>: the product is in the system's list of installed programs.
registered() {
    timeout 60 "$wine" reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\\$1" >>"$log" 2>&1
}

# line_up <standsim> [options...]: the simulator on a pseudo-terminal that Wine maps as COM1
# (through its port table: at start Wine links COM1 to COM4 to the serial devices of the
# machine itself, over any link made by hand); its frames in $simlog.
program= xvfb= sim=
simlog=$work/standsim-$step.log
line_up() {
    local standsim=$1
    shift
    rm -f "$simlog"
    start_standsim "$work/standsim-$step.out" "$standsim" --log "$simlog" "$@"
    timeout 60 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >>"$log" 2>&1 ||
        die "cannot map COM1 to $pty"
}
# The one way out of a step that ran the program, whatever failed: the processes stopped, and
# the prefix's display driver and port table as the other steps expect them.
line_down() {
    kill "$sim" 2>/dev/null
    [ -n "$program" ] && kill "$program" 2>/dev/null
    "$wineserver" -k 2>/dev/null
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1
    timeout 60 "$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f >>"$log" 2>&1
    "$wineserver" -k 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
}
# display_up: a program with windows needs a display driver: X11 on a virtual display for this
# run (the null driver again afterwards, by line_down).
display_up() {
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
    # Wine reads its port table and drivers when it starts: the next start maps COM1.
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
}
# seen <pattern> <seconds>: waits until the simulator has logged a frame matching it.
seen() {
    local i
    for i in $(seq $(($2 * 10))); do
        grep -q -- "$1" "$simlog" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

case $step in
setup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    mkdir -p "$work/home" || exit 1
    make_prefix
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
    rm -rf "$data"
    mkdir -p "$data/Database" "$data/RunOrder" || die "cannot make $data"
    cp "$folder/data/standlift.msg" "$data/" || die "no standlift.msg in $folder/data"
    printf '%s\r\n' '[Main]' 'Com Port Number=1' 'Cuewise Link Enabled=0' 'Scale Factor=94' \
        'Stands Displayed=3' >"$data/standlift.ini"
    # Preset 1 "Keynote" at 30, 31 and 32 units: 2820, 2914 and 3008 counts, hex 0B04, 0B62, 0BC0.
    printf '%s\r\n' '[Preset0]' 'P0=45' 'P1=45' 'P2=45' 'ID=Chair' \
        '[Preset1]' 'P0=30' 'P1=31' 'P2=32' 'ID=Keynote' >"$data/DBase0.db"

    trap line_down EXIT
    line_up "$standsim" --stands 3 --heights 0,0,0 --speed 0
    display_up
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

remote | venue)
    folder=$3 standsim=$4 repo_data=$5 linux_standlift=${6:-}
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    [ -f "$folder/Standlift.exe" ] || die "no Standlift.exe in $folder"
    trap line_down EXIT
    line_up "$standsim" --stands 8 --speed 0
    display_up
    rm -rf "${work:?}/$step" && mkdir -p "$work/$step" || die "cannot make $work/$step"
    /usr/bin/python3 "$(dirname "$0")/wine_remote.py" "$step" "$wine" "$folder" "$data" "$simlog" "$work/$step" \
        "$repo_data" $linux_standlift "$standsim"
    ;;

winver)
    version=$3 code=$4
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    trap 'timeout 60 "$wine" reg delete "HKCU\\Software\\Wine" /v Version /f >>"$log" 2>&1' EXIT
    timeout 60 "$wine" reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >>"$log" 2>&1 ||
        die "cannot set the prefix's Windows version to $version"
    LECTERNA_TEST_WINVER_CODE=$code run_program "${@:5}"
    ;;

msi-setup)
    # Both installers from the deployed folder: the project's version, and one whose third
    # field is one higher, as the next release's would be (Windows Installer compares three).
    folder=$3 make_msi=$4
    "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    mkdir -p "$work/home" || exit 1
    "$make_msi" "$folder" "$work/Lecterna-old.msi" >>"$log" 2>&1 || die "the installer was not made"
    version=$(msi_property "$work/Lecterna-old.msi" ProductVersion)
    IFS=. read -r major minor build _ <<<"$version"
    "$make_msi" "$folder" "$work/Lecterna-new.msi" "$major.$minor.$((build + 1))" >>"$log" 2>&1 ||
        die "the newer installer was not made"
    make_prefix
    echo "installers $version and $major.$minor.$((build + 1)) made; fresh Wine prefix in $WINEPREFIX"
    ;;

msi-install)
    [ -d "$WINEPREFIX" ] || die "no Wine prefix: the setup step did not run"
    [ ! -e "$program_dir" ] && [ ! -e "$data" ] || die "the prefix is not fresh"
    msiexec /i "$work/Lecterna-old.msi" || die "msiexec /i failed"
    for f in Standlift.exe Standlift.chm Dirprobe.exe cuewise2k.exe platforms/qwindows.dll Qt6Core.dll \
        third-party/NOTICES.txt; do
        [ -f "$program_dir/$f" ] || die "no $f in the program folder"
    done
    [ ! -e "$program_dir/data" ] || die "the program folder holds data/"
    for f in standlift.ini standlift.msg; do
        cmp -s "$data/$f" "$3/data/$f" || die "$f in the data folder is not the default"
    done
    [ -d "$data/Database" ] && [ -d "$data/RunOrder" ] || die "no Database or RunOrder in the data folder"
    link=$(shortcut) || die "no Start menu entry"
    tr -d '\0' <"$link" | grep -q 'C:.Program Files.Lecterna.Standlift.exe' || die "the Start menu entry names no Standlift.exe"
    code=$(msi_property "$work/Lecterna-old.msi" ProductCode)
    # The entry's icon: the installer keeps it under the product's code, and the entry names it.
    tr -d '\0' <"$link" | grep -q "Installer.$code.Standlift.ico" || die "the Start menu entry names no icon"
    [ -s "$WINEPREFIX/drive_c/windows/Installer/$code/Standlift.ico" ] || die "the icon was not installed"
    registered "$code" || die "the product is not registered"
    echo "installed into Program Files\\Lecterna with the Start menu entry and its icon; data folder made"
    ;;

msi-poll)
    standsim=$3
    [ -f "$program_dir/Standlift.exe" ] || die "not installed: the install step failed"
    trap line_down EXIT
    # The installed defaults as they are: COM1, eight stands.
    line_up "$standsim" --stands 8 --speed 0
    display_up
    started=$(date +%s)
    (cd "$program_dir" && exec timeout 300 "$wine" Standlift.exe >>"$log" 2>&1) &
    program=$!
    seen '\*8Q' 120 || die "the installed Standlift polled no stand within 120 s"
    echo "the installed Standlift.exe polls the eight stands on COM1 ($(($(date +%s) - started)) s after the start)"
    ;;

msi-phone)
    standsim=$3 repo_data=$4
    [ -f "$program_dir/Standlift.exe" ] || die "not installed: the install step failed"
    trap line_down EXIT
    line_up "$standsim" --stands 8 --speed 0
    display_up
    rm -rf "${work:?}/$step" && mkdir -p "$work/$step" || die "cannot make $work/$step"
    /usr/bin/python3 "$(dirname "$0")/wine_remote.py" phone "$wine" "$program_dir" "$data" "$simlog" "$work/$step" \
        "$repo_data"
    ;;

msi-upgrade)
    [ -f "$data/standlift.ini" ] || die "not installed: the install step failed"
    # The operator's changes: settings edited, a database of their own.
    printf '%s\r\n' '[Operator]' 'Kept=yes' >>"$data/standlift.ini"
    printf '%s\r\n' '[Preset0]' 'P0=12' 'ID=Ours' >"$data/Database/Evening.db"
    cp "$data/standlift.ini" "$work/standlift.ini.before"
    msiexec /i "$work/Lecterna-new.msi" || die "msiexec /i of the newer installer failed"
    cmp -s "$data/standlift.ini" "$work/standlift.ini.before" || die "the upgrade changed standlift.ini"
    grep -q '^ID=Ours' "$data/Database/Evening.db" || die "the upgrade lost the database"
    [ -f "$program_dir/Standlift.exe" ] || die "no Standlift.exe after the upgrade"
    shortcut >/dev/null || die "no Start menu entry after the upgrade"
    registered "$(msi_property "$work/Lecterna-new.msi" ProductCode)" || die "the newer product is not registered"
    ! registered "$(msi_property "$work/Lecterna-old.msi" ProductCode)" || die "the older product is still registered"
    echo "upgraded in place: one product registered, the edited settings and the database kept"
    ;;

msi-uninstall)
    [ -f "$data/Database/Evening.db" ] || die "not upgraded: the upgrade step failed"
    msiexec /x "$work/Lecterna-new.msi" || die "msiexec /x failed"
    [ ! -e "$program_dir" ] || die "the program folder is still there: $(ls "$program_dir" | tr '\n' ' ')"
    ! shortcut >/dev/null || die "the Start menu entry is still there"
    ! registered "$(msi_property "$work/Lecterna-new.msi" ProductCode)" || die "the product is still registered"
    grep -q '^Kept=yes' "$data/standlift.ini" || die "the uninstall changed or removed standlift.ini"
    [ -f "$data/standlift.msg" ] && [ -d "$data/RunOrder" ] && grep -q '^ID=Ours' "$data/Database/Evening.db" ||
        die "the uninstall removed part of the data folder"
    echo "uninstalled: program folder and Start menu entry gone, data folder kept"
    ;;

cleanup)
    timeout 60 "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    ;;

*)
    die "unknown step $step"
    ;;
esac
