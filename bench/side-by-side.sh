#!/bin/bash
# HalvexTerm beside GtkTerm on the same paced stream, each as a user runs it: the
# program its own process, the simulated instrument another, writing 64-byte lines to a
# pseudo-terminal at 960, 11,520 and 46,080 B/s; each on its own Xvfb, CPU of the
# terminal and of the X server over the same windows, the two interleaved run by run.
# Prints each run's figures, then the medians, spreads and ratios.
#
#   bench/side-by-side.sh [RUNS] [SECONDS]     (default 5 runs of 20 s a rate)
#
# Builds HalvexTerm and halvex-sim in ./build (BUILD=dir for another folder).
# GtkTerm is installed here, with apt-get, when it is missing; nothing else installs it.
# It is started with its port option naming the simulator's pseudo-terminal, in a
# private mount namespace where the machine's serial devices are /dev/null, so that no
# default of its own can reach a real port (which needs root).
set -euo pipefail

runs=${1:-5}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
out=$(mktemp -d /tmp/halvex-side-by-side-XXXXXX)
trap 'rm -rf "$out"' EXIT

# shellcheck source=../scripts/ensure-packages.sh
source "$root/scripts/ensure-packages.sh"
halvex_ensure_packages
if ! command -v gtkterm >/dev/null; then
    sudo_if_needed=()
    [ "$(id -u)" -eq 0 ] || sudo_if_needed=(sudo)
    "${sudo_if_needed[@]}" apt-get install -y --no-install-recommends gtkterm
fi

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target HalvexTerm halvex-sim >/dev/null

# GtkTerm looks its port up in udev and closes a device that has no sysfs entry, as no
# pseudo-terminal has: in the namespace below, entries for the pseudo-terminals are laid
# out on a tmpfs over /sys/dev/char, and a preloaded shim reports that tmpfs as sysfs.
gcc -shared -fPIC -O2 -o "$out/pty_shim.so" "$root/bench/peer/pty_shim.c" -ldl
# Its settings file, so that it starts without asking anything; its port is a device
# that reaches nothing, and the port option overrides it in any case.
printf '[default]\nport = /dev/null\nspeed = 38400\n' >"$out/gtktermrc"

# A private mount namespace (as root) where every serial device of the machine is
# /dev/null and the pseudo-terminals have sysfs entries.
guarded() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "side-by-side.sh: run it as root, for the private mount namespace GtkTerm runs in" >&2
        exit 1
    fi
    unshare -m --propagation private bash -c '
        set -e
        for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
            [ -e "$device" ] && mount --bind /dev/null "$device"
        done
        keep=$(mktemp -d)
        cp -a /sys/dev/char/. "$keep/"
        mount -t tmpfs none /sys/dev/char
        cp -a "$keep/." /sys/dev/char/
        rm -rf "$keep"
        for minor in $(seq 0 255); do
            entry=/sys/dev/char/136:$minor
            mkdir -p "$entry"
            printf "MAJOR=136\nMINOR=%d\nDEVNAME=pts/%d\n" "$minor" "$minor" >"$entry/uevent"
            ln -s /sys/class/tty "$entry/subsystem"
        done
        exec "$@"' guarded "$@"
}

xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
for run in $(seq "$runs"); do
    echo "== run $run of $runs"
    # Connect has the focus at start: Space connects, and the instrument then gets its
    # last question of the connection.
    "${xvfb[@]}" python3 "$root/bench/peer_stream.py" --sim "$build/halvex-sim" --seconds "$seconds" \
        --keys space --connected 'ERR?' -- env HALVEXTERM_PORTS='{ports}' "$build/HalvexTerm" \
        | tee "$out/halvex.$run"
    guarded "${xvfb[@]}" python3 "$root/bench/peer_stream.py" --sim "$build/halvex-sim" --seconds "$seconds" \
        --home-file ".config/.gtktermrc=$out/gtktermrc" \
        -- env LD_PRELOAD="$out/pty_shim.so" gtkterm --port '{port}' --speed 38400 | tee "$out/peer.$run"
done

python3 - "$out" "$runs" <<'EOF'
import re, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
rates = (960, 11520, 46080)
ours = {rate: [] for rate in rates}
peer = {rate: [] for rate in rates}
for run in range(1, runs + 1):
    for name, figures in (("halvex", ours), ("peer", peer)):
        for line in open(f"{out}/{name}.{run}"):
            m = re.search(r"Paced at (\d+) B/s: CPU ([\d.]+) % the terminal, ([\d.]+) % the X server", line)
            if m:
                figures[int(m.group(1))].append((float(m.group(2)), float(m.group(3))))

def cell(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"

print(f"\nCPU %, medians of {runs} runs (lowest-highest): the terminal, the X server, both")
print(f"{'line rate':>12}  {'':>9}{'terminal':>18}  {'X server':>18}  {'both':>18}")
for rate in rates:
    if not ours[rate] or not peer[rate]:
        sys.exit(f"no figures at {rate} B/s")
    for name, figures in (("HalvexTerm", ours[rate]), ("GtkTerm", peer[rate])):
        print(f"{rate:>8} B/s  {name:>10} {cell([t for t, x in figures]):>18}  {cell([x for t, x in figures]):>18}"
              f"  {cell([t + x for t, x in figures]):>18}")
    both = lambda figures: statistics.median([t + x for t, x in figures])
    print(f"{'':>12}  ratio of the medians of both: {both(ours[rate]) / both(peer[rate]):.2f}")
EOF
