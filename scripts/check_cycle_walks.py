#!/usr/bin/env python3
"""Fails when code outside the description walker walks a cycle's repetitions.

The walker (WalkTaskDescription in tasks/structure.cpp) charges every visit to
the step budget of the work under way: a description's cycles multiply their
repetitions, and a copy of the walk would run them unbounded. A walk is told
by what it must do: read a cycle's number of repetitions (kCRepetitions) or
step a cycle's repetition (++x.Repetition, x.Repetition++, x.Repetition +=).
Tests are left out: they build and inspect fixtures.
Usage: check_cycle_walks.py SOURCE_ROOT
"""
import os
import re
import sys

WALKER = "tasks/structure.cpp"
# Reviewed places that read a repetition count without walking the cycle.
EXCEPTIONS = {
    # The module's counts check multiplies the enclosing cycles' repetitions
    # into the number of visits of each item (a product, no visit).
    "tasks/itemnames.cpp",
    # The fixture builder writes the count into the items it makes.
    "testkit/task_builder.cpp",
}
FOLDERS = ["platform", "common", "db", "tasks", "lang", "shell", "exchange", "editor", "gui", "formlib",
           "testkit", "bench", "fuzz"]
SOURCES = (".h", ".cpp", ".cc", ".inc")
WALK = re.compile(r"\bkCRepetitions\b|\+\+\s*[\w.\->\[\]()]*\bRepetition\b|\bRepetition\s*(\+\+|\+=|-=|--)")


def main(root):
    found, faults, excepted = [], [], set()
    for folder in FOLDERS:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
            if "/tests" in "/" + rel_dir + "/":
                continue
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                rel = f"{rel_dir}/{name}"
                with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        code = line.split("//", 1)[0]
                        if not WALK.search(code) or rel == "tasks/taskdescr.h":
                            continue
                        found.append(f"{rel}:{lineno}")
                        if rel == WALKER:
                            continue
                        if rel in EXCEPTIONS:
                            excepted.add(rel)
                            continue
                        faults.append(f"{rel}:{lineno}: walks a cycle's repetitions outside WalkTaskDescription")
    stale = sorted(EXCEPTIONS - excepted)
    for s in stale:
        faults.append(f"{s}: listed as an exception but walks no repetitions (take it off the list)")
    print(f"cycle walks: {len(found)} lines found, {len(excepted)} excepted files, {len(faults)} faults")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
