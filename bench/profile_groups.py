#!/usr/bin/env python3
"""Sorts a perf profile of the terminal into the groups a reader asks about.

  perf record -e cpu-clock -g -p $(pgrep -f halvex-bench-receive) -o perf.data -- sleep 12
  perf script -i perf.data | bench/profile_groups.py

  perf record -e cpu-clock -g -p $(pgrep -x HalvexTerm) -o perf.data -- sleep 12
  perf script -i perf.data | bench/profile_groups.py --whole-process

Each sample goes to the group of the innermost frame that names one (kernel samples by
the system call they are in). In the in-process benchmark the simulator's thread is
left out; the program a user runs (peer_stream.py) has none, so --whole-process counts
every thread. Figures are shares of the terminal's samples.
"""

import collections
import re
import sys

# First match wins, innermost frame first.
GROUPS = [
    # Switching tasks: on a virtual machine, mostly the hypervisor's share of a wake-up.
    ("switching tasks (wake-ups)", r"\b(finish_task_switch|__schedule|poll_freewait|try_to_wake_up)\b"),
    ("serial reads", r"(\b(ksys_read|__x64_sys_read|n_tty_read|tty_read)\b|\sread\+)"),
    ("event loop (poll and wake-ups, kernel)",
     r"(\b(do_sys_poll|__x64_sys_poll|__x64_sys_ppoll|eventfd_|__x64_sys_futex|schedule)\b|\s__poll\+)"),
    ("flushing to the X server", r"(sock_sendmsg|unix_stream|__sys_sendmsg|__sys_recvmsg|libxcb|XcbQpa|QXcb|xcb_|QBackingStore|QPlatformBackingStore|flush)"),
    ("text layout (shaping)", r"(libharfbuzz|QTextEngine|QTextLine|QTextLayout|hb_|shape|QFontEngine::stringToCMap|QFontEngineFT::stringToCMap)"),
    ("glyph drawing", r"(drawCachedGlyphs|drawGlyphRun|GlyphCache|qt_alphamapblit|alphamapblit|QFontEngineFT|FT_|libfreetype|drawTextItem|QStaticText|QGlyphRun|QRawFont)"),
    ("the transcript model", r"(CEditModel|CEditBuffer|EditBuffer|ColumnTracker|LineKey|LineIndex|LineFromChar|AppendTranscript|ReceivePending)"),
    ("painting other than glyphs", r"(libQt6Gui|libQt6Widgets|QPainter|QRaster|QWidget|QStyle|fillRect|EditView|CaptureEditPage|PaintEditPage|LinePainter|qt_memfill|QRegion)"),
    ("system calls (entry and exit, kernel)", r"\b(do_syscall_64|exit_to_user_mode_loop|__rseq_handle_notify_resume)\b"),
    ("event loop (dispatch)", r"(libglib|libQt6Core|QEventDispatcher|QSocketNotifier|QTimer|QObject|QCoreApplication|QMetaObject|g_main|g_poll|libc\.so.*(__poll|ppoll))"),
]


def main():
    samples = collections.Counter()
    threads = collections.Counter()
    stacks = []
    current = None
    for line in sys.stdin:
        header = re.match(r"^(\S.*?)\s+(\d+)\s+[\d.]+:", line)
        if header:
            current = {"tid": int(header.group(2)), "frames": []}
            stacks.append(current)
        elif line.strip() and current is not None:
            current["frames"].append(line.strip())
    # The simulator's I/O thread sleeps in ppoll and writes the pseudo-terminal.
    simulator = set() if "--whole-process" in sys.argv[1:] else {
        s["tid"] for s in stacks if any("CSimulator" in f or "ppoll" in f for f in s["frames"])}
    terminal = [s for s in stacks if s["tid"] not in simulator]
    for stack in terminal:
        group = "other"
        for frame in stack["frames"]:
            found = next((name for name, pattern in GROUPS if re.search(pattern, frame)), None)
            if found:
                group = found
                break
        samples[group] += 1
        threads[stack["tid"]] += 1
    total = sum(samples.values())
    left_out = "" if "--whole-process" in sys.argv[1:] else "; simulator left out"
    print(f"{total} samples of the terminal's threads ({len(threads)} threads{left_out})")
    for name, count in samples.most_common():
        print(f"  {name:42} {count / total * 100:5.1f} %")


if __name__ == "__main__":
    main()
