#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, lowest first: platform <- common <- db <- tasks <- lang <- shell <-
exchange <- editor <- gui. The form library stands on the platform alone; the
exchange, the editor and the windows may use it. Nothing below gui/ includes
Qt Widgets.
Usage: check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

CORE = ["platform", "common", "db", "tasks", "lang"]
ALLOWED = {
    "platform": {"platform"},
    "common": {"platform", "common"},
    "db": {"platform", "common", "db"},
    "tasks": {"platform", "common", "db", "tasks"},
    "lang": set(CORE),
    "shell": set(CORE) | {"shell"},
    "formlib": {"platform", "formlib"},
    "exchange": set(CORE) | {"shell", "formlib", "exchange"},
    "editor": set(CORE) | {"shell", "formlib", "exchange", "editor"},
}
TOP = set(ALLOWED) | {"gui"}
ALLOWED["gui"] = TOP
# Fixture builders, benchmarks and fuzz targets serve the tests of every layer
# below the windows; the windows' own tests use testkit too.
ALLOWED["testkit"] = (TOP - {"gui"}) | {"testkit"}
ALLOWED["bench"] = TOP | {"testkit", "bench"}
ALLOWED["fuzz"] = TOP | {"testkit", "fuzz"}
NO_WIDGETS = set(ALLOWED) - {"gui", "bench", "fuzz", "testkit", "formlib"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def widgets_headers():
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(base):
            names.update(n for n in os.listdir(base) if not n.endswith(".h"))
    return names


def main(root):
    widgets = widgets_headers()
    faults = []
    for folder in sorted(ALLOWED):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, root)
            in_tests = "/tests" in "/" + rel_dir.replace(os.sep, "/") + "/"
            allowed = set(ALLOWED[folder])
            if in_tests:
                allowed |= {"testkit"}
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        where = f"{os.path.relpath(path, root)}:{lineno}"
                        if kind == "<":
                            first = target.split("/")[0]
                            if folder in NO_WIDGETS and (first == "QtWidgets" or target in widgets):
                                faults.append(f"{where}: Qt Widgets header <{target}> below gui/")
                            continue
                        # A quoted include names a header from the source root
                        # or, failing that, one beside the including file.
                        if os.path.exists(os.path.join(root, target)):
                            resolved = os.path.normpath(target)
                        else:
                            resolved = os.path.relpath(
                                os.path.normpath(os.path.join(dirpath, target)), root)
                        layer = resolved.replace(os.sep, "/").split("/")[0]
                        if layer in TOP | {"testkit", "bench", "fuzz"} and layer not in allowed:
                            faults.append(f"{where}: {folder}/ includes \"{target}\" of {layer}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) point up the layers")
        return 1
    print("layer order kept")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
