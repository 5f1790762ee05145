#!/usr/bin/env bash
# Installs missing packages, builds and starts the program on the demo content.
# Without a display the demo walk runs under Xvfb and leaves its screenshots
# and the log of every window shown in build/release/demo-walk/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only what runs here: the program with its libraries, the demo, the export
# tool of the walk and the variant folders' writer the README offers for trying
# other tasks by hand; the tests build the rest.
scripts/build.sh release qvo32 demo export_road variant_demo
prog=build/release/qvo32
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$prog" "$@"
fi
out=$PWD/build/release/demo-walk
rm -rf "$out"
mkdir -p "$out" "$out/export-folder"
# The walk runs on a program folder of its own with a demo written afresh, so
# that build/release/demo stays as built and every walk starts from the same
# statements.
walk=$out/program
build/release/demo_builder "$walk/demo" "$walk"
cp "$prog" "$walk/qvo32"
cat > "$out/walk.txt" <<WALK
# The authority's message, the check of the demo task with its protocol
# written to a file and shown on the screen; the editor on the first statement: a name and a
# turnover typed, written ("zápis"), the next statement (F12) and back (F11)
# to find it again, the statement exported into a folder, Esc; a text of
# the Texty menu, then Konec.
menu 190
screenshot $out/1-vzkaz.png
menu 196
pick 1
protocol disk $out/protokol.txt
screenshot $out/2-kontrola.png
menu 196
pick 1
protocol screen
screenshot $out/2-kontrola-displej.png
click Konec
menu 199
pick 1
type Knihovna Nová
key Tab
type 512000
screenshot $out/4-editor.png
click zápis
key F12
key F11
screenshot $out/5-saved.png
click export
yes
target $out/export-folder
screenshot $out/6-export.png
key Esc
yes
# A new statement and a section through a workbook: Výkazy → Zakládání nových výkazů
# makes the statement of IČO 12345679; in the editor the first statement's
# section (page 2) goes to a workbook ("do XLS", one workbook), then on the
# new statement (F12) the cursor goes to the section's first cell, "z XLS"
# opens the workbook, its area of values (E5:F7) is chosen with the keys and
# read into the section; "zápis" writes it.
menu 189
pick 1
form 12345679
yes
screenshot $out/7-novy-vykaz.png
menu 199
pick 1
click do XLS
text $out/oddil.xls
no
key F12
key Tab
key Tab
screenshot $out/8-oddil-prazdny.png
click z XLS
click volba
text $out/oddil.xlsx
key Ctrl+Home
key Down
key Down
key Down
key Down
key Right
key Right
key Right
key Right
key Shift+Down
key Shift+Down
key Shift+Right
screenshot $out/9-import-xls.png
click Ok
yes
click zápis
screenshot $out/10-oddil-z-xls.png
key Esc
yes
menu 201
wait 300
screenshot $out/3-texty.png
menu 197
yes
WALK
xvfb-run -a -s "-screen 0 1024x768x24" \
  env QVO_UI_SCRIPT="$out/walk.txt" QVO_UI_LOG="$out/walk.log" "$walk/qvo32"
# The export of the walk's statements to a folder, on a copy of its demo: what
# goes to the authority (the armoured file), the archive inside it and its
# data and index files.
rm -rf "$out/export-user" "$out/export"
cp -r "$walk/demo" "$out/export-user"
if build/release/export_road "$out/export-user" demo "$out/export" > "$out/export.log"; then
  echo "The demo statements were exported to $out/export (listed in export.log)."
else
  echo "The export of the demo statements failed: $(grep CHYBA "$out/export.log")"
fi
echo "No display: the demo walk ran under Xvfb. Screenshots and the log are in $out:"
ls "$out"
