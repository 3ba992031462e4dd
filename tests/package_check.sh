#!/usr/bin/env bash
# Packs the build as its Debian package, in a folder of its own, and checks it as Debian
# would: lintian finds no error or warning, and the version the package, its changelog
# and its metainfo give is the one the About box shows (the generated version header).
# Usage: package_check.sh <cpack> <build folder> <generated version.h>
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <cpack> <build folder> <generated version.h>" >&2
  exit 2
fi
cpack=$1 build=$2 header=$3

work=$(mktemp -d /tmp/halvexterm-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL  cpack -G DEB"
  exit 1
fi
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL  cpack made no single .deb: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
pass "cpack -G DEB: $(basename "$deb")"

# The About box shows "v" and this.
about=$(sed -n 's/.*kShortVersion\[\] = "\([^"]*\)";.*/\1/p' "$header")
if [ -z "$about" ]; then
  fail "no kShortVersion in $header"
fi

version=$(dpkg-deb -f "$deb" Version)
# Less the package's revision, if it has one.
if [ "${version%-*}" = "$about" ]; then
  pass "package version $version is the About box's $about"
else
  fail "package version $version is not the About box's $about"
fi

tree=$work/tree
dpkg-deb -x "$deb" "$tree"
changelog=$tree/usr/share/doc/halvexterm/changelog.Debian.gz
if [ ! -f "$changelog" ]; then
  fail "usr/share/doc/halvexterm/changelog.Debian.gz is missing"
else
  entry=$(zcat "$changelog" | head -n 1)
  if [[ $entry == "halvexterm ($version) "* ]]; then
    pass "changelog's latest entry is $version"
  else
    fail "changelog's latest entry is not $version: $entry"
  fi
fi
release=$(python3 - "$tree"/usr/share/metainfo/*.metainfo.xml <<'PY'
import sys, xml.etree.ElementTree as ET
releases = ET.parse(sys.argv[1]).getroot().findall("releases/release")
print(releases[0].get("version") if releases else "")
PY
)
if [ "$release" = "$about" ]; then
  pass "metainfo's latest release is $about"
else
  fail "metainfo's latest release '$release' is not the About box's $about"
fi
for file in usr/share/man/man1/HalvexTerm.1.gz usr/share/doc/halvexterm/copyright; do
  if [ -f "$tree/$file" ]; then
    pass "$file is in the package"
  else
    fail "$file is missing from the package"
  fi
done

# Both README commands install lintian, so its absence is a failure, not a pass.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (Debian package lintian)"
elif lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1; then
  grep -v 'running with root privileges' "$work/lintian.log"
  # Informational tags (I:) are shown and pass; overridden ones (ui/package/
  # lintian-overrides, each with its reason) are not shown.
  pass "lintian: no errors or warnings"
else
  cat "$work/lintian.log"
  fail "lintian"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
