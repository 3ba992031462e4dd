#!/usr/bin/env bash
# The layer check fails on an include planted against each arrow, and on one that closes
# a loop between files (clipboard.cpp already includes code_page.h), in a copy of the
# source folders, and names the planted file; the copy as it is passes.
# Usage: layer_check_planted.sh <python3> <source root>
set -uo pipefail
python=$1 root=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/script_support.sh"
start_work layer-check

# Each case: the file to plant, and what it holds.
cases=(
  "link/planted.cpp|#include \"ui/halvex_term_dlg.h\""
  "ui/planted.inc|#include <QWidget>"
  "app/planted.ipp|#include <termios.h>"
  "platform/system/planted.cpp|#include \"platform/serial/serial_device.h\""
  "platform/serial/planted.cpp|#include \"platform/window/wnd.h\""
  "platform/edit/planted.cpp|#include \"platform/window/edit.h\""
  "platform/window/planted.cpp|#include \"link/serial_port.h\""
  "sim/planted.cpp|#include \"platform/serial/serial_device.h\""
  "ui/planted.h|#include \"platform/window/no_such_header.h\""
  "platform/system/code_page.cpp|#include \"platform/system/clipboard.h\""
)

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$root"/{app,ui,link,platform,sim} "$work/tree/"
}

fresh_copy
if "$python" "$root/scripts/layer_check.py" "$work/tree" >"$work/out" 2>&1; then
  pass "the tree as it is passes"
else
  fail "the tree as it is fails: $(cat "$work/out")"
fi

for case in "${cases[@]}"; do
  file=${case%%|*} line=${case#*|}
  fresh_copy
  printf '%s\n' "$line" >"$work/tree/$file"
  if "$python" "$root/scripts/layer_check.py" "$work/tree" >"$work/out" 2>&1; then
    fail "$file ($line) passes the check"
  elif grep -q "^$file:1: " "$work/out"; then
    pass "$file ($line) fails the check"
  else
    fail "$file ($line) fails the check without naming it: $(cat "$work/out")"
  fi
done

[ $failures -eq 0 ]
