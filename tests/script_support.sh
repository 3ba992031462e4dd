# What the script tests that drive the real program share: a work folder and the
# processes they start, cleaned up on exit; an X server of their own; ok/FAIL lines;
# waiting for a condition; and reading the simulator's log. Sourced, never run.

# Fails the test unless every named tool is on PATH.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL  $tool is not installed"; exit 1; }
  done
}

# Makes $work (named after $1) and removes it, and ends every pid in $pids, on exit.
start_work() {
  work=$(mktemp -d "/tmp/halvexterm-$1.XXXXXX")
  pids=()
  trap cleanup EXIT
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

# The program's identity, as the build generated it (the header CTest names in
# $HALVEX_IDENTITY): identity kCompanyName, identity kPortsVariable, ...
identity() {
  sed -n "s/^inline constexpr char $1\[\] = \"\(.*\)\";\$/\1/p" "${HALVEX_IDENTITY:?the identity header}"
}

# Starts an X server on a free display, `start_x [WIDTHxHEIGHT] [Xvfb options...]`
# (1024x768 by default); sets $display and $xserver.
start_x() {
  local size=${1:-1024x768} fd_file=$work/display.$RANDOM
  shift $(($# > 0 ? 1 : 0))
  Xvfb -displayfd 3 -nolisten tcp "$@" -screen 0 "${size}x24" 3>"$fd_file" 2>/dev/null &
  xserver=$!
  pids+=("$xserver")
  wait_for test -s "$fd_file" || { echo "FAIL  Xvfb did not start"; exit 1; }
  display=:$(head -n 1 "$fd_file")
}

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

# Waits up to 20 s for a command to succeed.
wait_for() {
  local _
  for _ in $(seq 400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The bytes the simulator's log says it received, as hex digits.
received_hex() {
  awk '{ for (i = 1; i <= NF; i++) if ($i == "rx") { for (j = i + 1; j <= NF && $j ~ /^[0-9a-f][0-9a-f]$/; j++) printf "%s", $j } }' "$1"
}
received_contains() { [[ $(received_hex "$1") == *"$2"* ]]; }
received_ends_with() { [[ $(received_hex "$1") == *"$2" ]]; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
