#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what a desktop finds there: the
# program, a valid desktop entry and metainfo, the icon at each size a desktop or software
# centre asks for and as SVG.
# Usage: install_check.sh <cmake> <build folder> <application id> <program file name>
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 <cmake> <build folder> <application id> <program file name>" >&2
  exit 2
fi
cmake=$1 build=$2 app_id=$3 program=$4

prefix=$(mktemp -d /tmp/halvexterm-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  echo "FAIL  cmake --install $build"
  exit 1
fi
pass "cmake --install $build --prefix $prefix"

binary=$prefix/bin/$program
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml

if [ -f "$binary" ] && [ -x "$binary" ]; then
  pass "bin/$program is an executable file"
else
  fail "bin/$program is missing or not executable"
fi
# It runs with the rights of whoever starts it.
if [ -u "$binary" ] || [ -g "$binary" ]; then
  fail "bin/$program is set-user-id or set-group-id"
else
  pass "bin/$program asks for no extra rights (no setuid or setgid bit)"
fi

if [ ! -f "$desktop" ]; then
  fail "share/applications/$app_id.desktop is missing"
elif ! command -v desktop-file-validate >/dev/null; then
  fail "desktop-file-validate not found (Debian package desktop-file-utils)"
elif output=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$output" ]; then
  pass "desktop-file-validate $app_id.desktop"
else
  echo "$output"
  fail "desktop-file-validate $app_id.desktop"
fi

if [ ! -f "$metainfo" ]; then
  fail "share/metainfo/$app_id.metainfo.xml is missing"
elif ! command -v appstreamcli >/dev/null; then
  echo "skip  appstreamcli validate: appstreamcli not found (Debian package appstream)"
elif output=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
  pass "appstreamcli validate --no-net $app_id.metainfo.xml"
else
  echo "$output"
  fail "appstreamcli validate --no-net $app_id.metainfo.xml"
fi

# Width, height and colour type from the PNG header; the panel's rounded corners need
# an alpha channel (colour type 6).
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ ! -f "$icon" ]; then
    fail "icon ${size}x${size} is missing"
    continue
  fi
  header=$(python3 - "$icon" <<'PY'
import sys
data = open(sys.argv[1], "rb").read(26)
if len(data) < 26 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    print("not-png")
else:
    print(int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"), data[25])
PY
)
  if [ "$header" = "$size $size 6" ]; then
    pass "icon ${size}x${size}: PNG of $size x $size pixels with alpha"
  else
    fail "icon ${size}x${size}: expected a $size x $size RGBA PNG, header says: $header"
  fi
done

svg=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
if [ ! -f "$svg" ]; then
  fail "icon scalable/apps/$app_id.svg is missing"
elif root=$(python3 -c 'import sys, xml.etree.ElementTree as ET; print(ET.parse(sys.argv[1]).getroot().tag)' "$svg" 2>&1) &&
     [ "$root" = "{http://www.w3.org/2000/svg}svg" ]; then
  pass "icon scalable: an SVG document"
else
  fail "icon scalable: not an SVG document: $root"
fi

if [ -f "$desktop" ]; then
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  if [ "$icon_name" = "$app_id" ] && [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ]; then
    pass "desktop entry Icon=$icon_name names the installed icon"
  else
    fail "desktop entry Icon=$icon_name does not name the installed icon $app_id"
  fi
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  if [ "$exec_name" = "$program" ]; then
    pass "desktop entry Exec=$exec_name names the installed program"
  else
    fail "desktop entry Exec=$exec_name does not name the installed program $program"
  fi
  # Qt makes the program's file name the class in its X11 windows' WM_CLASS; a shell
  # finds the entry of such a window by this key.
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  if [ "$wm_class" = "$program" ]; then
    pass "desktop entry StartupWMClass=$wm_class is the program's window class"
  else
    fail "desktop entry StartupWMClass=$wm_class is not the program's window class $program"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
