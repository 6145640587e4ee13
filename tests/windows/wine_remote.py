#!/usr/bin/python3
"""Standlift for Windows, under Wine, as the rest of the room reaches it: from this (Linux) side of
the network, over real sockets, against the stand simulator on COM1.

  remote  the web remote, its API, its WebSocket, OSC and the remote window:
          - both token files are written, and GET /api/state answers with the stands online
          - no token is 401, a foreign Host is 421, the view link's POST is 403
          - POST /api/preset/take puts that preset's heights on the line
          - the WebSocket's first message is the state
          - an OSC take from a sender outside OSC Allow moves nothing and is logged; the same
            take from 127.0.0.1 (oscsend, an encoder apart from the program's) moves the stands,
            and OSC Feedback reports the stands to a listener here
          - Ctrl+R opens the remote window, whose QR code reads back as the control link
  phone   the installed program's page on a phone's screen (Chromium, 412 x 915): a tap on a run
          order entry and Take put that entry's preset on the line
  venue   a Windows station on a Mosquitto broker on this side (MQTT 5 over plain TCP), with a
          Linux station as the venue's director:
          - the Windows station's status is "online" and its state is retained on the broker
          - the director's venue view shows the Windows room with its stands
          - Take next from the director's venue view moves the Windows station's stands and is
            answered 202, and so is a take published with mosquitto_pub
          - an Abort from the venue view is carried out

With LECTERNA_VENUE_SHOT naming a .png file, the venue step also leaves a screenshot of the
director's venue view there, for a look by eye. The Wine prefix, the simulator on COM1 and the
display are wine_run.sh's; this script writes the
data folder, starts Standlift.exe, drives it and stops it.

usage: wine_remote.py remote|phone|venue <wine64> <program folder> <data folder> <simulator log>
                      <work folder> <repository data folder> [<Linux standlift> <standsim>]
(the last two for the venue step)
Exit 77 (skipped) when a tool the step needs (oscsend, zbarimg, mosquitto) is missing.
"""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import urllib.error
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "support"), os.path.join(here, "..", "app")]
import e2e_rig  # noqa: E402
import venue_e2e  # noqa: E402  (the venue's broker, monitor and Linux station)
from e2e_rig import CHROMEDRIVER, CHROMIUM, free_port, wait_for  # noqa: E402

SCALE = 94  # counts per unit: the data folder's Scale Factor


def read_text(path):
    # Settings files are in a Windows code page; logs and tokens are ASCII.
    return e2e_rig.read_text(path, encoding="latin-1")


def preset_frames(database, preset):
    """The frames a take of `preset` (numbered from 1, as the API and OSC number them) puts on the
    line: *<stand>A<counts in hex>, before the frame's check digits."""
    section = re.search(r"\[Preset%d\]\r?\n(.*?)(?:\r?\n\[|\Z)" % (preset - 1), read_text(database), re.S)
    assert section, "no preset %d in %s" % (preset, database)
    heights = re.findall(r"^P(\d)=(\d+)", section.group(1), re.M)
    return ["*%dA%04X" % (int(stand) + 1, int(units) * SCALE) for stand, units in heights]


class WindowsStation:
    """Standlift.exe under Wine with a data folder written for the step."""

    def __init__(self, wine, folder, data, simlog, work, repo_data, extra_ini):
        self.wine, self.folder, self.data, self.simlog, self.work = wine, folder, data, simlog, work
        shutil.rmtree(data, ignore_errors=True)
        for sub in ("Database", "RunOrder"):
            os.makedirs(os.path.join(data, sub))
        shutil.copy(os.path.join(repo_data, "standlift.msg"), data)
        shutil.copy(os.path.join(repo_data, "demo", "DBase0.db"), data)
        ini = read_text(os.path.join(repo_data, "demo", "standlift.ini")).replace("Cuewise Link Enabled=1",
                                                                                   "Cuewise Link Enabled=0")
        # Settings files of a Windows installation end their lines with CR LF.
        with open(os.path.join(data, "standlift.ini"), "w", encoding="latin-1", newline="\r\n") as f:
            f.write(ini.rstrip("\n") + "\n" + extra_ini)
        self.debug_log = os.path.join(work, "standlift-debug.log")
        self.proc = None
        self.port = None
        self.token = self.view_token = None

    def start(self, port):
        self.port = port
        # The program's log goes to the debug output, which Wine 8 prints on its seh channel.
        env = dict(os.environ, WINEDEBUG="-all,warn+seh")
        self.proc = subprocess.Popen([self.wine, "Standlift.exe"], cwd=self.folder, env=env,
                                     stdout=subprocess.DEVNULL, stderr=open(self.debug_log, "w"))
        token_file = os.path.join(self.data, "remote.token")
        view_file = os.path.join(self.data, "remote-view.token")
        self.token = wait_for("remote.token in the data folder",
                              lambda: os.path.exists(token_file) and read_text(token_file).strip(), timeout=120)
        self.view_token = wait_for("remote-view.token in the data folder",
                                   lambda: os.path.exists(view_file) and read_text(view_file).strip())
        wait_for("the web remote to answer", lambda: self.request("GET", "/api/state")[0] == 200, timeout=60)

    def log(self):
        return read_text(self.debug_log)

    def request(self, method, path, body=None, token=None, host=None):
        data = None if body is None else json.dumps(body).encode()
        headers = {"Content-Type": "application/json"}
        token = self.token if token is None else token
        if token:
            headers["Authorization"] = "Bearer " + token
        if host:
            headers["Host"] = host
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                     headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                text = r.read().decode()
                return r.status, (json.loads(text) if text and path.startswith("/api/") else text)
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode(errors="replace")
        except OSError as e:
            return None, "no answer (%s)" % e

    def state(self):
        status, doc = self.request("GET", "/api/state")
        assert status == 200, "GET /api/state answered %s %s" % (status, doc)
        return doc

    def sim_text(self):
        return read_text(self.simlog)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def frames_after(station, mark, frames, what):
    wait_for(what, lambda: all(f in station.sim_text()[mark:] for f in frames), timeout=30)


# ---- the web remote, the WebSocket, OSC ------------------------------------------------------

def websocket_first_message(port, token):
    """The first message of GET /api/events: the handshake, then one text frame."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        key = base64.b64encode(os.urandom(16)).decode()
        s.sendall(("GET /api/events?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                   % (token, port, key)).encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(4096)
            assert chunk, "the WebSocket handshake was cut off: %r" % data
            data += chunk
        head, _, data = data.partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 101"), "the upgrade answered %r" % head[:80]
        return json.loads(e2e_rig.websocket_text_frame(s, data))


def osc_message(address, *ints):
    def padded(b):
        return b + b"\0" * (4 - len(b) % 4)
    return padded(address.encode()) + padded(("," + "i" * len(ints)).encode()) + b"".join(
        struct.pack("!i", v) for v in ints)


def osc_read(packet):
    """(address, [int32 arguments]) of a message, None for anything else."""
    end = packet.find(b"\0")
    if end <= 0 or not packet.startswith(b"/"):
        return None
    address = packet[:end].decode(errors="replace")
    at = (end + 4) & ~3
    tags_end = packet.find(b"\0", at)
    tags = packet[at:tags_end].decode(errors="replace")
    at = (tags_end + 4) & ~3
    args = []
    for tag in tags[1:]:
        if tag != "i":
            return address, None
        args.append(struct.unpack("!i", packet[at:at + 4])[0])
        at += 4
    return address, args


def step_remote(args):
    wine, folder, data, simlog, work, repo_data = args[:6]
    for tool in ("oscsend", "zbarimg", "xdotool", "import"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return 77
    port, osc_port = free_port(), free_port()
    feedback = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    feedback.bind(("127.0.0.1", 0))
    feedback.settimeout(0.5)
    ini = ("[Remote]\nEnabled=1\nPort=%d\nOSC Port=%d\nOSC Feedback=127.0.0.1:%d\n"
           % (port, osc_port, feedback.getsockname()[1]))
    station = WindowsStation(wine, folder, data, simlog, work, repo_data, ini)
    database = os.path.join(data, "DBase0.db")
    try:
        started = time.monotonic()
        station.start(port)
        wait_for("the stands to be on line", lambda: station.state().get("online"), timeout=60)
        doc = station.state()
        assert len(doc["stands"]) == 8, "the state has %d stands" % len(doc["stands"])
        print("PASS Standlift.exe serves GET /api/state with 8 stands on line (%.0f s after the start)"
              % (time.monotonic() - started))

        refusals = {
            "no token": (station.request("GET", "/api/state", token="")[0], 401),
            "a foreign Host": (station.request("GET", "/api/state", host="rebound.example:%d" % port)[0], 421),
            "the view link's POST": (station.request("POST", "/api/abort", token=station.view_token)[0], 403),
            "the view link's GET": (station.request("GET", "/api/state", token=station.view_token)[0], 200),
        }
        wrong = {k: v for k, v in refusals.items() if v[0] != v[1]}
        assert not wrong, "answers (got, wanted): %s" % wrong
        print("PASS 401 without a token, 421 for a foreign Host, 403 for the view link's command")

        mark = len(station.sim_text())
        frames = preset_frames(database, 2)
        status, body = station.request("POST", "/api/preset/take", {"preset": 2})
        assert status == 202, "POST /api/preset/take answered %s %s" % (status, body)
        frames_after(station, mark, frames, "preset 2's heights on the line")
        print("PASS POST /api/preset/take {\"preset\": 2} put %s on the line" % " ".join(frames))

        first = websocket_first_message(port, station.token)
        assert first.get("tag") == "state" and len(first["payload"]["stands"]) == 8, "first message: %s" % first
        print("PASS the WebSocket's first message is the state")

        # OSC: a take from a sender outside OSC Allow, then one from the machine itself. The
        # program reads packets in order, so once the second has moved the stands the first
        # has been read and dropped.
        mark = len(station.sim_text())
        allowed_frames = preset_frames(database, 4)
        refused_frames = [f for f in preset_frames(database, 3) if f not in allowed_frames]
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.bind(("127.0.0.2", 0))
        stranger.sendto(osc_message("/lecterna/preset/take", 3), ("127.0.0.1", osc_port))
        subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/lecterna/preset/take", "i", "4"], check=True,
                       timeout=10)
        frames_after(station, mark, allowed_frames, "preset 4's heights on the line after oscsend")
        leaked = [f for f in refused_frames if f in station.sim_text()[mark:]]
        assert not leaked, "the refused sender's take reached the line: %s" % leaked
        refusal = "OSC from 127.0.0.2:%d dropped" % stranger.getsockname()[1]
        wait_for("the refusal in the log", lambda: refusal in station.log())
        stranger.close()
        print("PASS OSC: oscsend's take moved the stands; 127.0.0.2's was dropped and logged")

        heard = {}
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and len(heard) < 8:
            try:
                message = osc_read(feedback.recv(65536))
            except socket.timeout:
                continue
            if message and message[0].startswith("/lecterna/stand/") and message[1] and len(message[1]) == 2:
                heard[message[0]] = message[1]
        assert len(heard) == 8, "OSC Feedback reported stands %s" % sorted(heard)
        print("PASS OSC Feedback reports /lecterna/stand/1..8 with two int32 each")

        check_remote_window(station, work)
    finally:
        station.close()
        feedback.close()
    return 0


def check_remote_window(station, work):
    """Ctrl+R in the main window opens the remote window; its first QR code is the control link."""
    def window(name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout.split()
        return found[0] if found else None
    main = wait_for("Standlift's main window", lambda: window("^Conference Stand Control$"), timeout=30)
    subprocess.run(["xdotool", "windowactivate", "--sync", main], stderr=subprocess.DEVNULL, timeout=10)
    subprocess.run(["xdotool", "key", "--window", main, "ctrl+r"], check=True, timeout=10, stderr=subprocess.DEVNULL)
    wait_for("the remote window", lambda: window("^Remote control$"), timeout=30)
    shot = os.path.join(work, "remote-window.png")

    def decoded():
        subprocess.run(["import", "-window", "root", shot], check=True, timeout=30, stderr=subprocess.DEVNULL)
        out = subprocess.run(["zbarimg", "-q", "--raw", shot], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
        return [line for line in out.splitlines() if line]
    codes = wait_for("a QR code on the screen", decoded, timeout=30, interval=0.5)
    control = [c for c in codes if station.token in c]
    assert control, "no QR code on the screen carries the control link's token: %s" % codes
    link = control[0]
    assert re.match(r"http://[^/]+:%d/" % station.port, link), "the QR code's link: %s" % link
    print("PASS Ctrl+R opened the remote window; its QR code reads %s (screenshot %s)"
          % (link.replace(station.token, "<token>"), shot))


# ---- a phone ------------------------------------------------------------------------------------

def step_phone(args):
    """The installed program's page on a phone's screen in Chromium: a tap on a run order entry
    and Take put that entry's preset on the line."""
    wine, folder, data, simlog, work, repo_data = args[:6]
    try:
        from selenium.webdriver.common.by import By
    except ImportError:
        print("SKIP: selenium is not installed")
        return 77
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("SKIP: chromium or chromedriver is not installed")
        return 77
    port = free_port()
    station = WindowsStation(wine, folder, data, simlog, work, repo_data, "[Remote]\nEnabled=1\nPort=%d\n" % port)
    driver = None
    try:
        station.start(port)
        wait_for("the stands to be on line", lambda: station.state().get("online"), timeout=60)
        entry = station.state()["runOrder"]["entries"][2]
        frames = preset_frames(os.path.join(data, "DBase0.db"), entry["preset"])
        driver = e2e_rig.chromium(work, 412, 915)
        driver.get("http://127.0.0.1:%d/?token=%s" % (port, station.token))
        wait_for("the run order on the page", lambda: len(driver.find_elements(By.CSS_SELECTOR, "#runorder li button")) > 2)
        wait_for("the page's connection", lambda: driver.find_element(By.ID, "connection").get_attribute("hidden"))
        mark = len(station.sim_text())

        def tap():
            driver.find_elements(By.CSS_SELECTOR, "#runorder li button")[2].click()
            return "selected" in driver.find_elements(By.CSS_SELECTOR, "#runorder li")[2].get_attribute("class")
        wait_for("entry 3 selected", tap, timeout=10)
        driver.find_element(By.ID, "take").click()
        frames_after(station, mark, frames, "entry 3's preset on the line")
        wait_for("entry 3 marked current on the page", lambda: "current" in driver.find_elements(
            By.CSS_SELECTOR, "#runorder li")[2].get_attribute("class"))
        shot = os.path.join(work, "phone.png")
        driver.save_screenshot(shot)
        print("PASS a tap on entry 3 (%s, preset %d) and Take on a phone's page put %s on the line (screenshot %s)"
              % (entry["name"], entry["preset"], " ".join(frames), shot))
    finally:
        if driver:
            driver.quit()
        station.close()
    return 0


# ---- the venue ---------------------------------------------------------------------------------

def step_venue(args):
    wine, folder, data, simlog, work, repo_data, linux_standlift, standsim = args[:8]
    for tool in ("mosquitto", "mosquitto_pub", "mosquitto_sub", "mosquitto_passwd"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return 77
    broker = venue_e2e.Broker(work)
    broker.start()
    room = "hall-b"
    port = free_port()
    ini = ("[Remote]\nEnabled=1\nPort=%d\n[Venue]\nBroker=mqtt://127.0.0.1:%d\nRoom=%s\nRoom Name=Room B (Windows)\n"
           "User=%s\nCommands=1\n" % (port, broker.port, room, room))
    station = WindowsStation(wine, folder, data, simlog, work, repo_data, ini)
    with open(os.path.join(data, "venue.secret"), "w", newline="\r\n") as f:
        f.write(venue_e2e.PASSWORDS[room] + "\n")
    director = monitor = None
    try:
        monitor = venue_e2e.Monitor(broker)
        station.start(port)
        wait_for("hall-b (Windows) online on the broker", lambda: monitor.status_after(room, 0, "online"),
                 timeout=60)
        state = wait_for("hall-b's retained state", lambda: broker.retained("viewer", "lecterna/%s/state" % room))
        assert len(json.loads(state)["stands"]) == 8, "hall-b's retained state: %s" % state[:200]
        print("PASS the Windows station is online on the broker with its state retained")

        director = venue_e2e.Station(work, repo_data, linux_standlift, standsim, "director", "director",
                                     venue_e2e.PASSWORDS["director"], broker.port)
        director.start_sim()
        director.start()

        def row():
            found = director.room_in_view(room)
            return found if found and found.get("online") and (found.get("state") or {}).get("stands") else None
        shown = wait_for("hall-b online with its stands in the director's venue view", row, timeout=30)
        print("PASS the Linux director's venue view shows %s online with %d stands"
              % (room, len(shown["state"]["stands"])))

        before = station.state()["runOrder"]["current"]
        mark = len(station.sim_text())
        status, body = director.request("POST", "/api/venue/command", {"room": room, "command": "runorder/next"})
        assert status == 202, "the venue view's Take next answered %s %s" % (status, body)
        wait_for("heights sent to the Windows station's stands",
                 lambda: re.search(r"\*[1-8]A", station.sim_text()[mark:]), timeout=30)
        # The state is published at most ten times a second: the new entry follows the frames.
        after = wait_for("the Windows station's current entry to move on from %s" % before,
                         lambda: station.state()["runOrder"]["current"] != before and
                         station.state()["runOrder"]["current"])
        wait_for("the new entry in the director's view",
                 lambda: ((director.room_in_view(room) or {}).get("state") or {}).get("runOrder", {}).get("current")
                 == after, timeout=10)
        print("PASS Take next from the Linux venue view moved the Windows station (entry %s -> %s)"
              % (before, after))

        mark = len(station.sim_text())
        published = monitor.mark()
        ident = "wine-take-%d" % time.monotonic_ns()
        rc, out = broker.publish("director", "lecterna/%s/cmd/preset/take" % room,
                                 json.dumps({"preset": 5, "id": ident}))
        assert rc == 0, "mosquitto_pub failed: %s" % out
        reply = monitor.reply(room, ident, published)
        assert reply.get("status") == 202, "hall-b's reply: %s" % reply
        frames_after(station, mark, preset_frames(os.path.join(data, "DBase0.db"), 5),
                     "preset 5's heights on the Windows station's line")
        print("PASS a take published with mosquitto_pub was answered 202 and carried out")

        mark = len(station.sim_text())
        status, body = director.request("POST", "/api/venue/command", {"room": room, "command": "abort"})
        assert status == 202, "the venue view's Abort answered %s %s" % (status, body)
        wait_for("the stop on the Windows station's line", lambda: re.search(r"\*[1-8]X", station.sim_text()[mark:]),
                 timeout=30)
        print("PASS Abort from the Linux venue view stopped the Windows station's stands")
        shot = os.environ.get("LECTERNA_VENUE_SHOT")
        if shot and shutil.which("chromium"):
            # For a look by eye: the director's venue view in a browser, the Windows room in it.
            subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--window-size=1280,900",
                            "--virtual-time-budget=4000", "--screenshot=" + shot,
                            "http://127.0.0.1:%d/venue?token=%s" % (director.port, director.token)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            print("the director's venue view: %s" % shot)
    finally:
        station.close()
        if director:
            director.close()
        if monitor:
            monitor.close()
        broker.stop()
    return 0


def main():
    steps = {"remote": step_remote, "phone": step_phone, "venue": step_venue}
    if len(sys.argv) < 8 or sys.argv[1] not in steps:
        print(__doc__)
        return 2
    try:
        return steps[sys.argv[1]](sys.argv[2:])
    except AssertionError as e:
        print("FAIL: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
