#!/usr/bin/env python3
"""A paced stream played to a serial terminal as a user runs it: its own process, the
instrument another, a pseudo-terminal between them.

Starts the simulated instrument on a pseudo-terminal, starts the terminal given after
"--" with the pseudo-terminal's path in place of "{port}" (and the simulator's ports
folder in place of "{ports}"), presses the keys given with --keys in it and waits until
the instrument has received the text given with --connected; then streams the
simulator's numbered 64-byte lines at each rate in turn and prints the CPU of the
terminal (its whole process tree) and of the X server it draws through over the same
windows as halvex-bench-receive's paced phase: a settling second, then the measured
seconds.

  peer_stream.py --sim build/halvex-sim [--seconds 20] [--home-file PATH=FILE]
                 -- gtkterm --port {port} ...
  peer_stream.py --sim build/halvex-sim --keys space --connected 'ERR?'
                 -- env HALVEXTERM_PORTS={ports} build/HalvexTerm

Run it on an X server (xvfb-run). The terminal never sees another device than the
pseudo-terminal it is given.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

LINE_LENGTH = 64
RATES = (960, 11520, 46080)
SETTLE_SECONDS = 1.0
START_SECONDS = 3.0
CONNECT_SECONDS = 10.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system CPU of a process, in seconds; 0 for one that is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    # After the name: state is field 3, utime and stime 14 and 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def process_tree(root):
    """The process and its descendants, as they stand now."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def wait_for_text(log, text, seconds):
    """Whether the simulator's log shows `text` received within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(log, errors="replace") as f:
                if any(" rx " in line and text in line for line in f):
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def x_server_pid():
    """The X server serving $DISPLAY (as xvfb-run starts "Xvfb :99 ...")."""
    display = os.environ.get("DISPLAY", "").split(".")[0]
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                args = cmdline.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if os.path.basename(args[0]) in ("Xvfb", "Xorg", "X") and display in args[1:]:
            return int(entry)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--home-file", action="append", default=[], metavar="PATH=FILE",
                        help="copy FILE to PATH in the terminal's home before it starts")
    parser.add_argument("--keys", nargs="*", default=[], help="keys (as xdotool names them) pressed once it shows")
    parser.add_argument("--connected", help="wait until the instrument has received this text")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command or not any("{port}" in arg or "{ports}" in arg for arg in command):
        sys.exit("peer_stream.py: give the terminal's command after --, with {port} for the device "
                 "or {ports} for the ports folder")
    xserver = x_server_pid()
    if xserver is None:
        sys.exit("peer_stream.py: no X server found for DISPLAY; run it under xvfb-run")

    with tempfile.TemporaryDirectory(prefix="halvex-peer-") as scratch:
        ports = os.path.join(scratch, "ports")
        home = os.path.join(scratch, "home")
        os.makedirs(ports)
        os.makedirs(home)
        for pair in options.home_file:
            path, source = pair.split("=", 1)
            os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
            shutil.copyfile(source, os.path.join(home, path))
        # A home of its own: the terminal starts from its defaults, and writes nothing
        # into the user's settings.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        log = os.path.join(scratch, "instrument.log")
        sim = subprocess.Popen([options.sim, "--ports", ports, "--com", "1", "--log", log], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True, env=env)
        link = os.path.join(ports, "COM1")
        deadline = time.monotonic() + 10
        while not os.path.islink(link):
            if time.monotonic() > deadline or sim.poll() is not None:
                sys.exit("peer_stream.py: the simulator did not publish COM1")
            time.sleep(0.05)
        device = os.path.realpath(link)
        if not device.startswith("/dev/pts/"):
            sys.exit(f"peer_stream.py: COM1 is {device}, not a pseudo-terminal")
        peer = subprocess.Popen([arg.replace("{ports}", ports).replace("{port}", device) for arg in command],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(START_SECONDS)
            if peer.poll() is not None:
                sys.exit(f"peer_stream.py: {command[0]} exited at once ({peer.returncode})")
            if options.keys:
                subprocess.run(["xdotool", "key", *options.keys], check=True)
            if options.connected and not wait_for_text(log, options.connected, CONNECT_SECONDS):
                sys.exit(f"peer_stream.py: the instrument never received {options.connected!r}")
            name = next((os.path.basename(arg) for arg in command if "=" not in arg and arg != "env"), command[0])
            print(f"{name} on {device}, X server {xserver}")
            for rate in RATES:
                lines = int(rate * (options.seconds + SETTLE_SECONDS + 1) / LINE_LENGTH)
                sim.stdin.write(f"stream {lines} {rate}\n")
                sim.stdin.flush()
                time.sleep(SETTLE_SECONDS)
                tree = process_tree(peer.pid)
                started = time.monotonic()
                peer0 = sum(cpu_seconds(pid) for pid in tree)
                x0 = cpu_seconds(xserver)
                time.sleep(options.seconds)
                seconds = time.monotonic() - started
                peer_cpu = (sum(cpu_seconds(pid) for pid in tree) - peer0) / seconds * 100
                x_cpu = (cpu_seconds(xserver) - x0) / seconds * 100
                print(f"Paced at {rate} B/s: CPU {peer_cpu:.3f} % the terminal, {x_cpu:.3f} % the X server "
                      f"(with the terminal {peer_cpu + x_cpu:.3f} %)", flush=True)
                # The rest of this rate's lines go before the next rate starts.
                time.sleep(1.5)
        finally:
            peer.terminate()
            try:
                peer.wait(5)
            except subprocess.TimeoutExpired:
                peer.kill()
            sim.stdin.write("quit\n")
            sim.stdin.close()
            sim.wait(5)


if __name__ == "__main__":
    main()
