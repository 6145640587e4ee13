#!/usr/bin/env python3
"""Fails when a shipped program links a library whose licence a proprietary product may not
ship: for a Linux program, each library it names as NEEDED is found with its Debian package
(dpkg -S) and that package's copyright file; for the Windows deployed folder, each DLL is
looked up in the table below. GPL is refused unless an exception or an alternative licence
comes with it (the LGPL, "GPL-2 with ... exception", "LGPL-3 or GPL-2").

usage: licence_test.py linux <program>...
       licence_test.py windows <deployed folder>
       licence_test.py self-test
"""
import glob
import os
import re
import subprocess
import sys

# The DLLs the Windows folder may hold, with their licences: Qt's LGPL-3 as DLLs, the MinGW
# runtime's GCC runtime exception, and the libraries built from Debian's sources.
WINDOWS_LICENCES = {
    "qt6core.dll": "LGPL-3",
    "qt6gui.dll": "LGPL-3",
    "qt6widgets.dll": "LGPL-3",
    "qt6printsupport.dll": "LGPL-3",
    "qt6network.dll": "LGPL-3",
    "qt6svg.dll": "LGPL-3",
    "qwindows.dll": "LGPL-3",
    "qwindowsvistastyle.dll": "LGPL-3",
    "qmodernwindowsstyle.dll": "LGPL-3",
    "qsvg.dll": "LGPL-3",
    "qsvgicon.dll": "LGPL-3",
    "qjpeg.dll": "LGPL-3",
    "qgif.dll": "LGPL-3",
    "qico.dll": "LGPL-3",
    "libstdc++-6.dll": "GPL-3+ with GCC Runtime Library exception",
    "libgcc_s_seh-1.dll": "GPL-3+ with GCC Runtime Library exception",
    "libwinpthread-1.dll": "MIT",
    "libqrencode.dll": "LGPL-2.1+",
    "liboscpack.dll": "Expat",
    "libmosquitto.dll": "EPL-2.0 or EDL-1.0",
}


def refused(licence):
    """Why the licence expression may not be shipped by a proprietary product, or None."""
    text = licence.strip()
    if not text:
        return "no licence named"
    # An alternative: any one that is not a bare GPL will do.
    for alternative in re.split(r"\s+or\s+", text, flags=re.I):
        alt = alternative.strip(" ()")
        if not re.search(r"(?<![L])\bGPL", alt, flags=re.I) and "General Public" not in alt:
            return None
        if re.search(r"\bexception\b", alt, flags=re.I):
            return None
        if re.search(r"\b(LGPL|Lesser|Library)\b", alt, flags=re.I) and not re.search(r"(?<![L])\bGPL-", alt):
            return None
    return "GPL without an exception or an alternative: " + text


def main_licence(copyright_text):
    """The licence of a DEP-5 copyright file's `Files: *` paragraph (else its first License:)."""
    paragraphs = re.split(r"\n\s*\n", copyright_text)
    for p in paragraphs:
        if re.search(r"^Files:\s*\*\s*$", p, flags=re.M):
            m = re.search(r"^License:\s*(.+)$", p, flags=re.M)
            if m:
                return m.group(1)
    m = re.search(r"^License:\s*(.+)$", copyright_text, flags=re.M)
    if m:
        return m.group(1)
    # A copyright file in free text (the C library, GCC's runtime): read what it grants.
    if re.search(r"Runtime Library Exception", copyright_text, flags=re.I):
        return "GPL-3+ with GCC Runtime Library exception"
    if re.search(r"(Lesser|Library) General Public License", copyright_text):
        return "LGPL-2.1+"
    if re.search(r"General Public License", copyright_text):
        return "GPL"
    return ""


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", out)


def resolved(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    paths = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (/\S+)", line)
        if m:
            paths[m.group(1)] = m.group(2)
    return paths


def package_of(path):
    for candidate in (path, os.path.realpath(path)):
        for variant in (candidate, re.sub(r"^/lib/", "/usr/lib/", candidate), re.sub(r"^/usr/lib/", "/lib/", candidate)):
            r = subprocess.run(["dpkg", "-S", variant], capture_output=True, text=True)
            if r.returncode == 0:
                return r.stdout.split(":")[0].strip()
    return None


def check_linux(programs):
    faults = []
    for program in programs:
        paths = resolved(program)
        for library in needed(program):
            path = paths.get(library)
            if not path:
                faults.append("%s: %s is not found" % (program, library))
                continue
            package = package_of(path)
            if not package:
                faults.append("%s: %s (%s) belongs to no Debian package" % (program, library, path))
                continue
            copyright_file = "/usr/share/doc/%s/copyright" % package
            if not os.path.exists(copyright_file):
                faults.append("%s: %s has no copyright file" % (program, package))
                continue
            licence = main_licence(open(copyright_file, encoding="utf-8", errors="replace").read())
            why = refused(licence)
            print("%-28s %-28s %s%s" % (library, package, licence, "   REFUSED" if why else ""))
            if why:
                faults.append("%s links %s from %s: %s" % (os.path.basename(program), library, package, why))
    return faults


def check_windows(folder):
    faults = []
    dlls = glob.glob(os.path.join(folder, "**", "*.dll"), recursive=True)
    if not dlls:
        return ["no DLL in %s: not a deployed folder" % folder]
    for dll in sorted(dlls):
        name = os.path.basename(dll).lower()
        licence = WINDOWS_LICENCES.get(name)
        if licence is None:
            faults.append("%s: not in the table of licences" % name)
            continue
        why = refused(licence)
        print("%-28s %s%s" % (name, licence, "   REFUSED" if why else ""))
        if why:
            faults.append("%s: %s" % (name, why))
    return faults


def self_test():
    cases = [
        ("GPL-3", False), ("GPL-2+", False), ("GPL-3 with Qt-GPL-exception-1.0", True),
        ("LGPL-3 or GPL-2", True), ("LGPL-2.1+", True), ("LGPL-3", True), ("MIT", True), ("BSL-1.0", True),
        ("GPL-3+ with GCC Runtime Library exception", True), ("EPL-2.0 or EDL-1.0", True),
        ("GPL-2 or GPL-3", False), ("", False), ("Expat", True),
    ]
    faults = []
    for licence, allowed in cases:
        if (refused(licence) is None) != allowed:
            faults.append("self-test: %r judged %s" % (licence, "refused" if allowed else "allowed"))
    if main_licence("This library is free software under the GNU Lesser General Public License") != "LGPL-2.1+":
        faults.append("self-test: a free-text LGPL was not read")
    if refused(main_licence("GNU General Public License version 3, with no more words")) is None:
        faults.append("self-test: a free-text GPL was allowed")
    dep5 = "Format: x\n\nFiles: *\nCopyright: y\nLicence-of-old: no\nLicense: GPL-3\n\nFiles: tests/*\nLicense: MIT\n"
    if main_licence(dep5) != "GPL-3":
        faults.append("self-test: the Files: * paragraph's licence was not read")
    return faults


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    kind = sys.argv[1]
    if kind == "linux":
        faults = check_linux(sys.argv[2:])
    elif kind == "windows":
        if not os.path.isdir(sys.argv[2]):
            print("no deployed Windows folder at %s: skipped" % sys.argv[2])
            return 77
        faults = check_windows(sys.argv[2])
    elif kind == "self-test":
        faults = self_test()
    else:
        print(__doc__)
        return 2
    for f in faults:
        print("FAULT: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
