#!/usr/bin/python3
"""The venue: stations on a real Mosquitto broker, each with its own data folder, simulator and
web remote, driven and watched with mosquitto_pub and mosquitto_sub.

The test starts its own broker (a free port on 127.0.0.1, no persistence, a password file made
with mosquitto_passwd, an ACL of pattern lines: a station writes its own room's status, state
and reply and reads its own cmd/#; a director writes every room's cmd/#; a viewer reads
lecterna/#), and stations hall-a, hall-b and hall-c, plus a station in room "director" whose
broker user is the director, so that its venue view may drive the other rooms. Then, each step
reported on its own:

  take        a take published to hall-b moves hall-b's stands only, and the reply is 202
  retained    a take with the retain flag is not carried out, now or when the room restarts
  away        a command published while hall-b was stopped is not carried out when it starts
  acl         a publish the ACL refuses moves nothing and is shown refused (403 on the
              station's venue view, "Not authorized" for the viewer's mosquitto_pub)
  kill        kill -9 of hall-c shows it offline in hall-a's venue view within the keepalive, and
              so does a frozen hall-c (SIGSTOP: its connection stays open) once the broker's
              keepalive check finds it; woken, it is online again
  outage      ten seconds without the broker leave hall-a's polling and its web remote alone;
              on the broker's return every station is online with its current state, no
              command runs twice, and an Abort from the director's venue view wins
  payloads    bad payloads on cmd/ are refused on reply with 400 (404 for no such verb)
  password    a wrong password gives one log line and a working station
  secret      venue.secret stays 0640, and no log holds a password

That a command did not run is shown by a later command that did: the station answers in order,
so once the later one's reply is in, the station's own log of venue commands and its state say
everything it carried out since.

usage: venue_e2e.py <standlift> <standsim> <data folder of the repository>
Exit 77 (skipped) when mosquitto or its clients, or the program, are missing.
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
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_rig import free_port, read_text, wait_for  # noqa: E402

ROOMS = ("hall-a", "hall-b", "hall-c")
DIRECTOR_ROOM = "director"
PASSWORDS = {
    "hall-a": "pw-hall-a-6f1c",
    "hall-b": "pw-hall-b-9d2e",
    "hall-c": "pw-hall-c-3a7b",
    "hall-e": "pw-hall-e-right-51c0",
    "director": "pw-director-77ab",
    "viewer": "pw-viewer-c4e8",
}
WRONG_PASSWORD = "pw-hall-e-WRONG-0e93"
KEEPALIVE_ALLOWANCE = 20.0  # the client's keepalive is 10 s; the broker waits 1.5 times that
# A frozen station's socket stays open: the broker finds it out at its next keepalive check
# past 1.5 times the keepalive, which Mosquitto makes every few seconds.
FROZEN_ALLOWANCE = 26.0


# ---- the broker ---------------------------------------------------------------------------

class Broker:
    def __init__(self, work):
        self.work = work
        self.port = free_port()
        self.log = os.path.join(work, "mosquitto.log")
        self.proc = None
        passwd = os.path.join(work, "passwd")
        first = True
        for user, password in PASSWORDS.items():
            subprocess.run(["mosquitto_passwd"] + (["-c"] if first else []) + ["-b", passwd, user, password],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            first = False
        acl = os.path.join(work, "acl")
        with open(acl, "w") as f:
            f.write("# Stations: their own room's status, state and reply; their own commands; every room's\n"
                    "# status, state and reply for the venue view.\n"
                    "pattern write lecterna/%u/status\n"
                    "pattern write lecterna/%u/state\n"
                    "pattern write lecterna/%u/reply\n"
                    "pattern read lecterna/%u/cmd/#\n"
                    "pattern read lecterna/+/status\n"
                    "pattern read lecterna/+/state\n"
                    "pattern read lecterna/+/reply\n"
                    "\n# The technical director drives every room.\n"
                    "user director\n"
                    "topic write lecterna/+/cmd/#\n"
                    "\n# A viewer watches everything and drives nothing.\n"
                    "user viewer\n"
                    "topic read lecterna/#\n")
        self.conf = os.path.join(work, "mosquitto.conf")
        with open(self.conf, "w") as f:
            f.write("listener %d 127.0.0.1\n" % self.port)
            f.write("allow_anonymous false\npersistence false\n")
            f.write("password_file %s\nacl_file %s\n" % (passwd, acl))
            f.write("log_dest stderr\nlog_type all\nconnection_messages true\n")
            # Started as root, mosquitto would become "mosquitto" and could not read the files.
            f.write("user %s\n" % pwd.getpwuid(os.geteuid()).pw_name)

    def log_text(self):
        return read_text(self.log)

    def start(self):
        before = self.log_text().count(" running")
        self.proc = subprocess.Popen(["mosquitto", "-c", self.conf], stdout=subprocess.DEVNULL,
                                     stderr=open(self.log, "a"))
        wait_for("the broker to run on port %d" % self.port,
                 lambda: self.log_text().count(" running") > before or self.proc.poll() is not None)
        if self.proc.poll() is not None:
            raise AssertionError("mosquitto ended at start:\n" + self.log_text()[-2000:])

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc = None

    def base(self, user):
        return ["-V", "mqttv5", "-h", "127.0.0.1", "-p", str(self.port), "-u", user, "-P", PASSWORDS[user]]

    def publish(self, user, topic, payload=None, payload_file=None, retain=False, empty=False):
        """mosquitto_pub at QoS 1; returns its exit code and what it wrote."""
        args = ["mosquitto_pub"] + self.base(user) + ["-q", "1", "-t", topic]
        if retain:
            args.append("-r")
        if empty:
            args.append("-n")
        elif payload_file:
            args += ["-f", payload_file]
        else:
            args += ["-m", payload]
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        return done.returncode, done.stdout.decode(errors="replace")

    def retained(self, user, topic):
        """The retained message on `topic`, or None when there is none."""
        done = subprocess.run(["mosquitto_sub"] + self.base(user) + ["-t", topic, "-C", "1", "-W", "5",
                                                                      "--retained-only"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        return done.stdout.decode(errors="replace").rstrip("\n") if done.returncode == 0 else None


class Monitor:
    """Every message under lecterna/#, as the viewer sees it, with its retain flag."""

    def __init__(self, broker):
        self.broker = broker
        self.messages = []  # (retained, topic, payload)
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(
            ["mosquitto_sub"] + broker.base("viewer") + ["-q", "1", "-t", "lecterna/#", "-F", "%r\t%t\t%p"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()
        self.sync()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            parts = line.split("\t", 2)
            if len(parts) == 3:
                with self.lock:
                    self.messages.append((parts[0] == "1", parts[1], parts[2]))

    def mark(self):
        with self.lock:
            return len(self.messages)

    def since(self, mark, topic=None):
        with self.lock:
            return [m for m in self.messages[mark:] if topic is None or m[1] == topic]

    def sync(self):
        """Returns once the monitor hears what was published after it subscribed."""
        probe = "sync-%d" % time.monotonic_ns()
        topic = "lecterna/monitor-sync/cmd/abort"

        def heard():
            # The broker may not have the subscription yet: publish until it is heard.
            if any(p.find(probe) >= 0 for _, _, p in self.since(0, topic)):
                return True
            self.broker.publish("director", topic, json.dumps({"id": probe}))
            return any(p.find(probe) >= 0 for _, _, p in self.since(0, topic))
        wait_for("the monitor's subscription", heard, interval=0.3)

    def reply(self, room, ident, mark=0, timeout=20.0):
        """The reply from `room` carrying `ident`, heard after `mark`."""
        def find():
            for _, _, payload in self.since(mark, "lecterna/%s/reply" % room):
                try:
                    doc = json.loads(payload)
                except ValueError:
                    continue
                if doc.get("id") == ident:
                    return doc
            return None
        return wait_for("%s's reply to %r" % (room, ident), find, timeout=timeout)

    def replies(self, room, mark):
        out = []
        for _, _, payload in self.since(mark, "lecterna/%s/reply" % room):
            try:
                out.append(json.loads(payload))
            except ValueError:
                out.append({"unreadable": payload})
        return out

    def status_after(self, room, mark, value):
        return any(p == value for _, _, p in self.since(mark, "lecterna/%s/status" % room))

    def states(self, room, mark):
        out = []
        for _, _, payload in self.since(mark, "lecterna/%s/state" % room):
            try:
                out.append(json.loads(payload))
            except ValueError:
                pass
        return out

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


# ---- a station --------------------------------------------------------------------------

class Station:
    def __init__(self, work, data, standlift, standsim, room, user, password, broker_port, speed=470):
        self.room = room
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
        os.chmod(self.runtime, 0o700)
        shutil.copy(os.path.join(data, "demo", "DBase0.db"), self.folder)
        shutil.copy(os.path.join(data, "standlift.msg"), self.folder)
        self.port = free_port()
        with open(os.path.join(data, "demo", "standlift.ini"), encoding="latin-1") as f:
            ini = f.read().replace("Cuewise Link Enabled=1", "Cuewise Link Enabled=0")
        ini += "\n[Remote]\nEnabled=1\nPort=%d\nListen=127.0.0.1\n" % self.port
        ini += ("[Venue]\nBroker=mqtt://127.0.0.1:%d\nRoom=%s\nRoom Name=Room %s\nUser=%s\nCommands=1\n"
                % (broker_port, room, room.upper(), user))
        self.ini = os.path.join(self.folder, "standlift.ini")
        with open(self.ini, "w", encoding="latin-1") as f:
            f.write(ini)
        self.secret = os.path.join(self.folder, "venue.secret")
        fd = os.open(self.secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.fchmod(fd, 0o640)
        os.write(fd, (password + "\n").encode())
        os.close(fd)
        self.sim_log = os.path.join(self.home, "standsim.log")
        self.sim = None
        self.proc = None
        self.runs = 0
        self.logs = []
        self.token = None

    def start_sim(self):
        link = os.path.join(self.folder, "ports", "COM1")
        self.sim = subprocess.Popen(
            [self.standsim, "--link", link, "--stands", "8", "--heights", "0,10,20,30,40,50,60,70",
             "--speed", str(self.speed), "--log", self.sim_log],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.room + "'s simulator port", lambda: os.path.exists(link))

    def start(self):
        self.runs += 1
        log = os.path.join(self.home, "standlift-%d.err" % self.runs)
        self.logs.append(log)
        env = dict(os.environ, CSIDL_COMMON_APPDATA=self.common, XDG_RUNTIME_DIR=self.runtime,
                   QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen([self.standlift], env=env, stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        token_file = os.path.join(self.folder, "remote.token")
        self.token = wait_for(self.room + "'s token file",
                              lambda: os.path.exists(token_file) and open(token_file).read().strip())
        wait_for(self.room + "'s web remote", lambda: self.try_get("/api/state")[0] == 200)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=20)

    def kill9(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=10)

    def log(self):
        return "".join(read_text(p) for p in self.logs)

    def log_lines(self):
        return self.log().splitlines()

    def venue_commands(self):
        """What this station carried out from the venue, as its log says, in order."""
        return [m.group(1) for m in re.finditer(r"lecterna\.remote: venue (.*)", self.log())]

    def sim_text(self):
        return read_text(self.sim_log)

    def request(self, method, path, body=None, timeout=5.0):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                     headers={"Authorization": "Bearer " + (self.token or ""),
                                              "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                text = r.read().decode()
                return r.status, (json.loads(text) if text else None)
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors="replace")
            try:
                return e.code, json.loads(text)
            except ValueError:
                return e.code, text
        except (OSError, http.client.HTTPException) as e:
            # No answer at all: the caller reports it as such.
            return None, "no answer (%s: %s)" % (type(e).__name__, e)

    def try_get(self, path):
        try:
            return self.request("GET", path)
        except ValueError as e:
            return None, str(e)

    def state(self):
        status, doc = self.request("GET", "/api/state")
        assert status == 200, "%s: GET /api/state answered %s %s" % (self.room, status, doc)
        return doc

    def venue(self):
        status, doc = self.request("GET", "/api/venue")
        assert status == 200, "%s: GET /api/venue answered %s %s" % (self.room, status, doc)
        return doc

    def room_in_view(self, room):
        for row in self.venue().get("rooms", []):
            if row.get("room") == room:
                return row
        return None

    def close(self):
        for p in (self.proc, self.sim):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()


def moving_lines(text):
    return len(re.findall(r"stand \d+ moving", text))


def stop_frames(text):
    return len(re.findall(r"\*[1-8]X", text))


def query_frames(text):
    return len(re.findall(r"\*[1-8]Q", text))


def speaker(station):
    return station.state().get("speaker", "")


def current(station):
    return station.state().get("runOrder", {}).get("current")


# ---- the steps ------------------------------------------------------------------------------

class Venue:
    def __init__(self, broker, monitor, stations, director, work, args):
        self.broker = broker
        self.monitor = monitor
        self.st = stations
        self.director = director
        self.work = work
        self.args = args
        self.sequence = 0

    def ident(self, what):
        self.sequence += 1
        return "%s-%d" % (what, self.sequence)

    def command(self, room, verb, body, retain=False):
        """Publishes a command as the director; returns its id."""
        ident = body.get("id")
        rc, out = self.broker.publish("director", "lecterna/%s/cmd/%s" % (room, verb), json.dumps(body),
                                      retain=retain)
        assert rc == 0 and "fail" not in out.lower(), "mosquitto_pub as director failed (%d): %s" % (rc, out)
        return ident

    def run_and_answer(self, room, verb, body):
        """A command that must run: published, answered 202."""
        mark = self.monitor.mark()
        ident = self.command(room, verb, body)
        reply = self.monitor.reply(room, ident, mark)
        assert reply.get("status") == 202, "%s answered %s to %s %s" % (room, reply, verb, body)
        return reply

    def online_everywhere(self, rooms, mark=0, timeout=20.0):
        for room in rooms:
            wait_for(room + " online on the broker", lambda: self.monitor.status_after(room, mark, "online"),
                     timeout=timeout)

    # A take to hall-b moves hall-b's stands only.
    def step_take(self):
        a, b, c = self.st["hall-a"], self.st["hall-b"], self.st["hall-c"]
        sims = {r: self.st[r].sim_text() for r in ROOMS}
        before = {r: (self.st[r].venue_commands(), self.st[r].state()) for r in ROOMS}
        mark = self.monitor.mark()
        ident = self.ident("take-b")
        self.command("hall-b", "runorder/take", {"entry": 3, "id": ident})
        reply = self.monitor.reply("hall-b", ident, mark)
        assert reply == {"command": "runorder/take", "id": ident, "status": 202}, "hall-b's reply: %s" % reply
        wait_for("hall-b's speaker to be entry 3", lambda: speaker(b).startswith("3 : "))
        wait_for("hall-b's stands to move (its simulator's log)",
                 lambda: moving_lines(b.sim_text()[len(sims["hall-b"]):]) > 0)
        assert current(b) == 3, "hall-b's current entry %s" % current(b)
        # The other rooms answer a later command of their own: whatever they did before it is
        # in their log and their state by then.
        for station in (a, c):
            probe = self.ident("probe-" + station.room)
            self.command(station.room, "abort", {"id": probe})
            self.monitor.reply(station.room, probe, mark)
            done = station.venue_commands()[len(before[station.room][0]):]
            assert done == ["abort (accepted)"], "%s carried out %s after a take meant for hall-b" % (
                station.room, done)
            now = station.state()
            assert now["speaker"] == before[station.room][1]["speaker"] and \
                now["runOrder"]["current"] == before[station.room][1]["runOrder"]["current"], \
                "%s's show changed: %s -> %s" % (station.room, before[station.room][1]["speaker"], now["speaker"])
            moved = moving_lines(station.sim_text()[len(sims[station.room]):])
            assert moved == 0, "%s's stands moved (%d moving lines in its simulator's log)" % (station.room, moved)
            stray = [r for r in self.monitor.replies(station.room, mark) if r.get("id") == ident]
            assert not stray, "%s answered hall-b's take: %s" % (station.room, stray)
        assert b.venue_commands()[len(before["hall-b"][0]):] == ["take run order entry 3 (accepted)"], \
            "hall-b's venue commands: %s" % b.venue_commands()[len(before["hall-b"][0]):]

    # A retained take is not carried out, neither when published nor when the room restarts.
    def step_retained(self):
        b = self.st["hall-b"]
        done_before = len(b.venue_commands())
        mark = self.monitor.mark()
        retained = self.ident("retained")
        self.command("hall-b", "preset/take", {"preset": 5, "id": retained}, retain=True)
        stored = self.broker.retained("viewer", "lecterna/hall-b/cmd/preset/take")
        assert stored and retained in stored, "the broker did not keep the retained take: %r" % stored
        later = self.ident("after-retained")
        self.run_and_answer("hall-b", "preset/take", {"preset": 2, "id": later})
        done = b.venue_commands()[done_before:]
        assert done == ["take preset 2 (accepted)"], "hall-b carried out %s (the retained take is preset 5)" % done
        stray = [r for r in self.monitor.replies("hall-b", mark) if r.get("id") == retained]
        assert not stray, "hall-b answered the retained take: %s" % stray
        self.retained_id = retained

    # A command published while hall-b was stopped is not carried out when it starts (and the
    # retained take still on the broker is not carried out either).
    def step_away(self):
        b = self.st["hall-b"]
        mark = self.monitor.mark()
        b.stop()
        wait_for("hall-b to say offline on stopping", lambda: self.monitor.status_after("hall-b", mark, "offline"))
        away = self.ident("while-away")
        self.command("hall-b", "preset/take", {"preset": 6, "id": away})
        mark = self.monitor.mark()
        b.start()
        self.online_everywhere(["hall-b"], mark)
        later = self.ident("after-restart")
        self.run_and_answer("hall-b", "preset/take", {"preset": 3, "id": later})
        done = b.log()
        run = re.findall(r"lecterna\.remote: venue (.*)", read_text(b.logs[-1]))
        assert run == ["take preset 3 (accepted)"], \
            "after its restart hall-b carried out %s (preset 6 was sent while it was away, preset 5 is " \
            "retained)" % run
        assert "take preset 6" not in done, "hall-b carried out the command sent while it was away"
        stray = [r for r in self.monitor.replies("hall-b", mark) if r.get("id") in (away, self.retained_id)]
        assert not stray, "hall-b answered a command from before its start: %s" % stray

    def clear_retained(self):
        mark = self.monitor.mark()
        rc, out = self.broker.publish("director", "lecterna/hall-b/cmd/preset/take", retain=True, empty=True)
        assert rc == 0, "clearing the retained take failed: %s" % out
        wait_for("the broker to pass on the clearing publish",
                 lambda: any(p == "" for _, _, p in self.monitor.since(mark, "lecterna/hall-b/cmd/preset/take")))

    # A publish the ACL refuses moves nothing and is shown refused.
    def step_acl(self):
        a, b = self.st["hall-a"], self.st["hall-b"]
        done_before = len(b.venue_commands())
        mark = self.monitor.mark()
        broker_log = len(self.broker.log_text())
        status, body = a.request("POST", "/api/venue/command", {"room": "hall-b", "command": "runorder/next"})
        problems = []
        if status != 403:
            problems.append("hall-a's POST /api/venue/command {room: hall-b, command: runorder/next} answered "
                            "%s %s, not 403 (hall-a's broker user may not write hall-b's cmd/)" % (status, body))
        viewer_id = self.ident("viewer")
        rc, out = self.broker.publish("viewer", "lecterna/hall-b/cmd/runorder/next", json.dumps({"id": viewer_id}))
        if "not authori" not in out.lower():
            problems.append("the viewer's publish was not refused by the broker: rc %d, %r" % (rc, out))
        later = self.ident("after-acl")
        self.run_and_answer("hall-b", "preset/take", {"preset": 4, "id": later})
        done = b.venue_commands()[done_before:]
        if done != ["take preset 4 (accepted)"]:
            problems.append("hall-b carried out %s; only preset 4 was allowed through" % done)
        leaked = [t for _, t, _ in self.monitor.since(mark) if t == "lecterna/hall-b/cmd/runorder/next"]
        if leaked:
            problems.append("the broker passed on %d refused runorder/next publishes" % len(leaked))
        denied = re.findall(r"Denied PUBLISH from (\S+) .*'lecterna/hall-b/cmd/runorder/next'",
                            self.broker.log_text()[broker_log:])
        self.note("the broker denied runorder/next to hall-b from: %s" % (", ".join(denied) or "nobody"))
        if not any(c.startswith("lecterna-hall-a-") for c in denied):
            problems.append("hall-a's venue view never offered the command to the broker (no denied publish "
                            "from hall-a's client in the broker's log)")
        assert not problems, "; ".join(problems)

    # kill -9 of hall-c shows it offline in hall-a's venue view within the keepalive.
    def step_kill(self):
        a, c = self.st["hall-a"], self.st["hall-c"]
        row = wait_for("hall-c online in hall-a's venue view",
                       lambda: (a.room_in_view("hall-c") or {}).get("online") is True and a.room_in_view("hall-c"))
        assert row["state"] and row["state"].get("room") == "hall-c", "hall-c's row has no state: %s" % row
        killed = time.monotonic()
        c.kill9()
        wait_for("hall-c offline in hall-a's venue view",
                 lambda: (a.room_in_view("hall-c") or {}).get("online") is False, timeout=KEEPALIVE_ALLOWANCE)
        self.note("hall-c offline in hall-a's view %.1f s after kill -9" % (time.monotonic() - killed))
        mark = self.monitor.mark()
        c.start()
        self.online_everywhere(["hall-c"], mark)
        wait_for("hall-c online again in hall-a's venue view",
                 lambda: (a.room_in_view("hall-c") or {}).get("online") is True)
        # A station that stops answering with its connection still open (a machine that hangs or
        # loses its network) is found out by the keepalive alone.
        mark = self.monitor.mark()
        c.proc.send_signal(signal.SIGSTOP)
        frozen = time.monotonic()
        self.note("hall-c frozen at %.1f (the broker's clock)" % time.time())
        keepalives = re.findall(r"as lecterna-hall-c-\S+ \(p5, c1, k(\d+)", self.broker.log_text())
        assert keepalives and int(keepalives[-1]) <= 10, \
            "hall-c connects with a keepalive of %s s (clean session MQTT 5 expected)" % keepalives
        try:
            wait_for("frozen hall-c offline in hall-a's venue view",
                     lambda: (a.room_in_view("hall-c") or {}).get("online") is False, timeout=FROZEN_ALLOWANCE)
            self.note("frozen hall-c offline in hall-a's view %.1f s after SIGSTOP" % (time.monotonic() - frozen))
        finally:
            c.proc.send_signal(signal.SIGCONT)
        wait_for("hall-c online again after it woke", lambda: self.monitor.status_after("hall-c", mark, "online"),
                 timeout=45)
        wait_for("hall-c online again in hall-a's venue view",
                 lambda: (a.room_in_view("hall-c") or {}).get("online") is True)

    # Ten seconds without the broker.
    def step_outage(self):
        a, b = self.st["hall-a"], self.st["hall-b"]
        d = self.director
        stations = [self.st[r] for r in ROOMS] + [d]
        problems = []
        before = self.ident("before-outage")
        self.run_and_answer("hall-b", "preset/take", {"preset": 7, "id": before})

        # hall-a's poll rate with the broker up.
        q0, t0 = query_frames(a.sim_text()), time.monotonic()
        wait_for("5 s of polling", lambda: time.monotonic() - t0 >= 5.0, timeout=10)
        rate_up = (query_frames(a.sim_text()) - q0) / (time.monotonic() - t0)

        self.monitor.close()
        self.broker.stop()
        down = time.monotonic()
        try:
            self.without_broker(down, rate_up, problems)
        finally:
            # Ten seconds from the stop, whatever happened meanwhile; then the broker returns on
            # the same port.
            wait_for("ten seconds without the broker", lambda: time.monotonic() - down >= 10.0, timeout=30)
            self.broker.start()
            self.monitor = Monitor(self.broker)
        # The monitor's subscription brings the retained status: every station says online again.
        for station in stations:
            wait_for(station.room + " online again after the broker's return",
                     lambda: self.broker.retained("viewer", "lecterna/%s/status" % station.room) == "online",
                     timeout=45)
        for station in stations:
            wait_for(station.room + " connected again in its own view",
                     lambda: station.venue().get("connected") is True, timeout=45)
        # The broker kept nothing: what it holds now the stations published again, and it is
        # their state as it is now.
        for station in stations:
            def same():
                held = self.broker.retained("viewer", "lecterna/%s/state" % station.room)
                if not held:
                    return False
                doc, now = json.loads(held), station.state()
                return (doc.get("speaker") == now["speaker"] and doc.get("runOrder") == now["runOrder"]
                        and [s["target"] for s in doc.get("stands", [])] == [s["target"] for s in now["stands"]])
            try:
                wait_for(station.room + "'s retained state to match its /api/state", same, timeout=15)
            except AssertionError as e:
                problems.append("%s (broker: %s; station: %s)" % (
                    e, (self.broker.retained("viewer", "lecterna/%s/state" % station.room) or "")[:300],
                    json.dumps(station.state())[:300]))
        # No command runs twice: hall-b answers a later one, and preset 7 is in its log once.
        self.run_and_answer("hall-b", "runorder/take", {"entry": 2, "id": self.ident("after-outage")})
        sevens = sum(1 for c in b.venue_commands() if c.startswith("take preset 7"))
        if sevens != 1:
            problems.append("hall-b carried out preset 7 %d times" % sevens)
        # An Abort from the director's venue view wins over a take under way.
        try:
            self.abort_wins()
        except AssertionError as e:
            problems.append(str(e))
        assert not problems, "; ".join(problems)

    def without_broker(self, down, rate_up, problems):
        a, d = self.st["hall-a"], self.director
        wait_for("hall-a's venue view to say it is not connected", lambda: a.venue().get("connected") is False)
        status, body = d.request("POST", "/api/venue/command", {"room": "hall-b", "command": "abort"})
        if status != 503:
            problems.append("the director's venue command with the broker down answered %s %s, not 503"
                            % (status, body))
        # hall-a keeps polling at its rate and its remote answers at once; its stands are at
        # rest, so every exchange on the line is a poll.
        q1, t1 = query_frames(a.sim_text()), time.monotonic()
        polled_from = len(a.sim_text())
        slowest = 0.0
        answers = 0
        while time.monotonic() - down < 8.0:
            started = time.monotonic()
            status, _ = a.try_get("/api/state")
            slowest = max(slowest, time.monotonic() - started)
            if status != 200:
                problems.append("hall-a's GET /api/state answered %s with the broker down" % status)
                break
            answers += 1
            time.sleep(0.2)
        rate_down = (query_frames(a.sim_text()) - q1) / (time.monotonic() - t1)
        # Its own remote takes a command and shows it while the broker is away.
        status, body = a.request("POST", "/api/preset/take", {"preset": 8})
        if status != 202:
            problems.append("hall-a's POST /api/preset/take with the broker down answered %s %s" % (status, body))
        else:
            wait_for("hall-a's speaker to show preset 8", lambda: "Interpreter desk" in speaker(a), timeout=5)
        self.note("hall-a polled %.1f frames/s with the broker, %.1f without; %d GET /api/state answered, "
                  "slowest %.0f ms" % (rate_up, rate_down, answers, slowest * 1000))
        # The line is polled all along: no second without a poll frame.
        stamps = [time.mktime(time.strptime(t.split(".")[0], "%Y-%m-%d %H:%M:%S")) + float("0." + t.split(".")[1])
                  for t in re.findall(r"^(\S+ \S+) \*[1-8]Q", a.sim_text()[polled_from:], re.M)]
        gap = max((y - x for x, y in zip(stamps, stamps[1:])), default=float("inf"))
        self.note("longest pause between hall-a's poll frames without the broker: %.0f ms" % (gap * 1000))
        if gap > 1.0:
            problems.append("hall-a's line went %.1f s without a poll frame while the broker was down" % gap)
        if slowest > 1.0:
            problems.append("hall-a's GET /api/state took %.1f s with the broker down" % slowest)

    def abort_wins(self):
        """A long take to hall-b, then Abort from the director's venue view while the stands
        travel: the stop frames go out and the stands stop short. Should the view fail to send
        it, the director's mosquitto_pub sends the Abort so that the room's side is still
        checked, and the view's failure is reported."""
        b, d = self.st["hall-b"], self.director
        wait_for("hall-b's stands at rest", lambda: all(s["actual"] == s["target"] for s in b.state()["stands"]),
                 timeout=60)
        sim = b.sim_text()
        mark = self.monitor.mark()
        # The stands travel at 5 units a second: the take to the last entry is seconds long.
        take = self.ident("long-take")
        self.command("hall-b", "runorder/take", {"entry": 4, "id": take})
        wait_for("hall-b's stands to start moving", lambda: moving_lines(b.sim_text()[len(sim):]) > 0)
        problems = []
        status, body = d.request("POST", "/api/venue/command", {"room": "hall-b", "command": "abort"})
        if status == 202 and isinstance(body, dict) and body.get("id"):
            ident = body["id"]
        else:
            problems.append("the director's venue view's Abort for hall-b answered %s %s" % (status, body))
            ident = self.ident("abort-fallback")
            self.command("hall-b", "abort", {"id": ident})
        reply = self.monitor.reply("hall-b", ident, mark)
        if reply.get("status") != 202 or reply.get("command") != "abort":
            problems.append("hall-b's reply to Abort: %s" % reply)
        wait_for("stop frames on hall-b's line", lambda: stop_frames(b.sim_text()[len(sim):]) > 0)
        wait_for("hall-b's stands to stop", lambda: "all stands at rest" in b.sim_text()[len(sim):], timeout=30)
        # The line says it all: the take's targets in its A frames, where each stand came to rest.
        line = b.sim_text()[len(sim):]
        targets = {int(n): int(h, 16) for n, h in re.findall(r"\*([1-8])A([0-9A-F]{4})[0-9A-F]{2}", line)}
        rests = {int(n): int(c) for n, c in re.findall(r"stand ([1-8]) at rest at (\d+) counts", line)}
        short = sorted(n for n in targets if n in rests and abs(rests[n] - targets[n]) > 94)
        if not short:
            problems.append("hall-b's stands reached the take's targets %s despite the Abort (at rest at %s)"
                            % (targets, rests))
        else:
            self.note("the Abort stopped hall-b's stands %s short of their targets" % short)
        assert not problems, "; ".join(problems)

    # Bad payloads are refused on reply.
    def step_payloads(self):
        b = self.st["hall-b"]
        done_before = len(b.venue_commands())
        big = os.path.join(self.work, "big.json")
        with open(big, "w") as f:
            f.write(json.dumps({"entry": 1, "id": "big", "pad": "x" * (1024 * 1024)}))
        cases = [
            # (what, verb, payload or None for the big file, expected status, expected id)
            ("not JSON", "runorder/take", "take entry one", 400, None),
            ("cut-off JSON", "runorder/take", '{"entry": 1, "id": "cut"', 400, None),
            ("a JSON array", "runorder/take", "[1]", 400, None),
            ("entry as text", "runorder/take", '{"entry": "1", "id": "types-1"}', 400, "types-1"),
            ("preset as a list", "preset/take", '{"preset": [1], "id": "types-2"}', 400, "types-2"),
            ("id as an object", "abort", '{"id": {"x": 1}}', 400, None),
            ("1 MiB", "runorder/take", None, 400, None),
            ("another room's id", "runorder/take", '{"entry": 1, "room": "hall-a", "id": "wrong-room"}', 400,
             "wrong-room"),
            ("no such verb", "runorder/skip", '{"id": "skip"}', 404, "skip"),
        ]
        problems = []
        for what, verb, payload, status, ident in cases:
            mark = self.monitor.mark()
            rc, out = self.broker.publish("director", "lecterna/hall-b/cmd/" + verb, payload, payload_file=(
                big if payload is None else None))
            if rc != 0:
                problems.append("%s: mosquitto_pub failed: %s" % (what, out))
                continue
            try:
                got = wait_for("hall-b's reply to " + what, lambda: self.monitor.replies("hall-b", mark), timeout=10)
            except AssertionError as e:
                problems.append(str(e))
                continue
            first = got[0]
            if first.get("status") != status or first.get("id") != ident or first.get("command") != verb:
                problems.append("%s: hall-b replied %s, expected status %d, id %r, command %s"
                                % (what, first, status, ident, verb))
        later = self.ident("after-payloads")
        self.run_and_answer("hall-b", "runorder/take", {"entry": 3, "id": later})
        done = b.venue_commands()[done_before:]
        if done != ["take run order entry 3 (accepted)"]:
            problems.append("hall-b carried out %s; only the last, good take should have run" % done)
        assert not problems, "; ".join(problems)

    # A wrong password: one log line, and the station works alone.
    def step_password(self):
        e = Station(self.work, self.args.data, self.args.standlift, self.args.standsim, "hall-e", "hall-e",
                    WRONG_PASSWORD, self.broker.port)
        self.extra.append(e)
        e.start_sim()
        # Only hall-e has a wrong password: every refusal the broker logs from here is its.
        offset = len(self.broker.log_text())
        e.start()

        def refusals():
            return self.broker.log_text()[offset:].count("disconnected, not authorised")
        # Three refused attempts at the broker: the station has tried again, twice.
        wait_for("three refused connections from hall-e at the broker", lambda: refusals() >= 3, timeout=40)
        venue_lines = [l for l in e.log_lines() if l.startswith("lecterna.venue")]
        refused = [l for l in venue_lines if "refused" in l]
        problems = []
        if len(refused) != 1:
            problems.append("%d lecterna.venue lines say refused after %d refusals: %s"
                            % (len(refused), refusals(), venue_lines))
        if len(venue_lines) != 1:
            problems.append("hall-e logged %d lecterna.venue lines, not one: %s" % (len(venue_lines), venue_lines))
        status, _ = e.try_get("/api/state")
        if status != 200:
            problems.append("hall-e's GET /api/state answered %s" % status)
        q = query_frames(e.sim_text())
        wait_for("hall-e's simulator to keep being polled", lambda: query_frames(e.sim_text()) > q + 16)
        status, body = e.request("POST", "/api/preset/take", {"preset": 2})
        if status != 202:
            problems.append("hall-e's own take answered %s %s" % (status, body))
        else:
            wait_for("hall-e's own take", lambda: speaker(e).startswith("Keynote") or "Lindqvist" in speaker(e))
        if WRONG_PASSWORD in e.log():
            problems.append("hall-e's log holds its password")
        view = e.venue()
        if view.get("connected") is not False:
            problems.append("hall-e's venue view says connected: %s" % view)
        self.note("hall-e says: %s" % view.get("connection"))
        assert not problems, "; ".join(problems)

    # venue.secret stays 0640 and no log holds a password.
    def step_secret(self):
        problems = []
        for station in list(self.st.values()) + [self.director] + self.extra:
            mode = os.stat(station.secret).st_mode & 0o7777
            if mode != 0o640:
                problems.append("%s's venue.secret is %o" % (station.room, mode))
            text = station.log()
            for password in list(PASSWORDS.values()) + [WRONG_PASSWORD]:
                if password in text:
                    problems.append("%s's log holds a password" % station.room)
            if any(p in read_text(station.ini) for p in PASSWORDS.values()):
                problems.append("%s's standlift.ini holds a password" % station.room)
        assert not problems, "; ".join(problems)

    notes = []
    extra = []

    def note(self, text):
        self.notes.append(text)
        print("   " + text, flush=True)


class Args:
    pass


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    args = Args()
    args.standlift, args.standsim, args.data = sys.argv[1:]
    for tool in ("mosquitto", "mosquitto_pub", "mosquitto_sub", "mosquitto_passwd"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
            print("%s is not installed: skipped" % tool)
            return 77
    if not shutil.which("mosquitto"):
        os.environ["PATH"] += os.pathsep + "/usr/sbin"
    for program in (args.standlift, args.standsim):
        if not os.access(program, os.X_OK):
            print("%s is missing: skipped" % program)
            return 77

    work = tempfile.mkdtemp(prefix="venue-e2e-")
    broker = Broker(work)
    stations = {}
    director = None
    monitor = None
    venue = None
    failures = []
    try:
        broker.start()
        monitor = Monitor(broker)
        mark = monitor.mark()
        for room in ROOMS:
            stations[room] = Station(work, args.data, args.standlift, args.standsim, room, room, PASSWORDS[room],
                                     broker.port)
        director = Station(work, args.data, args.standlift, args.standsim, DIRECTOR_ROOM, "director",
                           PASSWORDS["director"], broker.port)
        for station in list(stations.values()) + [director]:
            station.start_sim()
            station.start()
        venue = Venue(broker, monitor, stations, director, work, args)
        venue.online_everywhere(list(ROOMS) + [DIRECTOR_ROOM], mark)
        for room in ROOMS:
            wait_for(room + "'s retained state", lambda: broker.retained("viewer", "lecterna/%s/state" % room))

        steps = [("take", venue.step_take), ("retained", venue.step_retained), ("away", venue.step_away),
                 ("clear the retained take", venue.clear_retained), ("acl", venue.step_acl),
                 ("kill", venue.step_kill), ("payloads", venue.step_payloads), ("outage", venue.step_outage),
                 ("password", venue.step_password), ("secret", venue.step_secret)]
        for name, step in steps:
            started = time.monotonic()
            try:
                step()
                print("PASS %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
            except Exception as e:  # every step is reported, whatever broke it
                failures.append(name)
                print("FAIL %s: %s: %s" % (name, type(e).__name__, e), flush=True)
        if failures:
            print("venue test FAILED: " + ", ".join(failures) + "; files in " + work)
            return 1
        print("venue test passed")
        return 0
    except AssertionError as e:
        print("FAIL setting up the venue: %s; files in %s" % (e, work))
        return 1
    finally:
        for station in list(stations.values()) + ([director] if director else []) + (venue.extra if venue else []):
            station.close()
        if venue and venue.monitor:
            venue.monitor.close()
        elif monitor:
            monitor.close()
        broker.stop()
        if not failures and not os.environ.get("LECTERNA_KEEP"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
