"""What the end-to-end scripts share: a free port, waiting for an event, reading a log that may
not exist yet, and headless Chromium. A script puts this folder on sys.path and imports it."""
import os
import socket
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, timeout=20.0, interval=0.05, passing=()):
    """Polls `check` until it returns something true and returns that: the wait ends on the
    event, and running out of time is the failure, named. An exception of a type in `passing`
    counts as not yet."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = check()
        except passing:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def page_wait_for(what, check, timeout=20.0, interval=0.05):
    """wait_for on a page: an element the page replaced or has not made yet counts as not yet,
    and the next poll finds the new one."""
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    return wait_for(what, check, timeout, interval, (StaleElementReferenceException, NoSuchElementException))


def read_text(path, encoding=None):
    """The file's text, or "" while it does not exist yet."""
    try:
        with open(path, encoding=encoding, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def websocket_text_frame(sock, pending=b""):
    """The next WebSocket frame the server sends on `sock` (after the bytes `pending` already
    read), which must be unmasked, as a server's are, and text: its text."""
    def need(n):
        nonlocal pending
        while len(pending) < n:
            chunk = sock.recv(65536)
            if not chunk:
                raise AssertionError("the WebSocket closed before its first message")
            pending += chunk
        data, pending = pending[:n], pending[n:]
        return data
    first, second = need(2)
    assert first & 0x0F == 1, "the first message is not text (opcode %d)" % (first & 0x0F)
    assert not second & 0x80, "a server frame must not be masked"
    length = second & 0x7F
    if length == 126:
        length = int.from_bytes(need(2), "big")
    elif length == 127:
        length = int.from_bytes(need(8), "big")
    return need(length).decode("utf-8")


def chromium(work, width, height, extra=()):
    """Headless Chromium through chromedriver, at a window size, with a profile of its own in
    `work` and nothing that reaches beyond the machine."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=%d,%d" % (width, height), "--user-data-dir=" + os.path.join(work, "chromium"),
                 *extra):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(CHROMEDRIVER, log_path=os.path.join(work, "chromedriver.log")),
                            options=options)
