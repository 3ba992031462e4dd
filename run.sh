#!/usr/bin/env bash
# Installs what is missing, builds, and runs the terminal against a simulated
# instrument published as COM1 in a ports folder of its own. Arguments go to the
# simulator (see build/halvex-sim --help), e.g. ./run.sh --speeds 9600.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
halvex_ensure_packages

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target HalvexTerm halvex-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
No display to show the terminal window on. On a machine without one, run it under a
virtual X server:
    sudo apt-get install xvfb
    xvfb-run -a ./run.sh
MSG
  exit 1
fi

ports=$(mktemp -d /tmp/halvexterm-ports.XXXXXX)
log="$ports/instrument.log"
./build/halvex-sim --ports "$ports" --com 1 --log "$log" "$@" </dev/null &
sim=$!
cleanup() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -rf "$ports"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -L "$ports/COM1" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.05
done
if [ ! -L "$ports/COM1" ]; then
  echo "The simulated instrument did not start; see the messages above." >&2
  exit 1
fi
echo "Simulated instrument on COM1 (pid $sim); it logs what it receives to $log"
echo "Pull its adapter out with: kill -USR1 $sim   and plug it back in with: kill -USR2 $sim"
HALVEXTERM_PORTS="$ports" ./build/HalvexTerm
