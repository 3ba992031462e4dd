#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in a normal build and in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
halvex_ensure_packages

jobs=$(nproc)
build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 120
}

build build
build build-asan -DHALVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

status=0
echo "== Tests =="
run_tests build || status=1
echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build-asan || status=1
exit $status
