#!/usr/bin/env bash
# Without a display the program says so in one line and ends with status 1, whether no
# display is named or the one named cannot be reached; never an abort.
# Usage: no_display_check.sh <program>
set -uo pipefail
program=$1
failures=0
for case in "none named" "one that is not there"; do
  if [ "$case" = "none named" ]; then
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1 </dev/null)
  else
    out=$(env -u WAYLAND_DISPLAY DISPLAY=:97 QT_QPA_PLATFORM=xcb "$program" 2>&1 </dev/null)
  fi
  status=$?
  lines=$(grep -cv 'XDG_RUNTIME_DIR' <<<"$out")
  if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && grep -q "no display" <<<"$out"; then
    echo "ok    $case: status 1, one line: $(grep -v XDG_RUNTIME_DIR <<<"$out")"
  else
    echo "FAIL  $case: status $status, $lines lines: $out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
