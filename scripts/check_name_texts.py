#!/usr/bin/env python3
"""Fails when a file or folder name is put into a text other than by NamedText.

A name in a text of a box, a question, a failure or a line stands between
'~' marks with its own '~' doubled, and is shortened (never the words after
it) where the text would pass 255 bytes; NamedText (platform/textname.h) alone
does that. This check looks at the program's sources (not its tests) for:

- marks written by hand: a string literal ending in '~' followed by '+', one
  starting with '~' after a '+', or the literal "~";
- the pieces NamedText is made of used on their own (BoxName, TextWithName);
- a literal that ends in a word for a file or folder ("souboru ", "Složku ",
  "Cesta " ...) followed by '+' and a value, and a value whose name says it is
  a path or a file followed by '+' and a literal, and a literal followed by
  '+' and a value named as a path, file, folder or archive where the text is
  kept or shown, whatever its words: a name put in unmarked.

Each exception below says why the line may stay. Lines are matched by their
file and a piece of their text, so that moving code does not break the list.
Usage: check_name_texts.py SOURCE_ROOT [--list]
"""
import os
import re
import sys

FOLDERS = ["platform", "common", "db", "tasks", "lang", "shell", "exchange", "formlib", "editor", "gui"]
SOURCES = (".h", ".cpp")
OWN = {"platform/textname.h", "platform/textname.cpp"}

# (file, piece of the line, why it may stay)
EXCEPTIONS = [
    ("platform/files.cpp", '".~" + name',
     "the name of a temporary file beside the target, not a text anyone reads"),
    ("tasks/taskreg.cpp", "",
     "the .tsk reader is being reworked on its own branch; its texts move to NamedText there"),
    ("shell/startup.cpp", "std::string(kProgramName)", "the program's own name, no file"),
    ("editor/foreignfiles.cpp", "' složky '", "a component (složka) of the record's identifier, no folder"),
]

LITERAL = r'(?:Cz\()?"(?:[^"\\]|\\.)*"\)?'
MARK_BEFORE = re.compile(r'"(?:[^"\\]|\\.)*~"\)?\s*\+')
MARK_AFTER = re.compile(r'\+\s*(?:Cz\()?"~')
LONE_MARK = re.compile(r'(?<![\w\\])"~"')
PIECES = re.compile(r'\b(?:BoxName|TextWithName)\s*\(')
WORDS = (r"(?:[Ss]oubor\w*|[Ss]oub\.|[Ss]ložk\w*|[Cc]est\w*|[Aa]dresář\w*|[Rr]ejstřík\w*|[Kk]nihovn\w*|"
         r"[Dd]atový komplex|[Dd]at\.komplex|[Kk]omplex\w*)")
WORD_THEN_VALUE = re.compile(r'"(?:[^"\\]|\\.)*\b' + WORDS + r"""\s['"]?"\)?\s*\+\s*(?!NamedText|PlainText|std::to_string)[A-Za-z_]""")
# A literal that speaks of a file or folder anywhere in it ("Soubor exportu ",
# "chybový soubor nelze zrušit ! (") followed by '+' and a value whose name
# says it is a name, a path or a file.
# (A task's name, "task.Name", and a component of an identifier, "složka
# identifikátoru", are no files.)
FILE_WORDS = r"(?:[Ss]oubor\w*|[Ss]oub\.|[Ss]ložk\w*\b(?! identifikátoru)|[Cc]est[ay]\b|[Aa]dresář\w*|[Rr]ejstřík\w*)"
WORD_IN_LITERAL_THEN_NAME = re.compile(
    r'"(?:[^"\\]|\\.)*\b' + FILE_WORDS + r'(?:[^"\\]|\\.)*"\)?\s*\+\s*(?:std::string\()?'
    r'(?!(?:task|t)(?:\.|->)Name\b)(?:\w+(?:\.|->))*'
    r'\w*(?:[Pp]ath|[Ff]ile|[Ff]older|[Dd]ir|[Nn]ame)\w*\b(?!\s*\()')
NAMEISH = r"(?:\w*(?:[Pp]ath|[Ff]ile|[Ff]older|[Dd]ir)\w*|\w*[Nn]ame(?:_)?|DataFileName\([^()]*\))"
VALUE_THEN_WORDS = re.compile(r"(?:\(|=|return)\s*(?:std::string\()?" + NAMEISH + r"\)?\s*\+\s*Cz\(\"\s")
# The same as a branch of a conditional ("cut ? x : file + Cz(" je ...")"),
# whose sink stands on another line.
BRANCH_THEN_WORDS = re.compile(r"(?<!:)[?:]\s*(?:std::string\()?" + NAMEISH + r"\)?\s*\+\s*Cz\(\"\s")
# The data file's name (or a file's own, NameOf) followed by anything: it
# names a file wherever it stands, whatever the words around it.
DATA_FILE_THEN = re.compile(r"(?:DataFileName\([^()]*\)|\bNameOf\(\))\s*\+")
# A literal followed by '+' and a value whose own name says it is a path, a
# file, a folder or an archive, whatever the literal's words ("Volný oddíl ",
# "Chyba při skoku na modul ", " ("), on a line that keeps or shows the text.
PATHISH_VALUE = re.compile(
    r'"(?:[^"\\]|\\.)*"\)?\s*\+\s*(?:std::string\()?(?:\w+(?:\.|->))*'
    r'\w*(?:[Pp]ath|[Ff]ile|[Ff]older|[Dd]ir|[Aa]rchive)\w*\b(?!\s*[(.\[]|->)')
SINKS = re.compile(r"SetErrorText|SetDataErrorText|ShowErrorBox|ShowErrorCancelBox|AskYesNo|AskInput|"
                   r"ShowInfoWaitKey|SetHelpLine|SetStatLineSection|SetLibError|ErrorText\s*=|return|text\s*=|question\s*=")


def strip_comment(line):
    # A "//" outside a literal starts a comment.
    out, quote, i = [], False, 0
    while i < len(line):
        c = line[i]
        if c == '\\' and quote:
            out.append(line[i:i + 2])
            i += 2
            continue
        if c == '"':
            quote = not quote
        if not quote and line.startswith("//", i):
            break
        out.append(c)
        i += 1
    return "".join(out)


def logical_lines(text):
    # A concatenation continued on the next line ("... + \n name + ...") is
    # read as one line, so that a name after a literal of the line before
    # is met too; it is reported at its first line.
    pending, first = "", 0
    for no, raw in enumerate(text.splitlines(), 1):
        part = strip_comment(raw)
        if pending:
            pending += " " + part.strip()
        else:
            pending, first = part, no
        if pending.rstrip().endswith("+"):
            continue
        yield first, pending
        pending = ""
    if pending:
        yield first, pending


def faults_in(rel, text):
    found = []
    for no, line in logical_lines(text):
        raw = line
        if not line.strip():
            continue
        why = None
        if MARK_BEFORE.search(line) or MARK_AFTER.search(line) or LONE_MARK.search(line):
            why = "marks written by hand"
        elif PIECES.search(line):
            why = "a piece of NamedText used alone"
        elif WORD_THEN_VALUE.search(line) and "NamedText(" not in line.split("+")[0]:
            why = "a name put in unmarked"
        elif WORD_IN_LITERAL_THEN_NAME.search(line) and "NamedText(" not in line.split("+")[0]:
            why = "a name put in unmarked"
        elif VALUE_THEN_WORDS.search(line) and SINKS.search(line):
            why = "a name put in unmarked"
        elif BRANCH_THEN_WORDS.search(line) or DATA_FILE_THEN.search(line):
            why = "a name put in unmarked"
        elif PATHISH_VALUE.search(line) and SINKS.search(line):
            why = "a name put in unmarked"
        if why:
            found.append((rel, no, raw.strip(), why))
    return found


def excepted(rel, line):
    return any(rel == f and piece in line for f, piece, _ in EXCEPTIONS)


def main(root, listing):
    faults, kept = [], []
    for folder in FOLDERS:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if d != "tests")
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in OWN:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for fault in faults_in(rel, f.read()):
                        (kept if excepted(rel, fault[2]) else faults).append(fault)
    if listing:
        for rel, no, line, why in faults + kept:
            print(f"{rel}:{no}: {why}: {line}")
        print(f"{len(faults)} sites, {len(kept)} excepted")
        return 0
    for rel, no, line, why in faults:
        print(f"{rel}:{no}: {why}; put the name in with NamedText: {line}")
    if faults:
        print(f"{len(faults)} names put into texts other than by NamedText")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], "--list" in sys.argv[2:]))
