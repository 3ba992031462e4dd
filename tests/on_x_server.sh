#!/usr/bin/env bash
# Runs a command with a private X server as its display: for tests that draw offscreen
# but load what opens the display anyway, such as GTK's platform theme.
# Usage: on_x_server.sh <command> [arguments...]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
source "$(dirname "$0")/script_support.sh"
need_tools Xvfb
start_work x-server

start_x 1280x800
DISPLAY=$display "$@"
