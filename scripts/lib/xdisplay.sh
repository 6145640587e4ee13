# Sourced by the scripts that play the program on a virtual X display.
#
# start_xvfb <work folder> <WxHxD>: starts Xvfb on a display number the server chooses itself
# (-displayfd), so scripts running at the same time never meet on one display, and that does
# not reset when its last client leaves (a client connecting meanwhile is refused); exports
# DISPLAY and sets XVFB_PID. Fails (with the server ended) when it is not ready within 10 s.
start_xvfb() {
  local work=$1 screen=$2
  : >"$work/xvfb.display"
  Xvfb -displayfd 5 -noreset -screen 0 "$screen" -nolisten tcp 5>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  # The number is written, newline last, once the server takes connections.
  local waited=0
  until [ "$(wc -l <"$work/xvfb.display")" -ge 1 ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || return 1
    if [ "$waited" -ge 100 ]; then
      kill "$XVFB_PID" 2>/dev/null
      return 1
    fi
    waited=$((waited + 1))
    sleep 0.1
  done
  export DISPLAY=:$(head -n 1 "$work/xvfb.display")
}

# True when the window manager lists any client window (no pipe: it must hold under pipefail).
clients_listed() { [[ "$(xprop -root _NET_CLIENT_LIST 2>/dev/null)" == *0x* ]]; }

# start_openbox <work folder>: starts openbox on $DISPLAY (no other client windows yet) and
# waits until it manages windows; sets OPENBOX_PID. Openbox names itself on the root window
# before it has finished starting, and a window mapped in between is never managed, so a probe
# window is shown again until the manager lists it, and then closed.
start_openbox() {
  local work=$1 probe seen=0
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  OPENBOX_PID=$!
  for _ in $(seq 30); do
    xmessage -geometry 60x30+0+0 probe >/dev/null 2>&1 &
    probe=$!
    for _ in $(seq 10); do
      if clients_listed; then
        seen=1
        break
      fi
      sleep 0.1
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    [ "$seen" = 1 ] && break
  done
  [ "$seen" = 1 ] || return 1
  for _ in $(seq 50); do
    clients_listed || return 0
    sleep 0.1
  done
  return 1
}
