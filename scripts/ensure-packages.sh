#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced by run.sh and test.sh. qt6-svg-dev renders the scalable icon in its test;
# x11-xkb-utils (setxkbmap) and libx11-data (the locales' compose tables) serve the test
# that types with a German layout; qt6-base-private-dev the tests that switch
# accessibility on offscreen; xclip, dbus-daemon, dbus-bin, at-spi2-core and
# python3-pyatspi the test that pastes the primary selection and listens as a screen
# reader does; qt6-gtk-platformtheme the tests on a desktop set up as GNOME's.

halvex_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-wayland fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev desktop-file-utils appstream lintian gzip python3
  xvfb xdotool x11-utils weston clang-format
  x11-xkb-utils libx11-data
  xclip dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  qt6-gtk-platformtheme
)

halvex_ensure_packages() {
  local missing=() pkg
  for pkg in "${halvex_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Run this as root, or install these packages first: ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
