#!/usr/bin/env bash
# The program as a desktop citizen, on a real X server with a screen reader's bus:
# driven by keyboard alone from start to a sent command and back to Disconnect (Ctrl+Tab
# out of the transcript, where Tab goes to the instrument); the primary selection
# pasted into the command box with a middle click, from another program and from the
# transcript, and a middle click on the transcript sending nothing; and an AT-SPI
# listener hearing the reply and the typed keys.
# Usage: desktop_check.sh <program> <simulator>
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <program> <simulator>" >&2
  exit 2
fi
program=$1 simulator=$2
export HALVEX_PROGRAM_NAME
HALVEX_PROGRAM_NAME=$(basename "$program")
here=$(cd "$(dirname "$0")" && pwd)
# The system's Python, where python3-pyatspi lives, whatever python3 is first on PATH.
python=/usr/bin/python3
bus_launcher=/usr/libexec/at-spi-bus-launcher
source "$(dirname "$0")/script_support.sh"
need_tools Xvfb xdotool xclip dbus-run-session dbus-send timeout $python $bus_launcher
$python -c 'import pyatspi' 2>/dev/null || { echo "FAIL  python3-pyatspi is not installed"; exit 1; }

# A session bus of our own, so that no desktop's screen reader or bus is touched.
if [ -z "${DESKTOP_CHECK_BUS:-}" ]; then
  DESKTOP_CHECK_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

start_work desktop

# How often the instrument was asked who it is: once per connection.
identity_queries() { received_hex "$log" | grep -o "$(hex '*IDN?')" | wc -l; }
connected_twice() { [ "$(identity_queries)" -eq 2 ]; }
heard() { grep -qs -- "$1" "$events"; }

# The accessibility bus, as a desktop session starts it.
"$bus_launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for a11y_bus || { echo "FAIL  the accessibility bus did not start"; exit 1; }

start_x
export DISPLAY=$display

events=$work/events
$python "$here/desktop_check.py" listen "$events" >"$work/listener.out" 2>&1 &
pids+=($!)
wait_for heard listening || { echo "FAIL  the AT-SPI listener did not start"; cat "$work/listener.out"; exit 1; }

ports=$work/ports config=$work/config log=$work/instrument.log
mkdir -p "$ports" "$config"
"$simulator" --ports "$ports" --com 1 --log "$log" </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for test -L "$ports/COM1" || { echo "FAIL  the simulator did not start"; exit 1; }

# Accessibility on as a running screen reader would switch it on.
env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$config" "$(identity kPortsVariable)=$ports" \
  QT_QPA_PLATFORM=xcb "$program" >"$work/program.out" 2>&1 &
pids+=($!)
if ! timeout 20 xdotool search --sync --onlyvisible --name '^Halvex Terminal$' >/dev/null 2>&1; then
  echo "FAIL  the window did not show"
  cat "$work/program.out"
  exit 1
fi

# --- Keyboard only ---

# Connect has the focus at start; once connected the transcript has it.
xdotool key space
wait_for received_ends_with "$log" "$(hex 'ERR?')0d0a" || fail "Space on Connect did not connect"
xdotool key x Tab Return
if wait_for received_ends_with "$log" "$(hex x)090d"; then
  pass "transcript: x, Tab and Enter went to the instrument"
else
  fail "transcript: the instrument received $(received_hex "$log" | tail -c 40)"
fi

# Out of the transcript backwards: Send, then the command box.
xdotool key ctrl+shift+Tab shift+Tab
xdotool type 'TEC:T:ACT?'
xdotool key Return
command_hex=$(hex 'TEC:T:ACT?')0d0a
if wait_for received_ends_with "$log" "$command_hex"; then
  pass "Ctrl+Shift+Tab, Shift+Tab: the command box sent its line"
else
  fail "command box: the instrument received $(received_hex "$log" | tail -c 40)"
fi

# Forwards from the command box: Send, then the transcript again.
xdotool key ctrl+Tab ctrl+Tab q
if wait_for received_ends_with "$log" "${command_hex}$(hex q)"; then
  pass "Ctrl+Tab, Ctrl+Tab: back in the transcript"
else
  fail "transcript after Ctrl+Tab: the instrument received $(received_hex "$log" | tail -c 40)"
fi

# Back to Disconnect: Send, the command box, Exit, the port list, Disconnect. Space there
# disconnects; Space again connects anew, which asks the instrument who it is again.
xdotool key ctrl+shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
xdotool key space
if wait_for connected_twice; then
  pass "Shift+Tab to Disconnect: Space disconnected, and Space again connected anew"
else
  fail "Disconnect by keyboard: $(identity_queries) identity queries"
fi

# --- What a screen reader hears ---

# The transcript tells a screen reader what arrives at most once a second, so the steps
# above, which came faster, were heard in summary. After a quiet second: a command
# line's echo and its reply, then a key typed into the transcript.
sleep 1.5
xdotool key ctrl+shift+Tab shift+Tab
xdotool type 'TEC:T:ACT?'
xdotool key Return
wait_for grep -qE "text-changed:insert\|Transcript\|[0-9]+\|'[^']*[0-9]+\.[0-9]+\\\\r\\\\n" "$events"
sleep 1.5
xdotool key ctrl+Tab ctrl+Tab q

# The port list is named by its label, as a screen reader names a list.
port_lists=$($python "$here/desktop_check.py" labels "combo box" 2>&1)
if grep -qx "COM1: Port" <<<"$port_lists"; then
  pass "AT-SPI: the port list is labelled Port"
else
  fail "AT-SPI: no list of COM1 labelled Port among: $port_lists"
fi

# A screen reader speaks text that arrives unprompted in a terminal.
transcript_role=$($python "$here/desktop_check.py" role Transcript 2>&1)
if [ "$transcript_role" = terminal ]; then
  pass "AT-SPI: the transcript is a terminal, whose arrivals a screen reader speaks"
else
  fail "AT-SPI: the transcript's role is '$transcript_role', not terminal"
fi

if wait_for heard "text-changed:insert|Transcript|.*TEC:T:ACT?"; then
  pass "AT-SPI: the transcript's new text was heard"
else
  fail "AT-SPI: no insert heard in the transcript"
fi
if wait_for grep -qE "text-changed:insert\|Transcript\|[0-9]+\|'[^']*[0-9]+\.[0-9]+\\\\r\\\\n" "$events"; then
  pass "AT-SPI: the instrument's reply was heard"
else
  fail "AT-SPI: the reply was not heard"
fi
if heard "text-changed:insert|Command|" && heard "text-caret-moved|Command|10|" &&
  heard "text-changed:insert|Transcript|[0-9]*|'[^']*q'"; then
  pass "AT-SPI: keys typed into the command box and the transcript were heard, with the caret"
else
  fail "AT-SPI: typed keys were not heard"
  grep -v caret "$events" | tail -n 10
fi

# --- The primary selection ---

read -r box_x box_y < <($python "$here/desktop_check.py" where Command) || fail "no control named Command"
read -r transcript_x transcript_y < <($python "$here/desktop_check.py" where Transcript) || fail "no Transcript"

# Empties the command box with Ctrl+Backspace (a selection would become the primary).
empty_box() {
  xdotool mousemove "$box_x" "$box_y" click 1
  xdotool key End ctrl+BackSpace ctrl+BackSpace ctrl+BackSpace
}

# Another program's selection: only its first line is pasted, at the click.
empty_box
printf 'LAS:LDI 12.5\nLAS:OUT 1' | xclip -selection primary -i
xdotool mousemove "$box_x" "$box_y" click 2
xdotool key Return
if wait_for received_ends_with "$log" "$(hex 'LAS:LDI 12.5')0d0a"; then
  pass "middle click: another program's selection pasted into the command box and sent"
else
  fail "middle click: the instrument received $(received_hex "$log" | tail -c 40)"
fi

# A word double-clicked in the transcript becomes the primary selection.
read -r word_x word_y < <($python "$here/desktop_check.py" word Transcript Halvex) || fail "no word to select"
xdotool mousemove "$word_x" "$word_y" click --repeat 2 1
if wait_for test "$(xclip -o -selection primary 2>/dev/null)" = Halvex; then
  pass "selection: a word selected in the transcript is the primary selection"
else
  fail "selection: the primary selection holds '$(xclip -o -selection primary 2>/dev/null)'"
fi

# A middle click on the transcript sends nothing: the next key is the next byte.
before=$(received_hex "$log")
xdotool mousemove "$transcript_x" "$transcript_y" click 2
xdotool key z
if wait_for received_ends_with "$log" "$(hex z)" && [ "$(received_hex "$log")" = "${before}$(hex z)" ]; then
  pass "middle click on the transcript sent nothing"
else
  fail "middle click on the transcript: the instrument received $(received_hex "$log" | tail -c 40)"
fi

empty_box
xdotool mousemove "$box_x" "$box_y" click 2
xdotool key Return
if wait_for received_ends_with "$log" "$(hex Halvex)0d0a"; then
  pass "middle click: the transcript's selection pasted into the command box and sent"
else
  fail "middle click: the instrument received $(received_hex "$log" | tail -c 40)"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
