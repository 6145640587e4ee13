#!/usr/bin/python3
"""The demo's stage manager: opens Standlift's web remote in headless Chromium at a phone's
size, taps a run order entry, presses Take, waits until the page shows the stands at rest
with that speaker, and saves a screenshot of the page.

usage: demo-remote-take.py <url with token> <entry number> <screenshot.png> <work folder>
Exit 77 when chromium, chromedriver or selenium is missing; 1 with a message when the page
did not do what was asked.
"""
import os
import sys
import time

try:
    from selenium.webdriver.common.by import By
except ImportError:
    print("selenium is not installed (python3-selenium)")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from e2e_rig import CHROMEDRIVER, CHROMIUM, chromium, page_wait_for  # noqa: E402


def wait_for(what, check, timeout):
    return page_wait_for(what, check, timeout, interval=0.1)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    url, entry, shot, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("chromium or chromedriver is missing")
        return 77
    driver = chromium(work, 412, 915)
    try:
        driver.get(url)
        rows = wait_for("the run order", lambda: driver.find_elements(By.CSS_SELECTOR, "#runorder li"), 20)
        if len(rows) < entry:
            raise AssertionError("the run order has %d entries, not %d" % (len(rows), entry))
        wait_for("a live connection", lambda: driver.find_element(By.ID, "connection").get_attribute("hidden"), 20)
        def tap():
            # Found afresh each try; a stale row is never clicked, so a retry cannot click twice.
            row = driver.find_elements(By.CSS_SELECTOR, "#runorder li")[entry - 1]
            text = row.text
            row.find_element(By.TAG_NAME, "button").click()
            return text
        name = wait_for("entry %d to take a tap" % entry, tap, 10)
        wait_for("entry %d selected" % entry,
                 lambda: "selected" in driver.find_elements(By.CSS_SELECTOR, "#runorder li")[entry - 1]
                 .get_attribute("class"), 10)
        driver.find_element(By.ID, "take").click()
        wait_for("entry %d as the current one" % entry,
                 lambda: "current" in driver.find_elements(By.CSS_SELECTOR, "#runorder li")[entry - 1]
                 .get_attribute("class"), 10)

        # At rest: the heights the page shows stay the same for two seconds.
        def heights():
            return [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#stands .height")]

        def settled():
            before = heights()
            time.sleep(2)
            return before == heights()

        wait_for("the stands at rest", settled, 90)
        driver.save_screenshot(shot)
        print("took %s from the web remote; the page shows %s, heights %s" %
              (name.replace("\n", " "), driver.find_element(By.ID, "speaker").text, " ".join(heights())))
        return 0
    finally:
        driver.quit()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(failure)
        sys.exit(1)
