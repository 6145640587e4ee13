#!/usr/bin/env python3
"""docs/remote-api.yaml, the remote's API in OpenAPI 3.1, checked without the program:

- its shape: every operation answers with status codes only, every reference resolves, every
  templated path declares its parameter, operation ids are unique;
- its promises: every /api/ operation needs a token and answers 401 and 429, every command
  answers 403 for the view link, every 4xx body is the Error schema, every page is a file of
  standlift/remote/web/;
- its schemas: the examples validate, the state's fields are those StateDocument.cpp writes, and
  made-up states and bodies that break the contract do not validate.

usage: remote_api_test.py              the checks above (python3-yaml, python3-jsonschema)
       remote_api_test.py --validator  the document through openapi-spec-validator; exit 77
                                       (skipped) where that module is not installed
"""
import copy
import os
import re
import sys
import unittest

import yaml

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DOCUMENT = os.path.join(ROOT, "docs", "remote-api.yaml")
WEB = os.path.join(ROOT, "standlift", "remote", "web")
STATE_JSON = os.path.join(ROOT, "standlift", "core", "remote", "StateDocument.cpp")
METHODS = ("get", "put", "post", "delete", "options", "head", "patch", "trace")
COMMANDS = ("/api/runorder/take", "/api/runorder/next", "/api/preset/take", "/api/abort")
# The paths a page may have, and the web file each one is.
PAGE_FILES = {"/": "index.html", "/index.html": "index.html", "/remote.css": "remote.css",
              "/remote.js": "remote.js", "/page.js": "page.js", "/display": "display.html", "/display.css": "display.css",
              "/display.js": "display.js"}

with open(DOCUMENT, encoding="utf-8") as f:
    API = yaml.safe_load(f)


def operations(doc=API):
    for path, item in doc["paths"].items():
        for method in METHODS:
            if method in item:
                yield path, method, item[method]


def resolve(ref, doc=API):
    assert ref.startswith("#/"), ref
    node = doc
    for part in ref[2:].split("/"):
        node = node[part.replace("~1", "/").replace("~0", "~")]
    return node


def response(op, status):
    answer = op["responses"][status]
    return resolve(answer["$ref"]) if "$ref" in answer else answer


def schema_validator(name):
    import jsonschema
    schema = {"$ref": "#/components/schemas/" + name}
    resolver = jsonschema.RefResolver("", API)
    return jsonschema.Draft202012Validator(schema, resolver=resolver)


class Shape(unittest.TestCase):
    def test_version_and_parts(self):
        self.assertEqual(API["openapi"], "3.1.0")
        for key in ("info", "paths", "components"):
            self.assertIn(key, API)
        self.assertEqual(set(API["components"]["securitySchemes"]), {"bearer", "queryToken"})
        self.assertEqual(API["components"]["securitySchemes"]["bearer"]["scheme"], "bearer")
        self.assertEqual(API["components"]["securitySchemes"]["queryToken"]["name"], "token")

    def test_answers_are_status_codes_with_descriptions(self):
        for path, method, op in operations():
            with self.subTest(path=path, method=method):
                self.assertTrue(op["responses"])
                for status in op["responses"]:
                    self.assertRegex(status, r"^[1-5][0-9][0-9]$")
                    self.assertIn("description", response(op, status))

    def test_every_reference_resolves(self):
        def walk(node, where):
            if isinstance(node, dict):
                for key, value in node.items():
                    if key == "$ref":
                        with self.subTest(ref=value, at=where):
                            resolve(value)
                    else:
                        walk(value, where + "/" + str(key))
            elif isinstance(node, list):
                for i, value in enumerate(node):
                    walk(value, "%s/%d" % (where, i))
        walk(API, "")

    def test_templated_paths_declare_their_parameters(self):
        for path, item in API["paths"].items():
            names = set(re.findall(r"\{([^}]+)\}", path))
            declared = {p["name"] for p in item.get("parameters", []) if p["in"] == "path"}
            self.assertEqual(names, declared, path)

    def test_operation_ids_are_unique(self):
        ids = [op["operationId"] for _, _, op in operations() if "operationId" in op]
        self.assertEqual(len(ids), len(set(ids)))


class Promises(unittest.TestCase):
    def test_the_api_paths(self):
        api = {p for p in API["paths"] if p.startswith("/api/") and "{" not in p}
        self.assertEqual(api, {"/api/state", "/api/access", "/api/openapi.yaml", "/api/events"} | set(COMMANDS))

    def test_every_api_operation_needs_a_token(self):
        for path, method, op in operations():
            if not path.startswith("/api/"):
                continue
            with self.subTest(path=path, method=method):
                self.assertNotIn("security", op, "the document's bearer or query token applies")
                for status in ("401", "429", "421", "431", "413"):
                    self.assertIn(status, op["responses"])

    def test_the_pages_need_none_and_are_web_files(self):
        for path, method, op in operations():
            if path.startswith("/api/"):
                continue
            with self.subTest(path=path, method=method):
                self.assertEqual(op.get("security"), [])
                self.assertNotIn("401", op["responses"])
        for path, name in PAGE_FILES.items():
            with self.subTest(page=path):
                self.assertIn("get", API["paths"][path])
                self.assertIn("200", API["paths"][path]["get"]["responses"])
                self.assertTrue(os.path.isfile(os.path.join(WEB, name)), name + " is not in standlift/remote/web/")
        served = {p for p in API["paths"] if not p.startswith("/api/") and "{" not in p}
        self.assertEqual(served, set(PAGE_FILES))

    def test_commands_answer_as_the_contract_says(self):
        expected = {
            "/api/runorder/take": {"202", "400", "401", "403", "404", "409", "413", "421", "429", "431"},
            "/api/runorder/next": {"202", "400", "401", "403", "404", "409", "413", "421", "429", "431"},
            "/api/preset/take": {"202", "400", "401", "403", "404", "409", "413", "421", "429", "431"},
            "/api/abort": {"202", "400", "401", "403", "409", "413", "421", "429", "431"},
        }
        for path, statuses in expected.items():
            with self.subTest(path=path):
                op = API["paths"][path]["post"]
                self.assertEqual(set(op["responses"]), statuses)
                accepted = response(op, "202")["content"]["application/json"]["schema"]["$ref"]
                self.assertEqual(accepted, "#/components/schemas/Accepted")
                self.assertEqual(response(op, "403")["content"]["application/json"]["example"],
                                 {"error": "this link may only watch"})

    def test_reads_answer_as_the_contract_says(self):
        expected = {
            # 404: a WebSocket upgrade asked of a path that has none.
            ("/api/state", "get"): {"200", "400", "401", "404", "413", "421", "429", "431"},
            ("/api/access", "get"): {"200", "400", "401", "404", "413", "421", "429", "431"},
            ("/api/openapi.yaml", "get"): {"200", "400", "401", "404", "413", "421", "429", "431"},
            ("/api/state", "head"): {"200", "400", "401", "413", "421", "429", "431"},
            ("/api/events", "get"): {"101", "400", "401", "403", "404", "413", "421", "429", "431"},
            # Without the upgrade /api/events is no request, whatever the method.
            ("/api/events", "post"): {"400", "401", "404", "413", "421", "429", "431"},
            ("/api/events", "head"): {"400", "401", "404", "413", "421", "429", "431"},
        }
        for (path, method), statuses in expected.items():
            with self.subTest(path=path):
                self.assertEqual(set(API["paths"][path][method]["responses"]), statuses)
        self.assertEqual(list(API["paths"]["/api/openapi.yaml"]["get"]["responses"]["200"]["content"]),
                         ["application/yaml"])

    def test_every_other_method_gets_405(self):
        for path, item in API["paths"].items():
            # /api/events is a WebSocket or nothing: every other request is 404 there.
            if "{" in path or path == "/api/events":
                continue
            own = {"post"} if path in COMMANDS else {"get", "head"}
            for method in ("get", "post", "put", "delete", "patch", "head", "options"):
                with self.subTest(path=path, method=method):
                    self.assertIn(method, item)
                    self.assertEqual("405" in item[method]["responses"], method not in own)

    def test_unknown_paths_get_404(self):
        for path in ("/api/{unknown}", "/{other}"):
            self.assertIn("404", API["paths"][path]["get"]["responses"])
        for method, op in API["paths"]["/api/events"].items():
            if method in METHODS:
                self.assertIn("404", op["responses"], method)
                self.assertNotIn("405", op["responses"], method)

    def test_every_error_body_is_the_error_schema(self):
        for path, method, op in operations():
            for status in op["responses"]:
                if not status.startswith("4"):
                    continue
                with self.subTest(path=path, method=method, status=status):
                    content = response(op, status)["content"]
                    self.assertEqual(list(content), ["application/json"])
                    self.assertEqual(content["application/json"]["schema"], {"$ref": "#/components/schemas/Error"})


class Schemas(unittest.TestCase):
    def test_examples_validate(self):
        checked = 0
        for name, schema in API["components"]["schemas"].items():
            for example in schema.get("examples", []):
                schema_validator(name).validate(example)
                checked += 1
        for path, method, op in operations():
            body = op.get("requestBody", {}).get("content", {}).get("application/json")
            if not body:
                continue
            name = body["schema"]["$ref"].rsplit("/", 1)[1]
            for example in body.get("examples", {}).values():
                with self.subTest(path=path, example=example):
                    schema_validator(name).validate(example["value"])
                    checked += 1
        for name in ("ViewOnly", "Refused"):
            schema_validator("Error").validate(API["components"]["responses"][name]["content"]["application/json"]["example"])
            checked += 1
        self.assertGreaterEqual(checked, 7)

    def test_the_state_has_the_fields_the_program_writes(self):
        with open(STATE_JSON, encoding="utf-8") as f:
            source = f.read()
        # The state's fields as nlohmann pairs, the message's around it as escaped text.
        written = set(re.findall(r'\{"(\w+)",', source)) | set(re.findall(r'\\"(\w+)\\":', source))
        schemas = API["components"]["schemas"]
        documented = set()
        for name in ("State", "Stand", "RunOrder", "RunOrderEntry", "Preset", "EventMessage"):
            documented |= set(schemas[name]["properties"])
            self.assertEqual(set(schemas[name]["required"]), set(schemas[name]["properties"]), name)
        self.assertEqual(documented, written)

    def test_what_breaks_the_contract_does_not_validate(self):
        good = API["components"]["schemas"]["State"]["examples"][0]
        state = schema_validator("State")
        state.validate(good)

        def broken(change):
            s = copy.deepcopy(good)
            change(s)
            return s
        cases = [
            ("no speaker", lambda s: s.pop("speaker")),
            ("online as a number", lambda s: s.update(online=1)),
            ("a stand without target", lambda s: s["stands"][0].pop("target")),
            ("a height as text", lambda s: s["stands"][0].update(actual="45")),
            ("stand 9", lambda s: s["stands"][0].update(stand=9)),
            ("nine stands", lambda s: s["stands"].extend([s["stands"][0]] * 7)),
            ("an unknown field", lambda s: s.update(extra=True)),
            ("current below 0", lambda s: s["runOrder"].update(current=-1)),
            ("entry 0", lambda s: s["runOrder"]["entries"][0].update(entry=0)),
            ("an entry without name", lambda s: s["runOrder"]["entries"][0].pop("name")),
            ("preset 501", lambda s: s["presets"][0].update(preset=501)),
        ]
        for name, change in cases:
            with self.subTest(name):
                self.assertFalse(state.is_valid(broken(change)))

        table = [
            ("Access", {"access": "view"}, True),
            ("Access", {"access": "control"}, True),
            ("Access", {"access": "admin"}, False),
            ("Accepted", {"accepted": True}, True),
            ("Accepted", {"accepted": False}, False),
            ("Error", {"error": "no such preset"}, True),
            ("Error", {"message": "no such preset"}, False),
            ("EventMessage", {"tag": "state", "payload": good}, True),
            ("EventMessage", {"tag": "hello", "payload": good}, False),
            ("RunOrderTake", {}, True),
            ("RunOrderTake", {"entry": 3}, True),
            ("RunOrderTake", {"entry": "3"}, False),
            ("PresetTake", {"preset": 12}, True),
            ("PresetTake", {"name": "Zoë Lind"}, True),
            ("PresetTake", {}, False),
            ("PresetTake", {"preset": 12, "name": "Chair"}, False),
            ("PresetTake", {"preset": 1.5}, False),
            ("PresetTake", {"name": 7}, False),
        ]
        for name, value, valid in table:
            with self.subTest(schema=name, value=value):
                self.assertEqual(schema_validator(name).is_valid(value), valid)


def run_validator():
    try:
        from openapi_spec_validator import validate
    except ImportError:
        print("openapi-spec-validator is not installed: skipped")
        return 77
    validate(API)
    print("docs/remote-api.yaml is a valid OpenAPI %s document" % API["openapi"])
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--validator"]:
        sys.exit(run_validator())
    unittest.main()
