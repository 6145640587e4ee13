#!/usr/bin/env python3
"""Checks that every relative link in the README and the pages under docs/ resolves.

A link's file must exist in the repository, and a link's #anchor must name a heading of the
Markdown file it points to (or of the page itself), spelled as GitHub makes heading anchors:
lower case, punctuation dropped, blanks as hyphens, a repeated heading with -1, -2, ...
Links in code blocks and code spans are text, not links; links with a scheme (https:,
mailto:) are not checked.

usage: check-doc-links.py [repository root]   (default: the repository this script is in)
Prints each broken link as file:line: target: why, and exits 1 when there is one.
"""
import os
import re
import sys
import unicodedata
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target) and ![alt](target); the target may sit in <...> and be followed by a title.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEF = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ID = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def slug(heading):
    """The anchor GitHub gives a heading's text."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link: its text
    text = re.sub(r"<[^>]+>", "", text)  # inline HTML
    text = text.strip().lower()
    kept = []
    for ch in text:
        category = unicodedata.category(ch)
        if ch in "-_" or category[0] in "LN" or category == "Mn":
            kept.append(ch)
        elif ch == " ":
            kept.append("-")
    return "".join(kept)


def scan(path):
    """The file's anchors and its links as (line number, target)."""
    anchors, links, seen = set(), [], {}
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            opening = FENCE.match(line)
            if fence:
                if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                    fence = None
                continue
            if opening:
                fence = opening.group(1)
                continue
            if line.startswith("    ") or line.startswith("\t"):
                continue  # an indented code block
            heading = HEADING.match(line)
            if heading:
                base = slug(heading.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                anchors.add(base if count == 0 else "%s-%d" % (base, count))
            anchors.update(HTML_ID.findall(line))
            text = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
            for match in INLINE_LINK.finditer(text):
                links.append((number, match.group(1)))
            definition = REFERENCE_DEF.match(text)
            if definition:
                links.append((number, definition.group(1)))
    return anchors, links


def broken_links(root, pages):
    """Every broken link of the pages (paths relative to root) as (page, line, target, why)."""
    root = os.path.realpath(root)
    anchor_cache = {}

    def anchors_of(path):
        if path not in anchor_cache:
            anchor_cache[path] = scan(path)[0]
        return anchor_cache[path]

    found = []
    for page in pages:
        page_path = os.path.join(root, page)
        _, links = scan(page_path)
        for line, raw in links:
            target = raw[1:-1] if raw.startswith("<") and raw.endswith(">") else raw
            if not target:
                found.append((page, line, raw, "an empty link"))
                continue
            if SCHEME.match(target) or target.startswith("//"):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part.split("?", 1)[0])
            if file_part.startswith("/"):
                found.append((page, line, target, "an absolute path; write it relative to the page"))
                continue
            resolved = os.path.realpath(os.path.join(os.path.dirname(page_path), file_part)) if file_part else page_path
            if resolved != root and not resolved.startswith(root + os.sep):
                found.append((page, line, target, "leads out of the repository"))
                continue
            if not os.path.exists(resolved):
                found.append((page, line, target, "no such file"))
                continue
            if anchor and resolved.endswith(".md") and os.path.isfile(resolved):
                if unquote(anchor) not in anchors_of(resolved):
                    found.append((page, line, target, "no heading with that anchor"))
    return found


def pages_of(root):
    pages = ["README.md"] if os.path.isfile(os.path.join(root, "README.md")) else []
    docs = os.path.join(root, "docs")
    for folder, _, files in sorted(os.walk(docs)):
        for name in sorted(files):
            if name.endswith(".md"):
                pages.append(os.path.relpath(os.path.join(folder, name), root))
    return pages


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    pages = pages_of(root)
    if not pages:
        print("no README.md and no docs/*.md under " + root)
        return 1
    found = broken_links(root, pages)
    for page, line, target, why in found:
        print("%s:%d: %s: %s" % (page, line, target, why))
    if found:
        print("%d broken link(s) in %d page(s)" % (len(found), len(pages)))
        return 1
    print("every relative link of %d page(s) resolves" % len(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
