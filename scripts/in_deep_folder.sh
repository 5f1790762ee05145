#!/bin/sh
# Runs a command with its temporary folders under a folder deeper than 240
# bytes whose names hold Czech letters and blanks, as a user's folder may:
# every path the command's tests make below it passes 255 bytes.
base=$(mktemp -d "${TMPDIR:-/tmp}/hloubka-XXXXXX") || exit 1
deep="$base/Účetní data"
n=1
while [ "$(printf %s "$deep" | wc -c)" -lt 240 ]; do
  deep="$deep/dlouhá složka $n"
  n=$((n + 1))
done
mkdir -p "$deep" || exit 1
TMPDIR="$deep/" "$@"
rc=$?
rm -rf "$base"
exit $rc
