#!/usr/bin/python3
"""The venue view in a real browser: two stations on a Mosquitto broker of the test's own, each
with its own data folder, stand simulator and web remote, and hall-a's /venue in headless
Chromium through chromedriver.

The broker listens on a free port of 127.0.0.1 with anonymous clients and no persistence. The
stations are rooms hall-a ("Hall A") and hall-b ("Hall B"). Each step is reported on its own:

  rows      hall-a's venue view, opened with hall-a's control link in its address, lists both
            rooms online, with Take next and Abort, and the token leaves the address
  take      Take next on hall-b's row moves hall-b's stands; the row's command reaches "done"
  abort     Abort on hall-b's row while its stands travel: stop frames on hall-b's line and the
            stands come to rest short of their targets; the row's command reaches "done"
  only      commands for hall-b were carried out by hall-b and by nobody else: hall-a's own Take
            next, once hall-a has logged it, is the only venue command in hall-a's log
  offline   kill -9 of hall-b: its row reads "offline" within 20 s, and its buttons are disabled
  six       four more rooms, as retained status and state messages published with
            mosquitto_pub: six rows in name order, each with what its messages say, names and
            speakers shown as text, never as markup

Screenshots go to $LECTERNA_SHOTS (default: the work folder), and their paths are printed.

usage: venue_browser_e2e.py <standlift> <standsim> <data folder of the repository>
Exit 77 (skipped) when chromium, chromedriver, selenium, mosquitto or mosquitto_pub is missing.
"""
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

try:
    from selenium.webdriver.common.by import By
except ImportError:
    print("selenium is not installed: skipped")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_rig import CHROMEDRIVER, CHROMIUM, chromium, free_port, read_text  # noqa: E402
from e2e_rig import page_wait_for as wait_for  # noqa: E402

MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
MOSQUITTO_PUB = shutil.which("mosquitto_pub") or "/usr/bin/mosquitto_pub"
SCALE = 94  # controller counts per height unit, the simulator's default
# The client's keepalive is 10 s; the broker gives up on it after one and a half of that.
OFFLINE_ALLOWANCE = 20.0


class Broker:
    def __init__(self, work):
        self.port = free_port()
        self.log = os.path.join(work, "mosquitto.log")
        self.conf = os.path.join(work, "mosquitto.conf")
        with open(self.conf, "w") as f:
            f.write("listener %d 127.0.0.1\n" % self.port)
            f.write("allow_anonymous true\npersistence false\n")
            f.write("log_dest stderr\nlog_type all\nconnection_messages true\n")
            # Started as root, mosquitto would become the user "mosquitto".
            f.write("user %s\n" % pwd.getpwuid(os.geteuid()).pw_name)
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([MOSQUITTO, "-c", self.conf], stdout=subprocess.DEVNULL,
                                     stderr=open(self.log, "a"))
        wait_for("the broker on port %d" % self.port,
                 lambda: " running" in read_text(self.log) or self.proc.poll() is not None)
        if self.proc.poll() is not None:
            raise AssertionError("mosquitto ended at start:\n" + read_text(self.log)[-2000:])

    def publish_retained(self, topic, payload):
        done = subprocess.run([MOSQUITTO_PUB, "-V", "mqttv5", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1",
                               "-r", "-t", topic, "-m", payload],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        assert done.returncode == 0, "mosquitto_pub %s: %s" % (topic, done.stdout.decode(errors="replace"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


class Station:
    def __init__(self, work, data, standlift, standsim, room, name, broker_port, speed):
        self.room = room
        self.name = name
        self.standlift = standlift
        self.standsim = standsim
        self.speed = speed
        self.home = os.path.join(work, room)
        self.common = os.path.join(self.home, "common")
        self.folder = os.path.join(self.common, "Quorvex", "Lecterna")
        self.runtime = os.path.join(self.home, "runtime")
        for sub in ("Database", "RunOrder", "ports"):
            os.makedirs(os.path.join(self.folder, sub))
        os.makedirs(self.runtime, mode=0o700)
        shutil.copy(os.path.join(data, "demo", "DBase0.db"), self.folder)
        shutil.copy(os.path.join(data, "standlift.msg"), self.folder)
        self.port = free_port()
        with open(os.path.join(data, "demo", "standlift.ini"), encoding="latin-1") as f:
            ini = f.read().replace("Cuewise Link Enabled=1", "Cuewise Link Enabled=0")
        ini += "\n[Remote]\nEnabled=1\nPort=%d\nListen=127.0.0.1\n" % self.port
        ini += "[Venue]\nBroker=mqtt://127.0.0.1:%d\nRoom=%s\nRoom Name=%s\n" % (broker_port, room, name)
        with open(os.path.join(self.folder, "standlift.ini"), "w", encoding="latin-1") as f:
            f.write(ini)
        self.sim_log = os.path.join(self.home, "standsim.log")
        self.err = os.path.join(self.home, "standlift.err")
        self.sim = None
        self.proc = None
        self.token = None

    def start(self):
        link = os.path.join(self.folder, "ports", "COM1")
        self.sim = subprocess.Popen(
            [self.standsim, "--link", link, "--stands", "8", "--heights", "0,10,20,30,40,50,60,70",
             "--speed", str(self.speed), "--log", self.sim_log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.room + "'s simulator port", lambda: os.path.exists(link))
        env = dict(os.environ, CSIDL_COMMON_APPDATA=self.common, XDG_RUNTIME_DIR=self.runtime,
                   QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen([self.standlift], env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(self.err, "w"))
        token_file = os.path.join(self.folder, "remote.token")
        self.token = wait_for(self.room + "'s token file", lambda: read_text(token_file).strip())
        wait_for(self.room + "'s web remote", lambda: self.request("GET", "/api/state")[0] == 200)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url(path), data=data, method=method,
                                     headers={"Authorization": "Bearer " + (self.token or ""),
                                              "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=5) as r:
                text = r.read().decode()
                return r.status, (json.loads(text) if text else None)
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode(errors="replace")
        except (OSError, http.client.HTTPException) as e:
            return None, "no answer (%s: %s)" % (type(e).__name__, e)

    def state(self):
        status, doc = self.request("GET", "/api/state")
        assert status == 200, "%s: GET /api/state answered %s %s" % (self.room, status, doc)
        return doc

    def sim_text(self):
        return read_text(self.sim_log)

    def venue_commands(self):
        """What this station carried out from the venue, as its log says, in order."""
        return re.findall(r"lecterna\.remote: venue (.*)", read_text(self.err))

    def kill9(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=10)

    def close(self):
        for p in (self.proc, self.sim):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()


def targets(state):
    return [s["target"] for s in state["stands"]]


def stands(actual, target=None, online=True):
    target = actual if target is None else target
    return [{"stand": i + 1, "actual": a, "target": t, "online": online}
            for i, (a, t) in enumerate(zip(actual, target))]


def entries():
    names = ["Chair", "Keynote: Dr Amara Lindqvist", "Panel: Theo Marchetti", "Awards host"]
    return [{"entry": i + 1, "preset": i + 1, "name": n} for i, n in enumerate(names)]


# Four rooms that exist only as retained messages: (room, status, state). Names sort with their
# numbers (Studio 9 before Studio 10); a speaker and a name hold markup that must show as text.
FAKE_ROOMS = [
    ("hall-c", "online", {
        "room": "hall-c", "name": "Hall C", "online": True, "speaker": "2 : Keynote: Dr Amara Lindqvist",
        "stands": stands([40, 42, 44, 46]), "runOrder": {"current": 2, "entries": entries()}, "presets": []}),
    ("studio-9", "online", {
        "room": "studio-9", "name": "Studio 9", "online": True, "speaker": "Dr <i>Ana</i> Ruiz & co",
        "stands": stands([10, 20, 30, 40, 50, 60], [60, 50, 40, 30, 20, 10]),
        "runOrder": {"current": 1, "entries": entries()}, "presets": []}),
    ("studio-10", "online", {
        "room": "studio-10", "name": "Studio 10 <b>east</b>", "online": False, "speaker": "",
        "stands": stands([0, 0], online=False), "runOrder": {"current": 0, "entries": []}, "presets": []}),
    ("foyer", "offline", {
        "room": "foyer", "name": "Foyer", "online": True, "speaker": "4 : Awards host",
        "stands": stands([70, 70, 70]), "runOrder": {"current": 4, "entries": entries()}, "presets": []}),
]


class Test:
    def __init__(self, broker, a, b, driver, shots):
        self.broker = broker
        self.a = a
        self.b = b
        self.driver = driver
        self.shots = shots

    def shot(self, name):
        path = os.path.join(self.shots, name)
        assert self.driver.save_screenshot(path), "no screenshot " + path
        print("  screenshot " + path)
        return path

    def row_css(self, room, css=""):
        return ('li.room[data-room="%s"] %s' % (room, css)).strip()

    def find(self, room, css):
        return self.driver.find_element(By.CSS_SELECTOR, self.row_css(room, css))

    def row_text(self, room, css):
        return self.find(room, css).text

    def fate(self, room):
        return self.find(room, ".fate").get_attribute("data-fate")

    def click(self, room, css):
        """Clicks the row's button, found afresh, once it is enabled."""
        def go():
            button = self.find(room, css)
            if not button.is_displayed() or not button.is_enabled():
                return False
            button.click()
            return True
        wait_for("%s's %s to take a click" % (room, css), go, timeout=10)

    def step_rows(self):
        d = self.driver
        d.get(self.a.url("/venue?token=" + self.a.token))
        for station in (self.a, self.b):
            wait_for("%s's row online" % station.room,
                     lambda: self.row_text(station.room, ".state") == "online", timeout=30)
        problems = []
        if "token" in d.current_url:
            problems.append("the token stayed in the address: " + d.current_url)
        rooms = [e.get_attribute("data-room") for e in d.find_elements(By.CSS_SELECTOR, "li.room")]
        if rooms != ["hall-a", "hall-b"]:
            problems.append("the rows are %s, not hall-a and hall-b" % rooms)
        for station in (self.a, self.b):
            name = self.row_text(station.room, ".name")
            if name != station.name:
                problems.append("%s's row is named %r, not %r" % (station.room, name, station.name))
            actual = [int(e.get_attribute("data-actual")) for e in
                      d.find_elements(By.CSS_SELECTOR, self.row_css(station.room, ".stand"))]
            wanted = [s["actual"] for s in station.state()["stands"]]
            if actual != wanted:
                problems.append("%s's row draws stands at %s, GET /api/state says %s" % (station.room, actual, wanted))
            for button in (".take-next", ".abort"):
                if not self.find(station.room, button).is_displayed():
                    problems.append("%s's row shows no %s with the control link" % (station.room, button))
        if "this-station" not in self.find("hall-a", "").get_attribute("class").split():
            problems.append("hall-a's row is not marked as this station")
        if d.find_element(By.ID, "commands-note").is_displayed():
            problems.append("the commands note shows with the control link and a broker: %r"
                            % d.find_element(By.ID, "commands-note").text)
        wait_for("the page connected", lambda: "stale" not in d.find_element(By.TAG_NAME, "body").get_attribute(
            "class").split())
        connection = d.find_element(By.ID, "connection")
        if "up" not in connection.get_attribute("class").split():
            problems.append("#connection reads %r (class %r)" % (connection.text, connection.get_attribute("class")))
        self.shot("venue-1-two-rooms.png")
        assert not problems, "; ".join(problems)

    def step_take(self):
        b = self.b
        wait_for("hall-b's stands at rest", lambda: all(s["actual"] == s["target"] for s in b.state()["stands"]))
        self.before = targets(b.state())
        self.sim_from = len(b.sim_text())
        self.click("hall-b", ".take-next")
        wait_for("hall-b's targets to change from %s" % self.before, lambda: targets(b.state()) != self.before)
        wait_for("hall-b's stands moving on its line",
                 lambda: re.search(r"stand \d+ moving", b.sim_text()[self.sim_from:]))
        wait_for("Take next's fate \"done\"", lambda: self.fate("hall-b") in ("done", "refused", "unsent",
                                                                             "no-answer"))
        fate, label = self.fate("hall-b"), self.row_text("hall-b", ".last-command")
        assert (fate, label) == ("done", "Take next:"), "hall-b's row: %s %s %s" % (
            label, fate, self.row_text("hall-b", ".fate-why"))
        wait_for("hall-b's row to draw the new targets",
                 lambda: [int(e.get_attribute("data-target")) for e in self.driver.find_elements(
                     By.CSS_SELECTOR, self.row_css("hall-b", ".stand"))] == targets(b.state()))

    def step_abort(self):
        b = self.b
        line = b.sim_text()[self.sim_from:]
        assert "all stands at rest" not in line, "hall-b's stands reached their targets before the Abort"
        self.click("hall-b", ".abort")
        wait_for("Abort's fate", lambda: self.row_text("hall-b", ".last-command") == "Abort:" and
                 self.fate("hall-b") in ("done", "refused", "unsent", "no-answer"))
        fate = self.fate("hall-b")
        assert fate == "done", "hall-b's row: Abort: %s %s" % (fate, self.row_text("hall-b", ".fate-why"))
        wait_for("stop frames on hall-b's line", lambda: re.search(r"\*[1-8]X", b.sim_text()[self.sim_from:]))
        wait_for("hall-b's stands to stop", lambda: "all stands at rest" in b.sim_text()[self.sim_from:], timeout=30)
        line = b.sim_text()[self.sim_from:]
        sent = {int(n): int(h, 16) for n, h in re.findall(r"\*([1-8])A([0-9A-F]{4})[0-9A-F]{2}", line)}
        rested = {int(n): int(c) for n, c in re.findall(r"stand ([1-8]) at rest at (\d+) counts", line)}
        short = sorted(n for n in sent if n in rested and abs(rested[n] - sent[n]) > SCALE)
        assert short, "hall-b's stands reached the take's targets %s despite the Abort (at rest at %s)" % (
            sent, rested)
        print("  the Abort stopped hall-b's stands %s short of their targets" % short)
        self.shot("venue-2-after-abort.png")

    def step_only(self):
        a, b = self.a, self.b
        b_done = b.venue_commands()
        assert len(b_done) == 2 and "next" in b_done[0] and "abort" in b_done[1], \
            "hall-b's log of venue commands: %s" % b_done
        # hall-a's own command goes out after hall-b's two from the same station: once hall-a has
        # carried it out, any of hall-b's that reached hall-a would be in its log before it.
        self.click("hall-a", ".take-next")
        wait_for("hall-a's Take next carried out", lambda: a.venue_commands(), timeout=10)
        wait_for("hall-a's Take next \"done\"", lambda: self.fate("hall-a") == "done")
        done = a.venue_commands()
        assert len(done) == 1 and "next" in done[0], "hall-a carried out %s from the venue" % done

    def step_offline(self):
        killed = time.monotonic()
        self.b.kill9()
        wait_for("hall-b's row offline", lambda: self.row_text("hall-b", ".state") == "offline",
                 timeout=OFFLINE_ALLOWANCE)
        print("  hall-b offline in hall-a's view %.1f s after kill -9" % (time.monotonic() - killed))
        assert "offline" in self.find("hall-b", "").get_attribute("class").split(), "hall-b's row is not dimmed"
        # A command for an offline room would never arrive: its buttons wait for it, hall-a's do not.
        for css in (".take-next", ".abort"):
            assert not self.find("hall-b", css).is_enabled(), "hall-b's %s is enabled while it is offline" % css
            assert self.find("hall-a", css).is_enabled(), "hall-a's %s is disabled" % css
        self.shot("venue-3-hall-b-offline.png")

    def step_six(self):
        d = self.driver
        for room, status, state in FAKE_ROOMS:
            self.broker.publish_retained("lecterna/%s/state" % room, json.dumps(state))
            self.broker.publish_retained("lecterna/%s/status" % room, status)
        wanted = ["foyer", "hall-a", "hall-b", "hall-c", "studio-9", "studio-10"]
        wait_for("six rows", lambda: len(d.find_elements(By.CSS_SELECTOR, "li.room")) == 6)
        for room, status, _ in FAKE_ROOMS:
            wait_for("%s's row %s" % (room, status), lambda: self.row_text(room, ".state") == status)
        problems = []
        rooms = [e.get_attribute("data-room") for e in d.find_elements(By.CSS_SELECTOR, "li.room")]
        if rooms != wanted:
            problems.append("the rows are in the order %s, not %s" % (rooms, wanted))
        for room, status, state in FAKE_ROOMS:
            name = self.row_text(room, ".name")
            if name != state["name"]:
                problems.append("%s is named %r, not %r" % (room, name, state["name"]))
            speaker = self.row_text(room, ".speaker")
            if speaker != (state["speaker"] or "—"):
                problems.append("%s's speaker reads %r, not %r" % (room, speaker, state["speaker"]))
            drawn = [(int(e.get_attribute("data-actual")), int(e.get_attribute("data-target")))
                     for e in d.find_elements(By.CSS_SELECTOR, self.row_css(room, ".stand"))]
            if drawn != [(s["actual"], s["target"]) for s in state["stands"]]:
                problems.append("%s's stands are drawn as %s" % (room, drawn))
        moving = len(d.find_elements(By.CSS_SELECTOR, self.row_css("studio-9", ".stand.moving")))
        if moving != 6:
            problems.append("studio-9's stands away from their targets: %d of 6 drawn moving" % moving)
        if self.row_text("studio-10", ".line-note") != "stands off line":
            problems.append("studio-10's closed line reads %r" % self.row_text("studio-10", ".line-note"))
        current = self.row_text("hall-c", ".current")
        if current != "2 · Keynote: Dr Amara Lindqvist":
            problems.append("hall-c's current entry reads %r" % current)
        markup = d.find_elements(By.CSS_SELECTOR, "#rooms i, #rooms b")
        if markup:
            problems.append("a name or speaker became markup: %d element(s)" % len(markup))
        summary = d.find_element(By.ID, "summary").text
        if summary != "6 rooms · 4 online":
            problems.append("the summary reads %r, not '6 rooms · 4 online'" % summary)
        self.shot("venue-4-six-rooms.png")
        assert not problems, "; ".join(problems)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    standlift, standsim, data = sys.argv[1:]
    for tool in (CHROMIUM, CHROMEDRIVER, MOSQUITTO, MOSQUITTO_PUB):
        if not os.path.exists(tool):
            print("%s is missing: skipped" % tool)
            return 77

    work = tempfile.mkdtemp(prefix="venue-browser-")
    shots = os.environ.get("LECTERNA_SHOTS", work)
    os.makedirs(shots, exist_ok=True)
    broker = Broker(work)
    # hall-b's stands travel at 3 units a second, so that an Abort finds them on their way.
    a = Station(work, data, standlift, standsim, "hall-a", "Hall A", broker.port, speed=2820)
    b = Station(work, data, standlift, standsim, "hall-b", "Hall B", broker.port, speed=282)
    driver = None
    failed = []
    try:
        broker.start()
        a.start()
        b.start()
        driver = chromium(work, 1920, 1080, extra=("--hide-scrollbars",))
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1920, "height": 1080, "deviceScaleFactor": 1, "mobile": False})
        test = Test(broker, a, b, driver, shots)
        steps = (("rows", test.step_rows), ("take", test.step_take), ("abort", test.step_abort),
                 ("only", test.step_only), ("offline", test.step_offline), ("six", test.step_six))
        # Abort needs the take on its way; the others stand on their own.
        needs = {"abort": "take"}
        for name, step in steps:
            if needs.get(name) in failed:
                failed.append(name)
                print("FAIL %s: not run, %s failed" % (name, needs[name]))
                continue
            try:
                step()
                print("PASS %s" % name)
            except Exception as e:  # each step is reported on its own; the others still run
                failed.append(name)
                print("FAIL %s: %s" % (name, e))
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
        print("screenshots in " + shots)
        if failed:
            print("failed: " + ", ".join(failed))
            return 1
        print("venue browser test passed")
        return 0
    finally:
        if driver:
            driver.quit()
        for station in (a, b):
            station.close()
        broker.stop()
        if shots != work and not failed:
            shutil.rmtree(work, ignore_errors=True)
        elif failed:
            print("work folder kept: " + work)


if __name__ == "__main__":
    sys.exit(main())
