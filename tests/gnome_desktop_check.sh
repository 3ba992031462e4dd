#!/usr/bin/env bash
# Two instruments on a desktop set up as GNOME sets it up (GTK's platform theme, a 14 pt
# GTK font) on a 1280x800 screen: each window fits the screen, is found by the port and
# speed in its title, and Esc then Enter leaves it, sending LOCAL, while the other one
# stays connected.
# Usage: gnome_desktop_check.sh <program> <simulator>
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <program> <simulator>" >&2
  exit 2
fi
program=$1 simulator=$2
source "$(dirname "$0")/script_support.sh"
need_tools Xvfb xdotool timeout
start_work gnome

start_x 1280x800
export DISPLAY=$display

config=$work/config
mkdir -p "$config/gtk-3.0"
printf '[Settings]\ngtk-font-name=DejaVu Sans 14\n' >"$config/gtk-3.0/settings.ini"

# One instrument per terminal, each in a ports folder of its own: a laser driver on COM3
# that answers at 38400 baud, a temperature controller on COM4 that answers only at 9600.
declare -A program_pid log
start_instrument() {  # <com> <simulator options...>
  local com=$1 ports=$work/ports$1
  shift
  mkdir -p "$ports"
  log[$com]=$work/instrument$com.log
  "$simulator" --ports "$ports" --com "$com" --log "${log[$com]}" "$@" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for test -L "$ports/COM$com" || { echo "FAIL  the simulator on COM$com did not start"; exit 1; }
  env XDG_CONFIG_HOME="$config" QT_QPA_PLATFORMTHEME=gtk3 QT_QPA_PLATFORM=xcb \
    "$(identity kPortsVariable)=$ports" "$program" >"$work/program$com.out" 2>&1 &
  program_pid[$com]=$!
  pids+=($!)
}
start_instrument 3
start_instrument 4 --speeds 9600
renamed() { [ "$(xdotool getwindowname "$1")" != "Halvex Terminal" ]; }
not_running() { ! kill -0 "$1" 2>/dev/null; }
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
two_windows() { [ "$(windows '^Halvex Terminal$' | wc -l)" -eq 2 ]; }
if ! wait_for two_windows; then
  echo "FAIL  the two windows did not show"
  cat "$work"/program*.out
  exit 1
fi

# Connect has the focus at start; Space on it connects that window's instrument.
for window in $(windows '^Halvex Terminal$'); do
  xdotool windowfocus --sync "$window" key space
  wait_for renamed "$window"
done

declare -A title=([3]="Halvex Terminal — COM3, 38400 baud" [4]="Halvex Terminal — COM4, 9600 baud")
for com in 3 4; do
  found=$(windows "^${title[$com]}\$")
  if [ "$(wc -w <<<"$found")" -eq 1 ]; then
    pass "xdotool search --name finds the window of COM$com: ${title[$com]}"
  else
    fail "no single window titled '${title[$com]}': $(for w in $(windows Halvex); do xdotool getwindowname "$w"; done)"
  fi
  eval "$(xdotool getwindowgeometry --shell "$found")"
  if [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ] && [ "$WIDTH" -gt 1000 ]; then
    pass "COM$com: ${WIDTH}x${HEIGHT} at $X,$Y fits the 1280x800 screen, with the large font"
  else
    fail "COM$com: ${WIDTH}x${HEIGHT} at $X,$Y on a 1280x800 screen"
  fi
done

# Esc asks, Enter answers Yes: the instrument gets LOCAL on a line of its own and the
# program ends; the other instrument's window stays, connected.
leave() {  # <com>
  local com=$1 window
  window=$(windows "^${title[$com]}\$")
  xdotool windowfocus --sync "$window" key Escape
  wait_for windows '^HalvexTerm$' >/dev/null || { fail "COM$com: Esc asked nothing"; return; }
  xdotool windowfocus --sync "$(windows '^HalvexTerm$' | head -n 1)" key Return
  if ! wait_for received_ends_with "${log[$com]}" "$(hex $'\nLOCAL\r\n')"; then
    fail "COM$com: after Esc and Enter the instrument received $(received_hex "${log[$com]}" | tail -c 40)"
  elif ! wait_for not_running "${program_pid[$com]}"; then
    fail "COM$com: the program still runs after Esc and Enter"
  else
    wait "${program_pid[$com]}"
    local status=$?
    if [ "$status" -eq 0 ]; then
      pass "COM$com: Esc then Enter left with status 0, and the instrument got LOCAL"
    else
      fail "COM$com: the program ended with status $status"
      cat "$work/program$com.out"
    fi
  fi
}
leave 3
if [ -n "$(windows "^${title[4]}\$")" ]; then
  pass "the window of COM4 stays, connected"
else
  fail "the window of COM4 went with the other one"
fi
leave 4

exit $((failures > 0))
