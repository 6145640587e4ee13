#!/usr/bin/python3
"""docs/remote-api.yaml against the running program: the document says what the server does.

Starts standsim on a pseudo-terminal linked as ports/COM1 of a fresh data folder and Standlift
(offscreen) with its remote on 127.0.0.1. Every path and method of the document then gets the
same set of probes: the control token, the view token, no token, a wrong token from an
address the server has blocked, a Host of another name, a malformed header, a header over
8 KiB, too many header fields, a declared body over 4 KiB, a chunked body over 4 KiB, a
WebSocket upgrade (with and without a foreign Origin), and for the commands their bodies right
and wrong, online and with the line closed. Raw sockets, so nothing is tidied on the way.

For each path and method, the statuses seen must be exactly the statuses documented: one the
server sends that the document lacks fails, and so does a documented one no probe produced.
Each answer must carry a documented media type and the documented headers, and each body
(the WebSocket's first message for 101) must validate against its response's schema.

usage: openapi_conformance_e2e.py <standlift> <standsim> <data folder of the repository>
Exit 77 (skipped) when the program, the simulator, its help file, python3-yaml or
python3-jsonschema is missing.
"""
import base64
import collections
import itertools
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_rig import free_port, wait_for, websocket_text_frame  # noqa: E402

try:
    import jsonschema
    import yaml
except ImportError as missing:
    print("%s is not installed: skipped" % missing.name)
    sys.exit(77)

DOCUMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "remote-api.yaml")
METHODS = ("get", "put", "post", "delete", "patch", "head", "options")
COMMANDS = ("/api/runorder/take", "/api/runorder/next", "/api/preset/take", "/api/abort")
READS = ("/api/state", "/api/access", "/api/openapi.yaml")
# A request target for each templated path: one level deeper than any real one.
CONCRETE = {"/api/{unknown}": "/api/no-such/request", "/{other}": "/no-such/page"}
WS_KEY = base64.b64encode(b"conformance-key!").decode()
UPGRADE = [("Upgrade", "websocket"), ("Connection", "Upgrade"), ("Sec-WebSocket-Key", WS_KEY),
           ("Sec-WebSocket-Version", "13")]


Answer = collections.namedtuple("Answer", "status headers body message")


class Server:
    def __init__(self, port):
        self.port = port
        self.sources = ("127.1.%d.%d" % (a, b) for a, b in itertools.product(range(256), range(1, 255)))

    def fresh_source(self):
        """An address that has failed the token never: each probe without a token gets its
        own, so that its 401 is not turned into 429 by the probes before it."""
        return next(self.sources)

    def send(self, method, target, headers=(), body=b"", source=None, host=None, raw=None):
        if raw is None:
            names = {name.lower() for name, _ in headers}
            lines = ["%s %s HTTP/1.1" % (method, target), "Host: " + (host or "127.0.0.1:%d" % self.port)]
            if "connection" not in names:
                lines.append("Connection: close")
            if (body or method in ("POST", "PUT", "PATCH")) and "transfer-encoding" not in names \
                    and "content-length" not in names:
                lines.append("Content-Length: %d" % len(body))
            lines += ["%s: %s" % h for h in headers]
            raw = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body
        with socket.socket() as sock:
            if source:
                sock.bind((source, 0))
            sock.settimeout(10)
            sock.connect(("127.0.0.1", self.port))
            try:
                sock.sendall(raw)
            except OSError:
                pass  # refused before all of it was read: the answer is still there to read
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = sock.recv(65536)
                if not chunk:
                    raise AssertionError("%s %s: no answer (%r)" % (method, target, data[:200]))
                data += chunk
            head, rest = data.split(b"\r\n\r\n", 1)
            status_line, *fields = head.decode("latin-1").split("\r\n")
            status = int(status_line.split(" ")[1])
            headers_in = {}
            for field in fields:
                name, _, value = field.partition(":")
                headers_in[name.strip().lower()] = value.strip()
            if status == 101:
                return Answer(status, headers_in, b"", websocket_text_frame(sock, rest))
            length = int(headers_in.get("content-length", "0"))
            if method == "HEAD":
                return Answer(status, headers_in, rest, None)
            while len(rest) < length:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                rest += chunk
            return Answer(status, headers_in, rest[:length], None)


class Conformance:
    def __init__(self, api, server, control, view):
        self.api = api
        self.server = server
        self.control = control
        self.view = view
        self.seen = collections.defaultdict(set)  # (path, method) -> statuses
        self.failures = []
        self.count = 0
        self.blocked = "127.0.0.2"

    # ---- the document ----------------------------------------------------------------------

    def operations(self):
        for path, item in self.api["paths"].items():
            for method in METHODS:
                if method in item:
                    yield path, method

    def deref(self, node):
        while node is not None and "$ref" in node:
            target = self.api
            for part in node["$ref"][2:].split("/"):
                target = target[part]
            node = target
        return node

    def response(self, path, method, status):
        return self.deref(self.api["paths"][path][method]["responses"].get(str(status)))

    def validate(self, schema, value):
        # The schema's $refs point into the document's components: they travel with it.
        jsonschema.Draft202012Validator(dict(schema, components=self.api["components"])).validate(value)

    # ---- one probe -------------------------------------------------------------------------

    def probe(self, path, method, why, expect=None, **request):
        target = request.pop("target", None) or CONCRETE.get(path, path)
        answer = self.server.send(method.upper(), target, **request)
        self.count += 1
        self.seen[(path, method)].add(answer.status)
        where = "%s %s (%s): %d" % (method.upper(), path, why, answer.status)
        if expect is not None and answer.status != expect:
            self.failures.append("%s, expected %d: %s" % (where, expect, answer.body[:200]))
        documented = self.response(path, method, answer.status)
        if documented is None:
            self.failures.append("%s is not in the document: %s" % (where, answer.body[:200]))
            return answer
        try:
            self.check_answer(answer, method, documented)
        except (AssertionError, ValueError, jsonschema.ValidationError) as fault:
            self.failures.append("%s does not answer as documented: %s" % (where, str(fault).split("\n")[0]))
        return answer

    def check_answer(self, answer, method, documented):
        for name, header in documented.get("headers", {}).items():
            header = self.deref(header)
            assert name.lower() in answer.headers, "no %s header" % name
            self.validate(header["schema"], answer.headers[name.lower()])
        content = documented.get("content")
        if answer.status == 101:
            (media, body), = content.items()
            self.validate(body["schema"], json.loads(answer.message))
            return
        if not content:
            return
        media = answer.headers.get("content-type", "").split(";")[0].strip()
        assert media in content, "Content-Type %r, documented %s" % (media, sorted(content))
        if method == "head":
            # A refusal the parser makes (400, 413, 431) is written before the method is
            # looked at, and the connection closes after it; answers to a request read whole
            # are held to HEAD's empty body.
            assert answer.body == b"" or answer.status in (400, 413, 431), "HEAD answered with a body"
            return
        text = answer.body.decode("utf-8")
        if media == "application/json":
            value = json.loads(text)
        elif media == "application/yaml":
            value = text
            served = yaml.safe_load(text)
            assert served.get("openapi") == self.api["openapi"], "the served document is not OpenAPI"
            assert set(served["paths"]) == set(self.api["paths"]), "the served document has other paths"
        else:
            value = text
        self.validate(content[media]["schema"], value)

    # ---- the probes ------------------------------------------------------------------------

    def ensure_blocked(self):
        """Wrong tokens from one address until the server refuses it: 429 stays for a minute,
        and this is called again before each use in case the minute has passed."""
        for _ in range(12):
            if self.probe("/api/state", "get", "blocking an address", source=self.blocked,
                          headers=[("Authorization", "Bearer wrong")]).status == 429:
                return
        self.failures.append("eleven wrong tokens from %s did not give 429" % self.blocked)

    def expected_with_token(self, path, method):
        """What a well-formed request with a valid token gets."""
        if path in COMMANDS:
            return 202 if method == "post" else 405
        if path in ("/api/events", "/api/{unknown}", "/{other}"):
            return 405 if path == "/{other}" and method not in ("get", "head") else 404
        return 200 if method in ("get", "head") else 405

    def everywhere(self, path, method):
        api = path.startswith("/api/")
        auth = [("Authorization", "Bearer " + self.control)]
        good_body = {"/api/runorder/take": b'{"entry": 2}', "/api/preset/take": b'{"preset": 3}'}.get(path, b"{}")
        body = good_body if method in ("post", "put", "patch") else b""
        expect = self.expected_with_token(path, method)
        self.probe(path, method, "control token", expect, headers=auth, body=body)
        view = 403 if path in COMMANDS and method == "post" else expect
        self.probe(path, method, "view token", view, headers=[("Authorization", "Bearer " + self.view)], body=body)
        if api:
            self.probe(path, method, "no token", 401, source=self.server.fresh_source())
            self.probe(path, method, "wrong token in the query", 401, source=self.server.fresh_source(),
                       target=CONCRETE.get(path, path) + "?token=wrong")
            self.ensure_blocked()
            self.probe(path, method, "wrong token from a blocked address", 429, source=self.blocked,
                       headers=[("Authorization", "Bearer wrong")])
            self.probe(path, method, "right token from a blocked address", expect, source=self.blocked,
                       headers=auth, body=body)
        self.probe(path, method, "Host of another name", 421, headers=auth, host="rebind.example")
        self.probe(path, method, "a header line without a colon", 400, headers=auth + [("X-Fine", "1\r\nno colon")])
        self.probe(path, method, "a header over 8 KiB", 431, headers=auth + [("X-Padding", "a" * 9000)])
        self.probe(path, method, "65 header fields", 431, headers=auth + [("X-F%d" % i, "1") for i in range(64)])
        self.probe(path, method, "a declared body over 4 KiB", 413, headers=auth + [("Content-Length", "5000")])
        chunk = b" " * 5000
        self.probe(path, method, "a chunked body over 4 KiB", 413,
                   headers=auth + [("Transfer-Encoding", "chunked")],
                   body=b"%x\r\n%s\r\n0\r\n\r\n" % (len(chunk), chunk))
        if method == "get":
            events = path == "/api/events"
            target = CONCRETE.get(path, path) + "?token=" + self.control
            self.probe(path, method, "WebSocket upgrade", 101 if events else 404, headers=UPGRADE, target=target)
            self.probe(path, method, "WebSocket upgrade with the view token", 101 if events else 404,
                       headers=UPGRADE, target=CONCRETE.get(path, path) + "?token=" + self.view)
            self.probe(path, method, "WebSocket upgrade from another site", 403 if events else 404,
                       headers=UPGRADE + [("Origin", "http://rebind.example")], target=target)
            self.probe(path, method, "WebSocket upgrade from its own page", 101 if events else 404,
                       headers=UPGRADE + [("Origin", "http://127.0.0.1:%d" % self.server.port)], target=target)
            if events:
                self.probe(path, method, "WebSocket upgrade without a token", 401, headers=UPGRADE,
                           source=self.server.fresh_source())
                self.ensure_blocked()
                self.probe(path, method, "WebSocket upgrade from a blocked address", 429, headers=UPGRADE,
                           source=self.blocked, target=CONCRETE.get(path, path) + "?token=wrong")
                self.probe(path, method, "WebSocket upgrade to another name", 421, headers=UPGRADE,
                           target=target, host="rebind.example")
        if "{" in path:
            # A bad escape where the path is read: the target is no target at all.
            self.probe(path, method, "a bad %-escape", 400, headers=auth, target=CONCRETE[path] + "%zz")

    def command_bodies(self, entries):
        auth = [("Authorization", "Bearer " + self.control)]
        table = [
            ("/api/runorder/take", b"{", 400, "malformed JSON"),
            ("/api/runorder/take", b"[1]", 400, "not an object"),
            ("/api/runorder/take", b'{"entry": "2"}', 400, "entry as text"),
            ("/api/runorder/take", b'{"entry": 1.5}', 400, "entry with a fraction"),
            ("/api/runorder/take", b'{"entry": %d}' % (entries + 1), 404, "an entry after the last"),
            ("/api/runorder/take", b'{"entry": 0}', 404, "entry 0"),
            ("/api/runorder/take", b"", 202, "no body: the current entry"),
            ("/api/runorder/take", b"{}", 202, "an empty object: the current entry"),
            ("/api/preset/take", b'{"preset": 3, "name": "Chair"}', 400, "both preset and name"),
            ("/api/preset/take", b"{}", 400, "neither preset nor name"),
            ("/api/preset/take", b'{"name": 7}', 400, "name as a number"),
            ("/api/preset/take", b'{"preset": 501}', 404, "preset 501"),
            ("/api/preset/take", b'{"name": "nobody by this name"}', 404, "an unknown name"),
            ("/api/preset/take", b'{"name": "chair"}', 202, "a name in another case"),
            ("/api/runorder/next", b"not json", 400, "malformed JSON"),
            ("/api/runorder/take", b'{"entry": 1}', 202, "entry 1"),
            ("/api/runorder/next", b"", 202, "no body, after entry 1"),
            # Taking the last entry makes it current: there is no next one.
            ("/api/runorder/take", b'{"entry": %d}' % entries, 202, "the last entry"),
            ("/api/runorder/next", b"{}", 404, "after the last entry"),
            ("/api/runorder/take", b"2\r\n{}\r\n0\r\n\r\n", 202, "a chunked body"),
        ]
        for path, body, expect, why in table:
            headers = auth + ([("Transfer-Encoding", "chunked")] if why == "a chunked body" else [])
            self.probe(path, "post", why, expect, headers=headers, body=body)

    def abort_bodies(self):
        auth = [("Authorization", "Bearer " + self.control)]
        self.probe("/api/abort", "post", "not an object", 400, headers=auth, body=b"7")
        self.probe("/api/abort", "post", "a chunked body", 202, headers=auth + [("Transfer-Encoding", "chunked")],
                   body=b"2\r\n{}\r\n0\r\n\r\n")
        # A second Abort while the first waits for the line is the same Abort.
        self.probe("/api/abort", "post", "an Abort while one waits", 202, headers=auth)

    def take_first_entry(self):
        """Entry 1 made current, once the Aborts have gone out: until then a take is refused."""
        auth = [("Authorization", "Bearer " + self.control)]
        deadline = time.monotonic() + 10
        while self.probe("/api/runorder/take", "post", "entry 1 once the Abort has gone out", None,
                         headers=auth, body=b'{"entry": 1}').status == 409:
            if time.monotonic() > deadline:
                self.failures.append("a take stayed refused 10 s after an Abort")
                return
            time.sleep(0.02)

    def line_closed(self):
        auth = [("Authorization", "Bearer " + self.control)]
        # Entry 1 is current: every command, the next entry's too, is refused for the line.
        for path, body in (("/api/runorder/take", b'{"entry": 2}'), ("/api/runorder/take", b""),
                           ("/api/runorder/next", b""), ("/api/preset/take", b'{"preset": 1}'),
                           ("/api/preset/take", b'{"name": "Chair"}'), ("/api/abort", b"")):
            self.probe(path, "post", "the line closed", 409, headers=auth, body=body)
        # What does not exist is still said to be so.
        self.probe("/api/preset/take", "post", "preset 501, the line closed", 404, headers=auth,
                   body=b'{"preset": 501}')

    def compare(self):
        """Exactly the documented statuses, no more and no fewer, for every path and method."""
        for path, method in self.operations():
            documented = {int(s) for s in self.api["paths"][path][method]["responses"]}
            seen = self.seen[(path, method)]
            for status in sorted(seen - documented):
                self.failures.append("%s %s: the server sends %d, the document lacks it" % (method.upper(), path, status))
            for status in sorted(documented - seen):
                self.failures.append("%s %s: %d is documented, no request produced it" % (method.upper(), path, status))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    standlift, standsim, data = sys.argv[1:]
    for need in (standlift, standsim, os.path.join(os.path.dirname(standlift), "Standlift.chm")):
        if not os.path.exists(need):
            print(need + " is missing: skipped")
            return 77
    with open(DOCUMENT, encoding="utf-8") as f:
        api = yaml.safe_load(f)

    work = tempfile.mkdtemp(prefix="openapi-conformance-")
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

    link = os.path.join(folder, "ports", "COM1")
    procs = []
    try:
        simulator = subprocess.Popen(
            [standsim, "--link", link, "--stands", "8", "--heights", "0,10,20,30,40,50,60,70", "--speed", "2820",
             "--log", os.path.join(work, "standsim.log")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(simulator)
        wait_for("the simulator's port", lambda: os.path.lexists(link))
        env = dict(os.environ, CSIDL_COMMON_APPDATA=common, XDG_RUNTIME_DIR=work, QT_QPA_PLATFORM="offscreen")
        procs.append(subprocess.Popen([standlift], env=env, stdout=subprocess.DEVNULL,
                                      stderr=open(os.path.join(work, "standlift.err"), "w")))
        tokens = []
        for name in ("remote.token", "remote-view.token"):
            path = os.path.join(folder, name)
            tokens.append(wait_for(name, lambda: os.path.exists(path) and open(path).read().strip()))

        def listening():
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                return True
            except OSError:
                return False
        wait_for("the remote's port", listening)
        server = Server(port)
        check = Conformance(api, server, *tokens)

        def state():
            answer = server.send("GET", "/api/state", headers=[("Authorization", "Bearer " + tokens[0])])
            return json.loads(answer.body)
        wait_for("the stands on line", lambda: state()["online"] and all(s["online"] for s in state()["stands"]))
        entries = len(state()["runOrder"]["entries"])
        assert entries >= 2, "the demo run order has %d entries" % entries

        # The commands last, Abort the very last: a waiting Abort refuses the takes after it.
        order = sorted(check.operations(), key=lambda pm: (pm[0] in COMMANDS, pm[0] == "/api/abort"))
        bodies_sent = False
        for path, method in order:
            if path == "/api/abort" and not bodies_sent:
                check.command_bodies(entries)
                bodies_sent = True
            check.everywhere(path, method)
        check.abort_bodies()
        check.take_first_entry()

        # The line closes: the simulator dies, and its port is pointed at nothing, so the
        # program can neither reopen it nor fall back to another device.
        simulator.send_signal(signal.SIGKILL)
        simulator.wait(timeout=10)
        os.symlink(os.path.join(work, "no-such-device"), link + ".new")
        os.replace(link + ".new", link)
        wait_for("the line closed", lambda: not state()["online"])
        check.line_closed()

        check.compare()
        for failure in check.failures:
            print("FAIL: " + failure)
        if check.failures:
            print("%d of the checks failed (%d requests)" % (len(check.failures), check.count))
            return 1
        print("the server answers as docs/remote-api.yaml says: %d requests, %d operations"
              % (check.count, len(list(check.operations()))))
        return 0
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
