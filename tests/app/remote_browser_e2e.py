#!/usr/bin/python3
"""The web remote in a real browser against the real program and the stand simulator.

Starts standsim on a pseudo-terminal linked as ports/COM1 of a fresh data folder, Standlift
(offscreen) with its remote on, and headless Chromium through chromedriver. The page is
opened from the QR code's address (token in the query); tapping an entry then Take, Next,
and Abort must move the simulated stands as the simulator's log shows, and the page must
show it. Stopping the program must put up the connection-lost sign. Screenshots go to
$LECTERNA_SHOTS (default: the work folder), and their paths are printed.

usage: remote_browser_e2e.py <standlift> <standsim> <data folder of the repository>
Exit 77 (skipped) when chromium, chromedriver or selenium is missing.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

try:
    from selenium.webdriver.common.by import By
except ImportError:
    print("selenium is not installed: skipped")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_rig import CHROMEDRIVER, CHROMIUM, chromium, free_port  # noqa: E402
from e2e_rig import page_wait_for as wait_for  # noqa: E402


def tap(driver, css, index):
    """Clicks the index-th element matching css, found afresh: a stale one is never clicked,
    so a retry cannot click twice."""
    def click():
        driver.find_elements(By.CSS_SELECTOR, css)[index].click()
        return True
    wait_for("%s #%d to take a click" % (css, index + 1), click, timeout=10)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    standlift, standsim, data = sys.argv[1:]
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("chromium or chromedriver is missing: skipped")
        return 77

    work = tempfile.mkdtemp(prefix="remote-browser-")
    shots = os.environ.get("LECTERNA_SHOTS", work)
    os.makedirs(shots, exist_ok=True)
    common = os.path.join(work, "common")
    folder = os.path.join(common, "Quorvex", "Lecterna")
    for sub in ("Database", "RunOrder", "ports"):
        os.makedirs(os.path.join(folder, sub))
    shutil.copy(os.path.join(data, "demo", "DBase0.db"), folder)
    shutil.copy(os.path.join(data, "standlift.msg"), folder)
    port = free_port()
    with open(os.path.join(data, "demo", "standlift.ini"), encoding="latin-1") as f:
        ini = f.read().replace("Cuewise Link Enabled=1", "Cuewise Link Enabled=0")
    ini += "\n[Remote]\nEnabled=1\nPort=%d\nListen=127.0.0.1\n" % port
    with open(os.path.join(folder, "standlift.ini"), "w", encoding="latin-1") as f:
        f.write(ini)

    log = os.path.join(work, "standsim.log")
    procs = []
    driver = None
    try:
        procs.append(subprocess.Popen(
            [standsim, "--link", os.path.join(folder, "ports", "COM1"), "--stands", "8",
             "--heights", "0,10,20,30,40,50,60,70", "--speed", "2820", "--log", log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for("the simulator's port", lambda: os.path.exists(os.path.join(folder, "ports", "COM1")))

        env = dict(os.environ, CSIDL_COMMON_APPDATA=common, XDG_RUNTIME_DIR=work, QT_QPA_PLATFORM="offscreen")
        program = subprocess.Popen([standlift], env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(work, "standlift.err"), "w"))
        procs.append(program)
        token_file = os.path.join(folder, "remote.token")
        token = wait_for("the token file", lambda: os.path.exists(token_file) and open(token_file).read().strip())
        mode = os.stat(token_file).st_mode & 0o777
        assert mode == 0o640, "token file mode %o" % mode

        def listening():
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                return True
            except OSError:
                return False
        wait_for("the remote's port", listening)

        driver = chromium(work, 412, 915)
        driver.get("http://127.0.0.1:%d/?token=%s" % (port, token))

        entries = wait_for("the run order", lambda: driver.find_elements(By.CSS_SELECTOR, "#runorder li button"))
        assert len(entries) >= 3, "%d entries" % len(entries)
        assert "token" not in driver.current_url, "the token stayed in the address: " + driver.current_url
        wait_for("the connection", lambda: driver.find_element(By.ID, "connection").get_attribute("hidden"))
        assert driver.find_element(By.ID, "take").is_enabled()
        driver.save_screenshot(os.path.join(shots, "remote-1-connected.png"))

        def speaker():
            return driver.find_element(By.ID, "speaker").text

        def rests():
            with open(log, errors="replace") as f:
                return f.read().count("all stands at rest")

        # Tap entry 2, then Take.
        before = rests()
        tap(driver, "#runorder li button", 1)
        wait_for("entry 2 selected", lambda: "selected" in driver.find_elements(
            By.CSS_SELECTOR, "#runorder li")[1].get_attribute("class"))
        driver.find_element(By.ID, "take").click()
        wait_for("speaker 2", lambda: speaker().startswith("2 : "))
        wait_for("the stands at rest", lambda: rests() > before)
        wait_for("entry 2 marked current", lambda: "current" in driver.find_elements(
            By.CSS_SELECTOR, "#runorder li")[1].get_attribute("class"))
        driver.save_screenshot(os.path.join(shots, "remote-2-entry2.png"))

        # Next.
        before = rests()
        driver.find_element(By.ID, "next").click()
        wait_for("speaker 3", lambda: speaker().startswith("3 : "))
        wait_for("the stands at rest", lambda: rests() > before)
        heights = wait_for("the heights",
                           lambda: [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#stands .height")])
        assert len(heights) == 8 and all(h.isdigit() for h in heights), heights
        driver.save_screenshot(os.path.join(shots, "remote-3-next.png"))

        # Abort: the simulator receives the stop frames.
        with open(log, errors="replace") as f:
            stops_before = len(re.findall(r"\*[1-8]X", f.read()))
        driver.find_element(By.ID, "abort").click()
        wait_for("the notice", lambda: driver.find_element(By.ID, "notice").text == "Abort sent")

        def stops():
            with open(log, errors="replace") as f:
                return len(re.findall(r"\*[1-8]X", f.read()))
        wait_for("the stop frames", lambda: stops() > stops_before)
        # The confirmation is news only for a moment; it clears itself.
        wait_for("the notice to clear", lambda: driver.find_element(By.ID, "notice").text == "", timeout=10)

        # The program goes away: the page says so and keeps trying.
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=20)
        wait_for("the connection-lost sign", lambda: not driver.find_element(By.ID, "connection").get_attribute(
            "hidden"))
        assert not driver.find_element(By.ID, "take").is_enabled()
        # What the page showed is no longer known to be true: it must not claim the stands.
        assert driver.find_element(By.ID, "line").text == "No connection to Standlift"
        assert "stale" in driver.find_element(By.TAG_NAME, "body").get_attribute("class")
        driver.save_screenshot(os.path.join(shots, "remote-4-lost.png"))
        print("remote browser test passed; screenshots in " + shots)
        return 0
    finally:
        if driver:
            driver.quit()
        for p in procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if shots != work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
