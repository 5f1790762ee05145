#!/usr/bin/env python3
"""Fails when one function or variable is defined in two of the libraries.

Which of two definitions a program gets then depends on the link order, and
the tests of one library may test the copy the program never runs. Only
strong global definitions count: inline functions, template instances and
other weak or unique symbols are meant to be emitted in many objects.
Usage: check_definitions.py LIBRARY...
"""
import os
import subprocess
import sys

# nm's letters for strong global definitions: code, data, read-only data,
# uninitialised data (and their small-data forms), absolute values.
STRONG = set("TDBRGSA")
# Symbols every shared object defines for itself.
OWN = {"_init", "_fini", "_edata", "_end", "__bss_start"}


def definitions(path):
    """Mangled names of the strong global definitions in Path."""
    out = subprocess.run(["nm", "--defined-only", "--extern-only", path],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # "value letter name"; archive member headers ("x.o:") and blank
        # lines have other shapes.
        if len(parts) == 3 and parts[1] in STRONG and parts[2] not in OWN:
            names.add(parts[2])
    return names


def demangled(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def main(libraries):
    missing = [p for p in libraries if not os.path.isfile(p)]
    if missing:
        print("not built: " + ", ".join(missing))
        return 1
    owners = {}
    for path in libraries:
        for name in definitions(path):
            owners.setdefault(name, []).append(os.path.basename(path))
    twice = sorted(n for n, libs in owners.items() if len(libs) > 1)
    shown = demangled(twice)
    for name in twice:
        print("%s defined in %s" % (shown.get(name, name), ", ".join(owners[name])))
    return 1 if twice else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
