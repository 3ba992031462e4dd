#!/usr/bin/env bash
# Dead keys, Compose and AltGr on a real X server with a German layout, typed with
# xdotool into the real program: into the command box (then Enter sends the line) and
# into the transcript (each character straight to the instrument). The simulated
# instrument's log must show the composed characters as Windows-1252 bytes, and a
# character outside the code page (Compose - > gives U+2192) must send nothing at all.
# Usage: compose_check.sh <program> <simulator>
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <program> <simulator>" >&2
  exit 2
fi
program=$1 simulator=$2
source "$(dirname "$0")/script_support.sh"
need_tools Xvfb xdotool setxkbmap timeout

start_work compose


# -noreset: the layout set below would go with the server's reset when its last client,
# setxkbmap itself, disconnects.
start_x 1024x768 -noreset
export DISPLAY=$display

# German: dead circumflex left of 1, dead acute left of Backspace, AltGr as third level.
# Right Ctrl becomes Compose, so that xdotool finds Multi_key on a key of its own
# rather than remapping a spare key code while the program reads the map.
if ! setxkbmap de -option compose:rctrl; then
  echo "FAIL  setxkbmap could not load the German layout"
  exit 1
fi

ports=$work/ports config=$work/config log=$work/instrument.log
mkdir -p "$ports" "$config"
"$simulator" --ports "$ports" --com 1 --log "$log" </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for test -L "$ports/COM1" || { echo "FAIL  the simulator did not start"; exit 1; }

# The compose table is the locale's, here a UTF-8 one as on a usual desktop. No input
# method module is named, so Qt's xcb plugin takes its own compose input context, as it
# does for a user without an input method daemon. HOME is ours: no ~/.XCompose counts.
env -u QT_IM_MODULE -u QT_IM_MODULES -u XCOMPOSEFILE LC_ALL=C.UTF-8 HOME="$work" \
  XDG_CONFIG_HOME="$config" "$(identity kPortsVariable)=$ports" QT_QPA_PLATFORM=xcb \
  "$program" >"$work/program.out" 2>&1 &
app=$!
pids+=("$app")
if ! timeout 20 xdotool search --sync --onlyvisible --name '^Halvex Terminal$' >/dev/null 2>&1; then
  echo "FAIL  the window did not show"
  cat "$work/program.out"
  exit 1
fi

# ^ e-acute euro copyright, each composed; then Compose - > (U+2192), which the code
# page cannot hold.
type_composed() {
  xdotool key --clearmodifiers dead_circumflex space dead_acute e ISO_Level3_Shift+e Multi_key o c \
    Multi_key minus greater
}
composed_hex=5ee980a9

# Connect has the focus at start; three tabs lead to the command box. Enter there
# connects, sends the line and puts the focus in the transcript.
xdotool key Tab Tab Tab
type_composed
xdotool key Return
if wait_for received_contains "$log" "${composed_hex}0d0a"; then
  pass "command box: the line went out as ^ é € © (5e e9 80 a9), the arrow left out"
else
  fail "command box: the instrument received $(received_hex "$log" | tail -c 80)"
fi

type_composed
xdotool key x
if wait_for received_ends_with "$log" "${composed_hex}78"; then
  pass "transcript: ^ é € © went out as typed (5e e9 80 a9), the arrow left out"
else
  fail "transcript: the instrument received last $(received_hex "$log" | tail -c 80)"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
