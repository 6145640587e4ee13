#!/usr/bin/python3
"""The venue in the demo: a Mosquitto broker of the demo's own and two stations, "Hall A" and
"Hall B", each with its own simulator; Hall A's venue view in headless Chromium shows both rooms,
and its Take next on Hall B's row moves Hall B's stands. Screenshots go to <out folder>.

usage: demo-venue.py <standlift> <standsim> <data folder of the repository> <out folder>
"""
import os
import sys
import tempfile

tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests")
sys.path[:0] = [os.path.join(tests, "support"), os.path.join(tests, "app")]
from e2e_rig import chromium  # noqa: E402
from venue_browser_e2e import Broker, Station, targets, wait_for  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402


def main():
    standlift, standsim, data, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="demo-venue-")
    broker = Broker(work)
    broker.start()
    rooms = [Station(work, data, standlift, standsim, room, name, broker.port, 940)
             for room, name in (("hall-a", "Hall A"), ("hall-b", "Hall B"))]
    driver = None
    try:
        for station in rooms:
            station.start()
        a, b = rooms
        driver = chromium(work, 1366, 768)
        driver.get(a.url("/venue?token=" + a.token))

        def row(room, css):
            return driver.find_element(By.CSS_SELECTOR, 'li.room[data-room="%s"] %s' % (room, css))
        for station in rooms:
            wait_for(station.name + " online in the venue view", lambda: row(station.room, ".state").text == "online",
                     timeout=30)
        driver.save_screenshot(os.path.join(out, "venue-1-two-rooms.png"))
        before = targets(b.state())

        def take_next():
            button = row(b.room, ".take-next")
            if not (button.is_displayed() and button.is_enabled()):
                return False
            button.click()
            return True
        wait_for("Hall B's Take next", take_next, timeout=10)
        wait_for("Hall B's stands sent on their way", lambda: targets(b.state()) != before, timeout=20)
        wait_for("Hall B's row to say done", lambda: row(b.room, ".fate").get_attribute("data-fate") == "done",
                 timeout=20)
        driver.save_screenshot(os.path.join(out, "venue-2-take-in-hall-b.png"))
        print("venue: Hall A's view took Hall B's next entry; Hall B's stands go to %s" % targets(b.state()))
        print("venue: screenshots in " + out)
    finally:
        if driver:
            driver.quit()
        for station in rooms:
            station.close()
        broker.stop()


if __name__ == "__main__":
    sys.exit(main())
