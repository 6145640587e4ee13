#!/usr/bin/python3
"""The speaker display and the view link in a real browser against the real program and the
stand simulator.

Starts standsim on a pseudo-terminal linked as ports/COM1 of a fresh data folder, Standlift
(offscreen) with its remote on, and headless Chromium through chromedriver. Each step is
reported on its own:

  display   /display opened with the view link (token in the address) at 1920x1080: after a
            take of entry 3 sent over HTTP with the control link, the display names entry 3 and
            entry 4 as next, and reads "moving" and then "in place" once the simulator says its
            stands are at rest; it has no button, the token is gone from the address, and the
            names fit the screen, large, at 1920x1080 and on a 390x844 phone
  stale     the program stopped: the display is marked out of date; the program started again on
            the same port and data folder: the mark goes without a reload
  view      the stage manager's page with the view link says it only watches and shows no Take,
            Next or Abort; a take with the view link gets 403 and moves nothing; with the
            control link the buttons are there

Screenshots go to $LECTERNA_SHOTS (default: the work folder), and their paths are printed.

usage: display_browser_e2e.py <standlift> <standsim> <data folder of the repository>
Exit 77 (skipped) when chromium, chromedriver or selenium is missing.
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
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

# The take of entry 3 moves stands by up to 52 units; at 10 units a second the display has
# seconds of "moving" to show.
SPEED = 940
WIDE = (1920, 1080)
PHONE = (390, 844)
WATCH_ONLY = {"error": "this link may only watch"}


class Station:
    """A data folder, its simulator and the program, with the remote on 127.0.0.1."""

    def __init__(self, work, data, standlift, standsim):
        self.standlift = standlift
        self.standsim = standsim
        self.work = work
        self.common = os.path.join(work, "common")
        self.folder = os.path.join(self.common, "Quorvex", "Lecterna")
        for sub in ("Database", "RunOrder", "ports"):
            os.makedirs(os.path.join(self.folder, sub))
        shutil.copy(os.path.join(data, "demo", "DBase0.db"), self.folder)
        shutil.copy(os.path.join(data, "standlift.msg"), self.folder)
        self.port = free_port()
        with open(os.path.join(data, "demo", "standlift.ini"), encoding="latin-1") as f:
            ini = f.read().replace("Cuewise Link Enabled=1", "Cuewise Link Enabled=0")
        ini += "\n[Remote]\nEnabled=1\nPort=%d\nListen=127.0.0.1\n" % self.port
        with open(os.path.join(self.folder, "standlift.ini"), "w", encoding="latin-1") as f:
            f.write(ini)
        self.sim_log = os.path.join(work, "standsim.log")
        self.sim = None
        self.proc = None
        self.runs = 0
        self.logs = []
        self.control = None
        self.view = None

    def start_sim(self):
        link = os.path.join(self.folder, "ports", "COM1")
        self.sim = subprocess.Popen(
            [self.standsim, "--link", link, "--stands", "8", "--heights", "0,10,20,30,40,50,60,70",
             "--speed", str(SPEED), "--log", self.sim_log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the simulator's port", lambda: os.path.exists(link))

    def start(self):
        self.runs += 1
        log = os.path.join(self.work, "standlift-%d.err" % self.runs)
        self.logs.append(log)
        env = dict(os.environ, CSIDL_COMMON_APPDATA=self.common, XDG_RUNTIME_DIR=self.work,
                   QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen([self.standlift], env=env, stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        control_file = os.path.join(self.folder, "remote.token")
        view_file = os.path.join(self.folder, "remote-view.token")
        self.control = wait_for("the control token file", lambda: read_text(control_file).strip())
        self.view = wait_for("the view token file", lambda: read_text(view_file).strip())
        assert self.control != self.view, "the view link is the control link"
        wait_for("the web remote", lambda: self.request("GET", "/api/state", self.control)[0] == 200)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=20)

    def log(self):
        return "".join(read_text(p) for p in self.logs)

    def sim_text(self):
        return read_text(self.sim_log)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def request(self, method, path, token, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url(path), data=data, method=method,
                                     headers={"Authorization": "Bearer " + token,
                                              "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=5) as r:
                text = r.read().decode()
                return r.status, (json.loads(text) if text else None)
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors="replace")
            try:
                return e.code, json.loads(text)
            except ValueError:
                return e.code, text
        except (OSError, http.client.HTTPException) as e:
            return None, "no answer (%s: %s)" % (type(e).__name__, e)

    def state(self):
        status, doc = self.request("GET", "/api/state", self.control)
        assert status == 200, "GET /api/state answered %s %s" % (status, doc)
        return doc

    def close(self):
        for p in (self.proc, self.sim):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()


def at_rest(state):
    return all(s["actual"] == s["target"] for s in state["stands"])


def rests(text):
    return text.count("all stands at rest")


def viewport(driver, size):
    """The page's viewport exactly `size` CSS pixels, one device pixel each; a phone is a
    mobile viewport."""
    width, height = size
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 800})
    wait_for("a %dx%d viewport" % size,
             lambda: driver.execute_script("return [innerWidth, innerHeight]") == [width, height])


# The display's words: each must be inside the viewport, not cut off, and large enough to read.
LAYOUT = """
const out = {};
for (const id of ["speaker", "next", "stands-state"]) {
  const e = document.getElementById(id);
  const r = e.getBoundingClientRect();
  out[id] = {left: r.left, right: r.right, top: r.top, bottom: r.bottom,
             font: parseFloat(getComputedStyle(e).fontSize),
             // A line hidden by the clamp or the box, not a descender that reaches past a tight
             // line height.
             cut: e.scrollWidth > e.clientWidth + 1 ||
                  e.scrollHeight > e.clientHeight + parseFloat(getComputedStyle(e).fontSize) / 2,
             heights: [e.scrollHeight, e.clientHeight, e.scrollWidth, e.clientWidth]};
}
out.scrollWidth = document.documentElement.scrollWidth;
return out;
"""


def layout_problems(driver, size, smallest):
    """What keeps the display from being read at `size`: a word outside the viewport, cut off,
    or in letters smaller than `smallest` (CSS pixels per element)."""
    width, height = size
    box = driver.execute_script(LAYOUT)
    problems = []
    if box["scrollWidth"] > width:
        problems.append("the page is %d px wide in a %d px viewport" % (box["scrollWidth"], width))
    for id_, least in smallest.items():
        b = box[id_]
        if b["left"] < 0 or b["top"] < 0 or b["right"] > width or b["bottom"] > height:
            problems.append("#%s lies outside the %dx%d viewport: %s" % (id_, width, height, b))
        if b["cut"]:
            problems.append("#%s is cut off at %dx%d (scroll/client height, width %s)" % (id_, width, height, b["heights"]))
        if b["font"] < least:
            problems.append("#%s is %.0f px at %dx%d, under %d px" % (id_, b["font"], width, height, least))
    return problems


def text(driver, id_):
    return driver.find_element(By.ID, id_).text


# Records every word #stands-state shows, so that a "moving" shown for a moment between two polls
# is not missed. Installed once per page load.
WATCH_WORDS = """
window.standsWords = [document.getElementById("stands-state").textContent];
new MutationObserver(() => {
  const word = document.getElementById("stands-state").textContent;
  if (window.standsWords[window.standsWords.length - 1] !== word) window.standsWords.push(word);
}).observe(document.getElementById("stands-state"), {childList: true, characterData: true, subtree: true});
"""


class Test:
    def __init__(self, station, driver, shots):
        self.st = station
        self.driver = driver
        self.shots = shots
        self.saved = []

    def shot(self, name):
        path = os.path.join(self.shots, name)
        assert self.driver.save_screenshot(path), "no screenshot " + path
        self.saved.append(path)
        return path

    def open_display(self):
        d = self.driver
        viewport(d, WIDE)
        d.get(self.st.url("/display?token=" + self.st.view))
        wait_for("the display connected", lambda: "stale" not in d.find_element(By.TAG_NAME, "body").get_attribute(
            "class").split())
        d.execute_script(WATCH_WORDS)

    def step_display(self):
        d, st = self.driver, self.st
        self.open_display()
        problems = []
        if "token" in d.current_url:
            problems.append("the token stayed in the address: " + d.current_url)
        if not d.find_element(By.ID, "token-dialog").get_attribute("hidden"):
            problems.append("the display asked for a token it was given in its address")
        wait_for("the stands at rest before the take", lambda: at_rest(st.state()))
        wait_for("the display to read \"in place\" before the take", lambda: text(d, "stands-state") == "in place")
        entries = {e["entry"]: e["name"] for e in st.state()["runOrder"]["entries"]}
        assert 3 in entries and 4 in entries, "the demo run order has no entries 3 and 4: %s" % entries
        d.execute_script("window.standsWords = [document.getElementById('stands-state').textContent];")

        sim_before = len(st.sim_text())
        status, body = st.request("POST", "/api/runorder/take", st.control, {"entry": 3})
        assert status == 202, "the control link's take answered %s %s" % (status, body)
        wait_for("the display to name entry 3 (%r)" % entries[3],
                 lambda: text(d, "speaker") == entries[3] and text(d, "now-entry") == "3")
        wait_for("the display to name entry 4 (%r) as next" % entries[4],
                 lambda: text(d, "next") == entries[4] and text(d, "next-entry") == "4")
        wait_for("the simulator's stands at rest after the take",
                 lambda: rests(st.sim_text()[sim_before:]) > 0, timeout=30)
        wait_for("the display to read \"in place\" after the take", lambda: text(d, "stands-state") == "in place")
        words = d.execute_script("return window.standsWords")
        # The take sent new targets; the display must have said so before it said they were reached.
        if "moving" not in words or "in place" not in words[words.index("moving"):]:
            problems.append("the display's words during the take were %s, not \"moving\" then \"in place\"" % words)
        if "off line" in words:
            problems.append("the display read \"off line\" during a take with every stand answering: %s" % words)
        if not at_rest(st.state()):
            problems.append("the display read \"in place\" while GET /api/state has stands away from their "
                            "targets: %s" % st.state()["stands"])
        buttons = d.find_elements(By.TAG_NAME, "button")
        if buttons:
            problems.append("the display has %d button(s): %s" % (len(buttons), [b.text for b in buttons]))
        problems += layout_problems(d, WIDE, {"speaker": 96, "next": 48, "stands-state": 48})
        print("  screenshot " + self.shot("display-1-1920x1080.png"))

        viewport(d, PHONE)
        problems += layout_problems(d, PHONE, {"speaker": 32, "next": 24, "stands-state": 20})
        print("  screenshot " + self.shot("display-2-phone-390x844.png"))
        viewport(d, WIDE)
        assert not problems, "; ".join(problems)

    def step_stale(self):
        d, st = self.driver, self.st
        body = lambda: d.find_element(By.TAG_NAME, "body").get_attribute("class").split()
        assert "stale" not in body(), "the display is marked stale while connected"
        assert not d.find_element(By.ID, "stale").is_displayed(), "the stale bar shows while connected"
        # A reload would lose this: the mark must go by the page's own reconnecting.
        d.execute_script("window.notReloaded = true;")
        st.stop()
        wait_for("body.stale", lambda: "stale" in body())
        wait_for("the stale bar", lambda: d.find_element(By.ID, "stale").is_displayed())
        bar = text(d, "stale")
        assert "Not connected" in bar, "the stale bar reads %r" % bar
        print("  screenshot " + self.shot("display-3-stale.png"))

        st.start()
        wait_for("the stale mark to go", lambda: "stale" not in body(), timeout=30)
        assert not d.find_element(By.ID, "stale").is_displayed(), "the stale bar stayed after reconnecting"
        assert d.execute_script("return window.notReloaded === true"), "the display was reloaded"
        assert d.find_element(By.ID, "token-dialog").get_attribute("hidden"), \
            "the display asked for its token again after the program restarted"
        wait_for("the display to read \"in place\" after the restart", lambda: text(d, "stands-state") == "in place")

    def buttons_shown(self):
        d = self.driver
        return {id_: d.find_element(By.ID, id_).is_displayed() for id_ in ("take", "next", "abort")}

    def step_view(self):
        d, st = self.driver, self.st
        viewport(d, (412, 915))
        problems = []
        d.get(st.url("/?token=" + st.view))
        wait_for("the watch-only note", lambda: d.find_element(By.ID, "watch-only").is_displayed())
        wait_for("the run order", lambda: d.find_elements(By.CSS_SELECTOR, "#runorder li"))
        shown = [k for k, v in self.buttons_shown().items() if v]
        if shown:
            problems.append("the view link's page shows %s" % shown)
        if d.find_elements(By.CSS_SELECTOR, "#runorder li button"):
            problems.append("the view link's run order entries are buttons")
        print("  screenshot " + self.shot("display-4-page-view-link.png"))

        # A take with the view link: refused, and nothing is taken. The control link's take of
        # another entry, once logged, shows that the refused one was never carried out.
        log_from = len(st.log())
        before = st.state()["runOrder"]["current"]
        target = 1 if before != 1 else 2
        other = 2 if target == 1 else 1
        status, body = st.request("POST", "/api/runorder/take", st.view, {"entry": target})
        if (status, body) != (403, WATCH_ONLY):
            problems.append("the view link's take answered %s %s, not 403 %s" % (status, body, WATCH_ONLY))
        status, body = st.request("POST", "/api/runorder/take", st.control, {"entry": other})
        assert status == 202, "the control link's take answered %s %s" % (status, body)
        wait_for("the control link's take in the log",
                 lambda: "take run order entry %d (accepted)" % other in st.log()[log_from:])
        log = st.log()[log_from:]
        if re.search(r"take run order entry %d\b" % target, log):
            problems.append("the view link's refused take was carried out: %s" % log)
        if "refused: a view link may only watch" not in log:
            problems.append("the refusal was not logged: %r" % log)
        current = wait_for("entry %d current" % other,
                           lambda: st.state()["runOrder"]["current"] == other and other)
        assert current == other

        d.get(st.url("/?token=" + st.control))
        wait_for("the control link's page", lambda: d.find_elements(By.CSS_SELECTOR, "#runorder li button"))
        wait_for("Take, Next and Abort", lambda: all(self.buttons_shown().values()))
        if d.find_element(By.ID, "watch-only").is_displayed():
            problems.append("the control link's page says it only watches")
        print("  screenshot " + self.shot("display-5-page-control-link.png"))
        assert not problems, "; ".join(problems)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    standlift, standsim, data = sys.argv[1:]
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("chromium or chromedriver is missing: skipped")
        return 77

    work = tempfile.mkdtemp(prefix="display-browser-")
    shots = os.environ.get("LECTERNA_SHOTS", work)
    os.makedirs(shots, exist_ok=True)
    st = Station(work, data, standlift, standsim)
    driver = None
    failed = []
    try:
        st.start_sim()
        st.start()
        driver = chromium(work, *WIDE, extra=("--hide-scrollbars",))
        test = Test(st, driver, shots)
        # The stale step needs the display the first step opened; without it, it opens its own.
        for name, step in (("display", test.step_display), ("stale", test.step_stale), ("view", test.step_view)):
            try:
                if name == "stale" and "display" in failed:
                    test.open_display()
                step()
                print("PASS %s" % name)
            except Exception as e:  # each step is reported on its own; the others still run
                failed.append(name)
                print("FAIL %s: %s" % (name, e))
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
                if st.proc.poll() is not None:
                    st.start()
        print("screenshots in " + shots)
        if failed:
            print("failed: " + ", ".join(failed))
            return 1
        print("display browser test passed")
        return 0
    finally:
        if driver:
            driver.quit()
        st.close()
        if shots != work and not failed:
            shutil.rmtree(work, ignore_errors=True)
        elif failed:
            print("work folder kept: " + work)


if __name__ == "__main__":
    sys.exit(main())
