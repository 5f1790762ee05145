#!/usr/bin/env python3
"""Fails on a raw file-system call outside the platform's file layer.

A name from outside (a package item, a definition, a form map, a config key,
the user's answer, a task program's text, a record field, a chosen folder)
reaches the disk through the file layer (platform/files.h): it reads '\\' as
'/', drops trailing blanks, confines the name to a base folder and finds its
letter case. Code outside that layer calls the layer; a raw call (::open,
stat, fopen, the streams, std::filesystem, QFile, QFileInfo, QDir, unlink,
rename, mkdir, opendir, access) is allowed only where EXCEPTIONS names the
file and the call, with the reason.

Usage: check_fs_calls.py SOURCE_ROOT        fails on an unlisted call
       check_fs_calls.py --list SOURCE_ROOT prints every call and the count
"""
import os
import re
import sys

# The file layer itself: the calls of the file system live here.
FILE_LAYER = {"platform/files.cpp", "platform/unzip.cpp", "platform/zippack.cpp", "platform/fileid.cpp"}
# Test code, fixtures, benchmarks and fuzz targets build their own files.
SKIPPED_FOLDERS = {"tests", "testkit", "bench", "fuzz", "scripts", "build"}

CALLS = [
    ("::open", re.compile(r"::open\s*\(")),
    ("stat", re.compile(r"(?<![\w.>])(?:::)?l?stat\s*\(")),
    ("fopen", re.compile(r"\bfopen\s*\(")),
    ("fstream", re.compile(r"std::(?:i|o)?fstream\b")),
    ("std::filesystem", re.compile(r"std::filesystem::")),
    ("QFile", re.compile(r"\bQFile\b")),
    ("QFileInfo", re.compile(r"\bQFileInfo\b")),
    ("QDir", re.compile(r"\bQDir\b")),
    ("unlink", re.compile(r"(?<![\w.>])(?:::|std::)?unlink\s*\(")),
    ("rename", re.compile(r"(?<![\w.>])(?:::|std::)?rename\s*\(")),
    ("mkdir", re.compile(r"(?<![\w.>])(?:::)?mkdir\s*\(")),
    ("opendir", re.compile(r"(?<![\w.>])(?:::)?opendir\s*\(")),
    ("access", re.compile(r"(?<![\w.>])(?:::)?access\s*\(")),
]

# (file, call): why the raw call stays. Reviewed; keep each reason true.
EXCEPTIONS = {
    ("common/fileutil.cpp", "stat"):
        "CopyFileKeepDate and DeleteFileGroup stat names already resolved (ResolveForCreate) "
        "or just listed from the folder",
    ("common/fileutil.cpp", "opendir"):
        "DeleteFileGroup lists the resolved folder to match its wildcard mask",
    ("common/registry.cpp", "mkdir"):
        "the registry's private folder under the user's home, a name the program makes",
    ("common/temptext.cpp", "unlink"):
        "removes a temporary file the program made itself",
    ("db/libfile.cpp", "stat"):
        "library files: the path is resolved by the task register before it comes here",
    ("db/libfile.cpp", "::open"):
        "library files: the path is resolved by the task register; O_EXCL creation of the program's own file",
    ("db/opencomplex.cpp", "stat"):
        "the complex's data and index files, names made from the resolved task folder; "
        "compares device and inode",
    ("db/opencomplex.cpp", "::open"):
        "reopens a data file the engine already holds, by the name it resolved",
    ("db/opencomplex.cpp", "std::filesystem"):
        "creates the task's data folder where its name resolves",
    ("db/reindex.cpp", "rename"):
        "swaps the engine's own temporary index files, names the program makes",
    ("db/reindex.cpp", "unlink"):
        "removes the engine's own temporary index files",
    ("db/restruct.cpp", "fstream"):
        "reads the old data file during a restructure; its name comes resolved from the open complex",
    ("db/restruct.h", "fstream"):
        "the restructure's reader of the old data file (see db/restruct.cpp)",
    ("db/restruct.cpp", "rename"):
        "renames the restructure's own temporary files into place",
    ("db/restruct.cpp", "stat"):
        "checks the restructure's own temporary file",
    ("db/restruct.cpp", "unlink"):
        "removes the restructure's own temporary and old files",
    ("editor/dataeditor.cpp", "fopen"):
        "check reports and TOSK.$TM, names the program makes in the user folder",
    ("editor/keytexts.cpp", "fopen"):
        "the key-text file, task name + \".mkt\" made by the program, resolved first",
    ("editor/xlsread.cpp", "::open"):
        "/proc/self/statm and /dev/null, fixed system names",
    ("exchange/export_flow.cpp", "std::filesystem"):
        "equivalent() compares two names it resolves first; the export folder is made where its name resolves",
    ("exchange/importarchive.cpp", "opendir"):
        "lists the program's own __IMPORT work folder",
    ("exchange/importarchive.cpp", "stat"):
        "entries of the listed __IMPORT folder and the chosen archive compared by inode",
    ("formlib/printing.cpp", "QFile"):
        "removes the PDF the print job itself was writing",
    ("formlib/printing.cpp", "QFileInfo"):
        "the size of the PDF the print job itself wrote",
    ("formlib/styles.cpp", "opendir"):
        "lists the library's style folder, a folder path the library makes",
    ("formlib/vodil.cpp", "std::filesystem"):
        "copies a section file between the library's folders; both names resolved first",
    ("gui/dialogs.cpp", "QDir"):
        "the folder and file browser lists what lies on the disk; names come from the listing",
    ("gui/dialogs.cpp", "QFileInfo"):
        "the folder and file browser checks names it listed itself",
    ("gui/export_windows.cpp", "QDir"):
        "the export folder browser lists what lies on the disk",
    ("gui/export_windows.cpp", "QFileInfo"):
        "the export folder browser checks names it listed itself",
    ("gui/window_parts.cpp", "QFileInfo"):
        "the shared folder list checks the folder it lists",
    ("gui/main.cpp", "fstream"):
        "the test seam's UI script, an OS path from the environment",
    ("lang/checkrun.cpp", "stat"):
        "the check run's error file, a name the program makes",
    ("lang/checkrun.cpp", "access"):
        "the check run's error file, a name the program makes",
    ("lang/programs.cpp", "::open"):
        "the interpreter's swap files in its private folder, names the program makes",
    ("lang/programs.cpp", "unlink"):
        "removes the interpreter's own swap files",
    ("shell/download.cpp", "stat"):
        "the download's work folder and files it lists or makes itself",
    ("shell/download.cpp", "opendir"):
        "lists the download's work folder",
    ("shell/folderlock.cpp", "::open"):
        "the user folder's lock file, a name the program makes",
    ("shell/install.cpp", "opendir"):
        "lists the user folder for package files",
    ("shell/install.cpp", "stat"):
        "entries of the listed folder and the installer's kept files",
    ("shell/install.cpp", "unlink"):
        "removes package files the installer listed or wrote itself",
    ("shell/startup.cpp", "stat"):
        "TOSK.SEC and the start-up's own files in the resolved user folder",
    ("shell/startup.cpp", "unlink"):
        "removes TOSK.SEC and the start-up's own files",
    ("shell/startup.cpp", "access"):
        "whether the program folder may be written",
    ("shell/startup.cpp", "mkdir"):
        "the default user folder under $XDG_DATA_HOME, a name the program makes",
    ("shell/uiscript.cpp", "fstream"):
        "the test seam's UI log, an OS path from the environment",
    ("tasks/batchmode.cpp", "access"):
        "whether a resolved file may be written",
    ("tasks/dataswap.cpp", "::open"):
        "the data swap's own record file",
    ("tasks/dataswap.cpp", "stat"):
        "the data swap's own files, names made from the resolved task folder",
    ("tasks/dataswap.cpp", "unlink"):
        "removes the data swap's own .old files",
    ("tasks/rights.cpp", "::open"):
        "the rights file, task name + \".tka\" made by the program; O_EXCL creation",
    ("tasks/rights.cpp", "unlink"):
        "removes the damaged rights file (task name + \".tka\") when the user asks to make it anew",
    ("tasks/taskreg.cpp", "::open"):
        "reads a task folder's entries with getdents64 (O_DIRECTORY); the names come from the listing",
}


def sites(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top in SKIPPED_FOLDERS or top.startswith(".") or not os.path.isdir(path):
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_FOLDERS)
            for name in sorted(filenames):
                if not name.endswith((".cpp", ".h")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                if rel in FILE_LAYER:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        code = re.sub(r'"(?:\\.|[^"\\])*"', '""', line).split("//")[0]
                        if code.lstrip().startswith("*"):
                            continue
                        for call, rx in CALLS:
                            if rx.search(code):
                                yield rel, number, call, line.strip()
                                break


def main(argv):
    listing = argv[1:2] == ["--list"]
    root = argv[2] if listing else argv[1]
    found = list(sites(root))
    if listing:
        for rel, number, call, text in found:
            mark = " " if (rel, call) in EXCEPTIONS else "!"
            print(f"{mark} {rel}:{number}: {call}: {text}")
        print(f"{len(found)} raw calls, {sum((r, c) not in EXCEPTIONS for r, _, c, _ in found)} unlisted")
        return 0
    faults = [s for s in found if (s[0], s[2]) not in EXCEPTIONS]
    used = {(r, c) for r, _, c, _ in found}
    stale = sorted(set(EXCEPTIONS) - used)
    for rel, number, call, text in faults:
        print(f"{rel}:{number}: raw {call} outside the file layer: {text}")
    for rel, call in stale:
        print(f"{rel}: exception for {call} no longer used; remove it")
    return 1 if faults or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
