#!/usr/bin/env bash
# End-to-end tests of the Windows probe under Wine, one step per CTest test:
#   wine_e2e.sh <step> <work folder> <Dirprobe.exe> <BoxWatch.exe>
# "setup" makes a throw-away Wine prefix in the work folder (null display driver: no X server
# needed); "report", "versions", "bad-type" and "unwritable" each set the registry as they
# need it, run the probe through BoxWatch and check what it did; "cleanup" stops Wine and
# removes the folder. Every Wine command runs under a time limit.
set -uo pipefail

step=$1 work=$2 probe_exe=$3 watch_exe=$4
wine=${DIRPROBE_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

export WINEPREFIX=$work/prefix
export HOME=$work/home                # Wine links the user's folders into the home folder
export WINEDEBUG=-all,warn+seh        # the probe's own log: Wine 8 prints OutputDebugString on seh
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"  # no menus, no add-on installers
# Wine looks for printers at every start (CUPS at the default socket, then localhost:631): a
# socket path that does not exist keeps the machine's print system out of the prefix.
export CUPS_SERVER=$work/no-cups.sock
unset DISPLAY WAYLAND_DISPLAY
log=$work/wine.log
probe_dir=$WINEPREFIX/drive_c/Probe
report=$probe_dir/DataDirectory.ini

. "$(dirname "$0")/check.sh"
finish() {
    echo "$passed passed, $failed failed"
    if [ "$failed" -ne 0 ] && [ -f "$log" ]; then
        echo "--- end of $log:"
        tail -n 30 "$log"
    fi
    [ "$failed" -eq 0 ]
    exit
}
die() {
    echo "$*"
    [ -f "$log" ] && tail -n 30 "$log"
    exit 1
}

wine_cmd() { timeout 60 "$wine" "$@" 2>>"$log" | tr -d '\r'; }
# reg_value <key> <name> [/reg:32]: the data of one registry value, as reg prints it.
reg_value() {
    wine_cmd reg query "$1" /v "$2" ${3:-} | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
reg_quiet() { wine_cmd reg "$@" >/dev/null; }
report_line() { sed -n "${1}p" "$report" | tr -d '\r'; }

# Runs the probe as Windows would start it; BoxWatch's account (boxes, window, exit) lands
# in $watch.
run_probe() {
    watch=$(timeout 90 "$wine" "$probe_dir/BoxWatch.exe" 30 'C:\Probe\Dirprobe.exe' 2>>"$log" | tr -d '\r')
}

# The editions as most tests want them: Alpha installed, Beta absent, Gamma's key present
# without its path. The 64-bit view holds decoys that a reader of the wrong view would report.
set_editions() {
    local base='HKLM\SOFTWARE\Quorvex'
    reg_quiet delete "$base" /f /reg:32
    reg_quiet delete "$base" /f /reg:64
    reg_quiet add "$base\\Cuewise Alpha" /v 'Application Path' /d 'C:\Program Files (x86)\Quorvex\Cuewise Alpha' /f /reg:32
    reg_quiet add "$base\\Cuewise Gamma" /v 'Version' /d '3.1' /f /reg:32
    reg_quiet add "$base\\Cuewise Alpha" /v 'Application Path' /d 'C:\wrong view' /f /reg:64
    reg_quiet add "$base\\Cuewise Beta" /v 'Application Path' /d 'C:\wrong view' /f /reg:64
    reg_quiet add "$base\\Cuewise Gamma" /v 'Application Path' /t REG_DWORD /d 1 /f /reg:64
}

set_windows_version() {  # set_windows_version <winecfg name> | default
    if [ "$1" == default ]; then
        reg_quiet delete 'HKCU\Software\Wine' /v Version /f
    else
        reg_quiet add 'HKCU\Software\Wine' /v Version /d "$1" /f
    fi
}

check_clean_exit() {  # the run showed no box and ended by itself with code 0
    check "$1: the probe ends by itself with code 0 and shows no box" "exit 0" "$watch"
}

check_error_run() {  # check_error_run <what> <message>
    check "$1: the error box" "box Dirprobe|$2" "$(sed -n 1p <<<"$watch")"
    check "$1: the window behind it: TMainForm, borderless, 124 x 29 at the top-left corner" \
        "form TMainForm x=0 y=0 width=124 height=29 popup=1 caption=0" "$(sed -n 2p <<<"$watch")"
    check "$1: after the box the probe ends with code 0" "exit 0" "$(sed -n 3p <<<"$watch")"
    check "$1: no sibling file is left behind" "no" "$([ -e "$report.new" ] && echo yes || echo no)"
}

# A good report run so that later checks have an earlier report to compare against.
write_good_report() {
    set_editions
    set_windows_version default
    rm -f "$report"
    run_probe
    [ "$watch" == "exit 0" ] && [ -f "$report" ] || die "the probe wrote no report to start from: $watch"
}

case $step in
setup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    mkdir -p "$work/home" || exit 1
    timeout 180 "$wine" wineboot -i >>"$log" 2>&1 || die "wineboot -i failed or took longer than 180 s"
    reg_quiet add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    # The desktop started by wineboot has no display driver; the next start uses the null one.
    timeout 60 "$wineserver" -k 2>/dev/null
    timeout 60 "$wineserver" -w 2>/dev/null
    mkdir -p "$probe_dir" && cp "$probe_exe" "$watch_exe" "$probe_dir/" || die "cannot copy the programs"
    check "Wine prefix made with the null display driver" "null" "$(reg_value 'HKCU\Software\Wine\Drivers' Graphics)"
    finish
    ;;

report)
    set_editions
    set_windows_version default
    rm -f "$report"
    run_probe
    check_clean_exit "report"
    [ -f "$report" ] || die "no report at $report"

    check "22 lines, every one ended by CR LF" "22 22" \
        "$(wc -l <"$report" | tr -d ' ') $(grep -c $'\r$' "$report")"
    check "the last line is ended too" "0d0a" "$(tail -c 2 "$report" | od -An -tx1 | tr -d ' \n')"
    check "line 1" "[Main]" "$(report_line 1)"

    version=$(wine_cmd cmd /c ver | sed -n 's/.*Windows \([0-9]*\)\.\([0-9]*\)\..*/\1 \2/p')
    check "version lines against Wine's own (cmd /c ver: $version)" \
        "PLATFORM ID=2|MAJOR VERSION=${version% *}|MINOR VERSION=${version#* }" \
        "$(report_line 2)|$(report_line 3)|$(report_line 4)"

    user='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
    common='HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
    current='HKLM\Software\Microsoft\Windows\CurrentVersion'
    windir=$(wine_cmd cmd /c 'echo %windir%')
    appdata=$(reg_value "$user" AppData)
    expected=(
        "CSIDL_PERSONAL=$(reg_value "$user" Personal)"
        "CSIDL_APPDATA=$appdata"
        "CSIDL_LOCAL_APPDATA=$(reg_value "$user" 'Local AppData')"
        "CSIDL_COMMON_APPDATA=$(reg_value "$common" 'Common AppData')"
        "CSIDL_WINDOWS=$windir"
        "CSIDL_SYSTEM=$windir\\system32"
        "CSIDL_PROGRAM_FILES=$(reg_value "$current" ProgramFilesDir)"
        "CSIDL_PROGRAM_FILES_COMMON=$(reg_value "$current" CommonFilesDir)"
        "CSIDL_COMMON_DOCUMENTS=$(reg_value "$common" 'Common Documents')"
        "CSIDL_COMMON_ADMINTOOLS=$(reg_value "$common" 'Common Administrative Tools')"
        "CSIDL_ADMINTOOLS=$(reg_value "$user" 'Administrative Tools')"
        "CSIDL_COMMON_DESKTOPDIRECTORY=$(reg_value "$common" 'Common Desktop')"
        "CSIDL_APPDATA=$appdata"
    )
    for i in "${!expected[@]}"; do
        n=$((i + 6))
        check "line $n against Wine's shell folders" "${expected[$i]}" "$(report_line $n)"
        check "line $n is not empty" "yes" "$([ -n "${expected[$i]#*=}" ] && echo yes || echo no)"
    done
    check "editions from the 32-bit view: Alpha's path, Beta absent, Gamma without a path" \
        'Cuewise Alpha=C:\Program Files (x86)\Quorvex\Cuewise Alpha|Cuewise Beta=|Cuewise Gamma=' \
        "$(report_line 19)|$(report_line 20)|$(report_line 21)"
    check "a 64-bit program on 64-bit Windows" "IsWOW64=0" "$(report_line 22)"
    finish
    ;;

versions)
    # Wine reports whichever Windows version it is set to; the second run replaces the first
    # report, so each report holds that run's version only.
    set_editions
    for setting in winxp64:5:2:WINXP win2k:5:0:WIN2000 win10:10:0:WINVISTA; do
        IFS=: read -r name major minor label <<<"$setting"
        set_windows_version "$name"
        run_probe
        check "$name: the probe ends by itself" "exit 0" "$watch"
        check "$name: Wine's own version (cmd /c ver)" "Microsoft Windows $major.$minor" \
            "$(wine_cmd cmd /c ver | grep -o 'Microsoft Windows [0-9]*\.[0-9]*')"
        check "$name: version lines of a replaced report" \
            "22|PLATFORM ID=2|MAJOR VERSION=$major|MINOR VERSION=$minor|OS VERSION=$label" \
            "$(wc -l <"$report" | tr -d ' ')|$(report_line 2)|$(report_line 3)|$(report_line 4)|$(report_line 5)"
    done
    set_windows_version default
    finish
    ;;

bad-type)
    write_good_report
    before=$(md5sum <"$report")
    reg_quiet add 'HKLM\SOFTWARE\Quorvex\Cuewise Gamma' /v 'Application Path' /t REG_DWORD /d 7 /f /reg:32
    run_probe
    check_error_run "DWORD path" "Invalid data type for 'Application Path'"
    check "DWORD path: the earlier report is untouched" "$before" "$(md5sum <"$report")"
    finish
    ;;

unwritable)
    # Tests run as root, whom Wine lets write anywhere; a folder standing where the report
    # goes makes the file impossible to create all the same.
    set_editions
    set_windows_version default
    rm -rf "$report"
    mkdir -p "$report"
    run_probe
    reason=$(sed -n 's/^box Dirprobe|Cannot create file "C:\\Probe\\DataDirectory.ini"\. //p' <<<"$watch")
    check_error_run "report file in the way" "Cannot create file \"C:\\Probe\\DataDirectory.ini\". $reason"
    check "report file in the way: the system's reason is given" "yes" "$([ -n "$reason" ] && echo yes || echo no)"
    check "report file in the way: nothing replaced it" "yes" "$([ -d "$report" ] && echo yes || echo no)"
    rm -rf "$report"
    finish
    ;;

cleanup)
    timeout 60 "$wineserver" -k 2>/dev/null
    rm -rf "$work"
    check "Wine prefix removed" "gone" "$([ -e "$work" ] && echo there || echo gone)"
    finish
    ;;

*)
    echo "unknown step: $step"
    exit 2
    ;;
esac
