#!/usr/bin/env bash
# The program stopped from outside, as a real process with the simulated instrument, on
# a real X server and in a Wayland compositor: SIGTERM, SIGHUP and SIGINT while
# connected, and the X server or the compositor going away. Each must leave as Exit
# answered Yes does: LOCAL the last thing on the line, the setting saved (other groups
# kept), the port free for an ordinary user, and an exit status of the program's own (0
# for a signal), never a crash. On the way, the window must carry the desktop entry's
# names: the X11 class is its StartupWMClass, the Wayland app id its file name.
# Usage: session_end_check.sh <program> <simulator> <desktop entry>
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <program> <simulator> <desktop entry>" >&2
  exit 2
fi
program=$1 simulator=$2 desktop_entry=$3
source "$(dirname "$0")/script_support.sh"
need_tools Xvfb xdotool xprop setpriv timeout

start_work session

# Starts weston in a window of its own on $display, with a runtime folder of its own
# (private, as Wayland wants it). Its headless backend has no keyboard; this one takes
# the keys xdotool sends to its window. The kiosk shell and no input method keep it to
# a single process. Sets $runtime, $socket and $compositor, or returns 1 with $why set
# when weston cannot run here.
start_compositor() {
  runtime=$work/runtime.$RANDOM socket=halvex-wayland
  mkdir -m 0700 "$runtime"
  printf '[core]\nshell=kiosk-shell.so\n\n[input-method]\npath=\n' >"$runtime/weston.ini"
  DISPLAY=$display XDG_RUNTIME_DIR=$runtime weston --config="$runtime/weston.ini" \
    --backend=x11-backend.so --use-pixman --width=800 --height=600 --socket="$socket" \
    >"$runtime/weston.log" 2>&1 &
  compositor=$!
  pids+=("$compositor")
  if ! wait_for test -S "$runtime/$socket"; then
    why="weston did not start: $(tail -n 1 "$runtime/weston.log")"
    return 1
  fi
  local window
  window=$(DISPLAY=$display timeout 20 xdotool search --sync --classname '^weston')
  [ -n "$window" ] || { why="weston's window did not show"; return 1; }
  # Before any client: moving the X focus to it while a client runs sometimes left the
  # client without the keyboard (a leave and no enter after it).
  DISPLAY=$display xdotool windowfocus --sync "$window"
}

# The bytes the instrument received, as one string of hex digits.

local_hex=0a4c4f43414c0d0a  # LOCAL CR LF, on a line of its own
typed_hex=78              # the x typed once connected

# Starts the instrument and the program on $display, or in the compositor when
# $platform is wayland, and connects; sets $case_dir, $app, $device and $log, and
# $window on X11. Further arguments go before the program (env settings).
# The settings file of a case's configuration folder.
settings_file() { echo "$1/config/$(identity kCompanyName)/$(basename "$program").conf"; }

start_connected() {
  case_dir=$work/$1
  shift
  local ports=$case_dir/ports config=$case_dir/config
  log=$case_dir/instrument.log
  mkdir -p "$ports" "$config/$(identity kCompanyName)"
  # 7 is no setting the box can hold: only a save writes 0 over it.
  printf '[Other]\nkeep=1\n\n[Settings]\nQuietDisconnect=7\n' >"$(settings_file "$case_dir")"
  "$simulator" --ports "$ports" --com 1 --log "$log" ${sim_options:-} </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for test -L "$ports/COM1" || { fail "$case_dir: the simulator did not start"; return 1; }
  device=$(readlink -f "$ports/COM1")
  chmod 0666 "$device"  # so that only exclusive use could turn another user away

  # A background job starts with SIGINT ignored; the terminal is normally started with
  # every signal at its default.
  if [ "$platform" = wayland ]; then
    # libwayland's trace of the client's messages shows when the window has the
    # keyboard, and the app id it gave itself.
    XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
      XDG_CONFIG_HOME=$config env -u DISPLAY --default-signal=TERM,HUP,INT "$(identity kPortsVariable)=$ports" "$@" "$program" >"$case_dir/program.out" 2>&1 &
  else
    DISPLAY=$display XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb \
      env --default-signal=TERM,HUP,INT "$(identity kPortsVariable)=$ports" "$@" "$program" >"$case_dir/program.out" 2>&1 &
  fi
  app=$!
  pids+=("$app")
  if [ "$platform" = wayland ]; then
    if ! wait_for grep -qE 'wl_keyboard@[0-9]+\.enter\(' "$case_dir/program.out"; then
      fail "$case_dir: the window did not get the keyboard: $(tail -n 1 "$case_dir/program.out")"
      return 1
    fi
  else
    window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Halvex Terminal$' 2>/dev/null)
    if [ -z "$window" ]; then
      fail "$case_dir: the window did not show"
      return 1
    fi
  fi
  # Connect has the focus at start. The x waits in the queue while the connection is
  # made and then goes to the transcript, which only sends it once connected.
  DISPLAY=$display xdotool key Return x
  if ! wait_for received_ends_with "$log" "$typed_hex"; then
    fail "$case_dir: did not connect"
    return 1
  fi
}

# Pastes a 100 KB calibration table into the transcript, which has the focus once
# connected, and waits until its first line has reached the instrument. Started with
# sim_options="--read-rate 9600", the instrument takes it in about ten seconds.
paste_long() {
  local table=$case_dir/table.txt i
  for i in $(seq 0 7000); do printf 'CAL:PT %d,25.0\n' "$i"; done >"$table"
  DISPLAY=$display xclip -selection clipboard -i "$table"
  DISPLAY=$display xdotool key ctrl+v
  if ! wait_for received_contains "$log" "$(hex 'CAL:PT 0,25.0')"; then
    fail "$case_dir: the paste did not start"
    return 1
  fi
}

# Ends the program with $1 (a command) and waits for it; the session's end must take
# less than a second even while a long text goes out. Sets $status.
end_within_a_second() {
  local name=$1 started ms
  shift
  started=$(date +%s%N)
  "$@"
  wait "$app"
  status=$?
  ms=$((($(date +%s%N) - started) / 1000000))
  if [ "$ms" -lt 1000 ]; then
    pass "$name: ended ${ms} ms after the session's end"
  else
    fail "$name: ended ${ms} ms after the session's end, not within a second"
  fi
}

check_ended_cleanly() {  # name, exit status, expected status
  local name=$1 status=$2 expected=$3
  if [ "$status" -eq "$expected" ]; then
    pass "$name: exit status $status"
  else
    fail "$name: exit status $status, expected $expected (a crash or a signal shows as 128 and above)"
  fi
  # The simulator logs what it reads a moment after the program has gone.
  if wait_for received_ends_with "$log" "$local_hex"; then
    pass "$name: LOCAL, on a line of its own, is the last thing the instrument received"
  else
    fail "$name: the instrument received last: $(received_hex "$log" | tail -c 40)"
  fi
  local settings
  settings=$(settings_file "$case_dir")
  if grep -qx 'QuietDisconnect=0' "$settings" && grep -qx 'keep=1' "$settings"; then
    pass "$name: the setting is saved and the rest of the file kept"
  else
    fail "$name: settings file holds: $(tr '\n' ' ' <"$settings")"
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "skip  $name: becoming another user needs root"
  elif setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c "exec 3<>'$device'" 2>/dev/null; then
    pass "$name: an ordinary user can open the port afterwards"
  else
    fail "$name: an ordinary user cannot open $device afterwards"
  fi
}

entry_key() { sed -n "s/^$1=//p" "$desktop_entry"; }

platform=x11
start_x
for signal in TERM HUP INT; do
  start_connected "SIG$signal" || continue
  if [ "$signal" = TERM ]; then
    # WM_CLASS(STRING) = "<instance>", "<class>"
    class=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p')
    if [ -n "$class" ] && [ "$class" = "$(entry_key StartupWMClass)" ]; then
      pass "X11: the window's class $class is the desktop entry's StartupWMClass"
    else
      fail "X11: the window's class '$class' is not the desktop entry's StartupWMClass '$(entry_key StartupWMClass)'"
    fi
  fi
  kill -s "$signal" "$app"
  wait "$app"
  check_ended_cleanly "SIG$signal" $? 0
done

# Started with nohup's ignored SIGHUP, a logout leaves it running.
if start_connected "nohup" env --ignore-signal=HUP; then
  kill -s HUP "$app"
  DISPLAY=$display xdotool key y
  ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$app/status")
  if wait_for received_ends_with "$log" 79 && (( 0x$ignored & 1 )); then
    pass "nohup: SIGHUP stays ignored, still connected"
  else
    fail "nohup: SIGHUP was not left ignored (SigIgn $ignored)"
  fi
  kill -s TERM "$app"
  wait "$app"
  check_ended_cleanly "nohup, then SIGTERM" $? 0
fi

# The display goes away: the plugin's warning is the early sign; with warnings turned
# off, the exit it then calls still ends the session cleanly. Each case needs an X server
# of its own to lose.
for rules in "" "default.warning=false"; do
  name="display lost${rules:+ ($rules)}"
  start_x
  start_connected "$name" env QT_LOGGING_RULES="$rules" || continue
  kill "$xserver"
  wait "$app"
  check_ended_cleanly "$name" $? 1
done

# The same in the middle of a long paste to an instrument that reads slowly: the window
# is free, so the session ends at once, and LOCAL comes right after the line being sent.
sim_options="--read-rate 9600"
start_x
if start_connected "SIGTERM while pasting" && paste_long; then
  end_within_a_second "SIGTERM while pasting" kill -s TERM "$app"
  check_ended_cleanly "SIGTERM while pasting" "$status" 0
fi
start_x
if start_connected "display lost while pasting" && paste_long; then
  end_within_a_second "display lost while pasting" kill "$xserver"
  check_ended_cleanly "display lost while pasting" "$status" 1
fi
sim_options=""

# The same under Wayland, the compositor killed: its plugin reports the loss on a thread
# of its own and ends the process without exit handlers.
app_id=$(basename "$desktop_entry" .desktop)
if ! command -v weston >/dev/null; then
  echo "skip  Wayland: weston is not installed (Debian package weston)"
else
  platform=wayland
  for rules in "" "default.warning=false"; do
    name="compositor lost${rules:+ ($rules)}"
    start_x
    if ! start_compositor; then
      echo "skip  $name: $why"
      continue
    fi
    start_connected "$name" env QT_LOGGING_RULES="$rules" || continue
    if [ -z "$rules" ]; then
      if grep -qF "set_app_id(\"$app_id\")" "$case_dir/program.out"; then
        pass "Wayland: the window's app id is the desktop entry's name $app_id"
      else
        fail "Wayland: the window's app id is not $app_id: $(grep -o 'set_app_id(.*)' "$case_dir/program.out")"
      fi
    fi
    kill -KILL "$compositor"
    wait "$app"
    check_ended_cleanly "$name" $? 1
  done
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
