#!/usr/bin/env python3
"""The link check of the README and docs/ against small made-up repositories: each case is a
page with one link, and whether the check must call it broken."""
import os
import runpy
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "ci", "check-doc-links.py")
# The checker is a script, not a package: its functions are taken from a run of its file.
check = types.SimpleNamespace(**runpy.run_path(CHECKER, run_name="check_doc_links"))

# The other page every case may link to.
OTHER = """# Other page

## Install on Debian

## The API (JSON, UTF-8)

## `remote.token` and `remote-view.token`

## Tests

## Tests

## Zoë's **bold** heading

```sh
# not a heading: a shell comment
```
"""

# (name, the link as written in README.md, why it is broken or None)
CASES = [
    ("file", "[x](docs/other.md)", None),
    ("missing file", "[x](docs/gone.md)", "no such file"),
    ("anchor", "[x](docs/other.md#install-on-debian)", None),
    ("missing anchor", "[x](docs/other.md#install-on-windows)", "no heading with that anchor"),
    ("anchor in wrong case", "[x](docs/other.md#Install-on-Debian)", "no heading with that anchor"),
    ("punctuation dropped", "[x](docs/other.md#the-api-json-utf-8)", None),
    ("code span in heading", "[x](docs/other.md#remotetoken-and-remote-viewtoken)", None),
    ("repeated heading, second", "[x](docs/other.md#tests-1)", None),
    ("repeated heading, third", "[x](docs/other.md#tests-2)", "no heading with that anchor"),
    ("letters beyond ASCII, emphasis", "[x](docs/other.md#zoës-bold-heading)", None),
    ("comment in code is no heading", "[x](docs/other.md#not-a-heading-a-shell-comment)", "no heading with that anchor"),
    ("own anchor", "[x](#readme-title)", None),
    ("own anchor missing", "[x](#nowhere)", "no heading with that anchor"),
    ("picture", "![x](docs/pic.png)", None),
    ("missing picture", "![x](docs/gone.png)", "no such file"),
    ("folder", "[x](docs/)", None),
    ("anchor of a non-Markdown file is not read", "[x](docs/pic.png#anything)", None),
    ("escaped blank", "[x](docs/two%20words.md)", None),
    ("out of the repository", "[x](../outside.md)", "leads out of the repository"),
    ("absolute path", "[x](/docs/other.md)", "an absolute path; write it relative to the page"),
    ("web address", "[x](https://example.org/nowhere.md)", None),
    ("mail", "[x](mailto:someone@example.org)", None),
    ("title after the target", '[x](docs/other.md "The other page")', None),
    ("reference definition", "[x]: docs/gone.md", "no such file"),
    ("link in a code span", "`[x](docs/gone.md)`", None),
    ("link in a table", "| a | [x](docs/gone.md) |", "no such file"),
    ("empty target", "[x]()", "an empty link"),
]


class DocLinks(unittest.TestCase):
    def make_repository(self, readme):
        root = tempfile.mkdtemp(prefix="doc-links-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
            f.write("# Readme title\n\n" + readme + "\n")
        with open(os.path.join(root, "docs", "other.md"), "w", encoding="utf-8") as f:
            f.write(OTHER)
        with open(os.path.join(root, "docs", "two words.md"), "w", encoding="utf-8") as f:
            f.write("# Two words\n")
        with open(os.path.join(root, "docs", "pic.png"), "wb") as f:
            f.write(b"\x89PNG")
        return root

    def test_cases(self):
        for name, link, why in CASES:
            with self.subTest(name):
                root = self.make_repository(link)
                found = check.broken_links(root, check.pages_of(root))
                self.assertEqual([f[3] for f in found], [why] if why else [], "%r gave %r" % (link, found))

    def test_fenced_code_is_not_read(self):
        root = self.make_repository("```sh\n[x](docs/gone.md)\n```\n~~~\n[y](gone.md)\n~~~\n[z](docs/gone.md)\n")
        found = check.broken_links(root, check.pages_of(root))
        self.assertEqual([(f[1], f[2]) for f in found], [(9, "docs/gone.md")])

    def test_pages_under_docs_are_checked_relative_to_themselves(self):
        root = self.make_repository("")
        with open(os.path.join(root, "docs", "third.md"), "w", encoding="utf-8") as f:
            f.write("# Third\n\n[ok](other.md#tests) [up](../README.md#readme-title) [bad](../other.md)\n")
        found = check.broken_links(root, check.pages_of(root))
        self.assertEqual([(f[0], f[2], f[3]) for f in found], [(os.path.join("docs", "third.md"), "../other.md", "no such file")])

    def test_the_command_fails_on_a_broken_link_and_names_it(self):
        root = self.make_repository("[fine](docs/other.md)\n\n[gone](docs/gone.md#x)\n")
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("README.md:5: docs/gone.md#x: no such file", run.stdout)
        os.remove(os.path.join(root, "README.md"))
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
            f.write("[fine](docs/other.md#tests)\n")
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
