#!/usr/bin/env bash
# The Debian package as an administrator gets it: built by CPack from the build folder,
# checked by lintian, its desktop entry and AppStream data validated, unpacked with
# dpkg-deb into a temporary root whose data folder is made by the package's own
# lecterna-data-folder, and the unpacked /usr/bin/standlift started under Xvfb against the
# unpacked standsim, with that tree's data folder: it must find its help file beside its real
# path, poll the stands, and keep the settings file group-writable when it writes it at close.
# Before a reinstall, links planted in place of the data folder's subfolders are refused.
# Usage: package_e2e.sh <build folder>
set -uo pipefail
build=$1
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/package-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/../../scripts/lib/xdisplay.sh"

# 1. The package, its fields and lintian.
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
deb=$(ls "$work"/cpack/lecterna_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no lecterna_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6dbus6 libchm1 adduser; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/lecterna/standlift.msg ||
  fail "standlift.msg is not a conffile"
lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  fail "lintian"
}
grep -E '^[EW]:' "$work/lintian.log" && fail "lintian reports errors or warnings"
echo "ok: $(basename "$deb"), Depends: $depends; lintian clean"

# 2. Unpacked: the files where the system looks for them, each valid.
root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/lib/lecterna/standlift usr/lib/lecterna/Standlift.chm usr/bin/standsim \
  usr/lib/udev/rules.d/60-lecterna-hand-control.rules usr/share/man/man1/standlift.1.gz \
  usr/share/man/man1/standsim.1.gz usr/share/icons/hicolor/48x48/apps/org.quorvex.Lecterna.png \
  usr/share/icons/hicolor/256x256/apps/org.quorvex.Lecterna.png etc/lecterna/standlift.msg \
  usr/share/doc/lecterna/README.md.gz usr/share/doc/lecterna/administration.md.gz \
  usr/share/doc/lecterna/remote-api.yaml.gz usr/share/doc/lecterna/third-party/NOTICES.txt \
  usr/share/doc/lecterna/third-party/libboost1.81-dev.copyright usr/share/doc/lecterna/third-party/LGPL-3.txt; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
# The packaged program links nothing a proprietary package may not ship.
ldd "$root/usr/lib/lecterna/standlift" | grep -Ei 'Qt6HttpServer|Qt6WebSockets|liblo\.' &&
  fail "the packaged standlift links Qt HTTP Server, Qt WebSockets or liblo"
/usr/bin/python3 "$(dirname "$0")/licence_test.py" linux "$root/usr/lib/lecterna/standlift" >"$work/licences.log" || {
  cat "$work/licences.log"
  fail "the packaged standlift links a library under a licence it may not ship"
}
[ "$(readlink "$root/usr/bin/standlift")" = ../lib/lecterna/standlift ] || fail "/usr/bin/standlift is not the link"
desktop-file-validate "$root/usr/share/applications/org.quorvex.Lecterna.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.quorvex.Lecterna.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || {
  cat "$work/appstream.log"
  fail "AppStream data"
}
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$root/usr/lib/udev/rules.d/60-lecterna-hand-control.rules" || fail "udevadm verify"
fi
echo "ok: files in place; desktop entry and AppStream data valid"

# 3. The data folder as postinst makes it, and a second run that must not replace the
#    operator's settings.
group=$(id -gn)
"$root/usr/lib/lecterna/lecterna-data-folder" "$root" "$group" || fail "lecterna-data-folder failed"
data=$root/var/lib/Quorvex/Lecterna
for folder in "$data" "$data/Database" "$data/RunOrder" "$data/ports"; do
  [ "$(stat -c %a "$folder")" = 2775 ] || fail "$folder is $(stat -c %a "$folder"), not 2775"
done
[ "$(stat -c %a "$data/standlift.ini")" = 664 ] || fail "standlift.ini is not group-writable"
printf '[Main]\nCom Port Number=1\nStands Displayed=3\n' >"$data/standlift.ini"
"$root/usr/lib/lecterna/lecterna-data-folder" "$root" "$group"
grep -q 'Stands Displayed=3' "$data/standlift.ini" || fail "a second run replaced the operator's settings"
[ "$(readlink "$data/standlift.msg")" = "$root/etc/lecterna/standlift.msg" ] || fail "standlift.msg link"
echo "ok: data folder made, and kept on a second run"

# 3b. A member of the group replaces the subfolders with links into the tree's /etc before a
#     reinstall: the script, run as root, refuses each link with a message and leaves /etc
#     (and the links) as they were.
etc_before=$(stat -c '%a %U %G' "$root/etc" "$root/etc/lecterna" "$root/etc/lecterna/standlift.msg")
for sub in Database RunOrder ports; do mv "$data/$sub" "$work/$sub.kept"; done
ln -s "$root/etc" "$data/ports"
ln -s "$root/etc/lecterna" "$data/Database"
ln -s ../../../../etc "$data/RunOrder"
"$root/usr/lib/lecterna/lecterna-data-folder" "$root" "$group" 2>"$work/hostile.log" ||
  fail "lecterna-data-folder failed on links: $(cat "$work/hostile.log")"
[ "$(stat -c '%a %U %G' "$root/etc" "$root/etc/lecterna" "$root/etc/lecterna/standlift.msg")" = "$etc_before" ] ||
  fail "a reinstall over links changed /etc: $(stat -c '%a %U %G %n' "$root/etc" "$root/etc/lecterna")"
for sub in Database RunOrder ports; do
  [ -L "$data/$sub" ] || fail "$sub is no longer the planted link"
  grep -q "$data/$sub is a symbolic link" "$work/hostile.log" || fail "no message refusing $sub: $(cat "$work/hostile.log")"
  rm "$data/$sub"
  mv "$work/$sub.kept" "$data/$sub"
done
echo "ok: links planted before a reinstall refused, /etc untouched"

# 4. Run as an operator without access to the port (the user nobody, whose data folder this
#    is, but who is not in the group of the simulator's pseudo-terminal), the program says
#    why the port does not open under lecterna.serial. Needs root to become nobody.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$work"
  denied=$work/denied/Quorvex/Lecterna
  mkdir -p "$denied/ports" "$denied/Database" "$denied/RunOrder" "$work/run-denied"
  cp "$root/usr/share/lecterna/standlift.ini" "$root/etc/lecterna/standlift.msg" "$denied/"
  "$root/usr/bin/standsim" --link "$denied/ports/COM1" >"$work/standsim-denied.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$denied/ports/COM1" ] && break; sleep 0.1; done
  chmod 600 "$(readlink -f "$denied/ports/COM1")"
  chown -R 65534:65534 "$work/denied" "$work/run-denied"
  chmod 700 "$work/run-denied"
  setpriv --reuid=65534 --regid=65534 --clear-groups env CSIDL_COMMON_APPDATA="$work/denied" \
    XDG_RUNTIME_DIR="$work/run-denied" HOME="$work/run-denied" QT_QPA_PLATFORM=offscreen \
    QT_MESSAGE_PATTERN='%{category}: %{message}' "$root/usr/bin/standlift" >"$work/denied.log" 2>&1 &
  denied_pid=$!
  pids+=($denied_pid)
  for _ in $(seq 300); do
    grep -q '^lecterna.serial: COM1 .*permission denied' "$work/denied.log" && break
    kill -0 "$denied_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^lecterna.serial: COM1 .*permission denied' "$work/denied.log" || {
    cat "$work/denied.log"
    fail "no lecterna.serial line naming the permission cause"
  }
  kill "$denied_pid" 2>/dev/null
  echo "ok: $(grep -m1 '^lecterna.serial' "$work/denied.log")"
else
  echo "skip: the permission run needs root and setpriv"
fi

# 4. The unpacked program against the unpacked simulator.
start_xvfb "$work" 1024x768x24 || fail "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
pids+=("$XVFB_PID")
# A window manager, so that the main window can be closed as an operator closes it.
if command -v openbox >/dev/null; then
  start_openbox "$work"
  managing=$?
  pids+=("$OPENBOX_PID")
  [ "$managing" = 0 ] || fail "openbox manages no windows: $(tail -n 3 "$work/openbox.log")"
fi

"$root/usr/bin/standsim" --link "$data/ports/COM1" --heights 10,20,30 --log "$work/sim.log" >"$work/standsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$data/ports/COM1" ] && break; sleep 0.1; done
[ -e "$data/ports/COM1" ] || fail "the simulator did not start"

mkdir -m 700 "$work/run"
umask 022  # an operator's usual umask: the files the program makes must still be group-writable
CSIDL_COMMON_APPDATA="$root/var/lib" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
  QT_LOGGING_RULES="lecterna.*=true" "$root/usr/bin/standlift" >"$work/standlift.log" 2>&1 &
program=$!
pids+=($program)
polled=0
for _ in $(seq 300); do
  # Queries of all three stands in use: the program polls.
  if grep -q '\*1Q' "$work/sim.log" 2>/dev/null && grep -q '\*3Q' "$work/sim.log" 2>/dev/null; then
    polled=1
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[ "$polled" = 1 ] || {
  cat "$work/standlift.log"
  fail "the unpacked program did not poll the simulator"
}
echo "ok: the unpacked /usr/bin/standlift polls the simulator"

# 5. Closed by its window (Alt+F4 through the window manager), it writes the settings file
#    and keeps it group-writable.
command -v openbox >/dev/null || { echo "SKIP: closing needs openbox"; exit 0; }
main=$(xdotool search --onlyvisible --name '^Conference Stand Control$' | head -1)
[ -n "$main" ] || fail "no main window"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "Standlift did not end when its main window closed"
grep -q '^Top=' "$data/standlift.ini" || fail "the settings file was not written at close"
[ "$(stat -c %a "$data/standlift.ini")" = 664 ] || fail "the save made standlift.ini $(stat -c %a "$data/standlift.ini")"
[ "$(stat -c %G "$data/standlift.ini")" = "$group" ] || fail "the save changed the settings file's group"
# The default database did not exist: the close made it, group-writable whatever the umask
# (022 here), so that the next operator's save can replace it.
[ "$(stat -c %a "$data/DBase0.db")" = 664 ] || fail "the close made DBase0.db $(stat -c %a "$data/DBase0.db")"
[ "$(stat -c %G "$data/DBase0.db")" = "$group" ] || fail "DBase0.db is not in group $group"
echo "ok: closed by its window; settings written, still group $group and mode 664; DBase0.db made 664"
