#!/usr/bin/env python3
"""Skeinport beside the file pickers users would otherwise reach for, and two calibration
floors, each in a pseudo-terminal of 80x25, on the same generated directories.

Usage: bench.py SKEINPORT_BINARY RAW_FLOOR NCURSES_FLOOR [--reps N] [--quick]
Prints a Markdown table; every figure is a median with its min and max."""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import sys
import signal
import statistics
import struct
import tempfile
import termios
import time

ROWS, COLS = 25, 80
PAGE_SIZES = [56, 400, 10_000, 100_000]
SCAN_SIZES = [56, 400, 10_000, 100_000, 1_000_000]
CHIME_SECONDS = 3.075  # the warning's chime, as Skeinport plays it


class Session:
    """One program on a fresh pseudo-terminal; all it writes is kept."""

    def __init__(self, argv, cwd, home, term="xterm-256color"):
        self.started = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(cwd)
                env = {"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": home,
                       "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)  # never run the parent's code in the child
        self.pid, self.fd, self.out = pid, fd, bytearray()

    def read(self, timeout):
        """Reads what arrives within `timeout` seconds; the time of the first byte, or None."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return None
        at = time.perf_counter()
        try:
            self.out += os.read(self.fd, 65536)
        except OSError:
            return None
        return at

    def wait_for(self, pattern, timeout=60.0):
        """The time at which `pattern` (a regex on bytes) first shows in the output."""
        deadline = time.perf_counter() + timeout
        start = len(self.out)
        while time.perf_counter() < deadline:
            if re.search(pattern, bytes(self.out[max(0, start - 256):])):
                return time.perf_counter()
            self.read(0.02)
        raise TimeoutError(pattern)

    def quiet(self, seconds=0.15, limit=10.0):
        """Reads until nothing has come for `seconds`."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline and self.read(seconds) is not None:
            pass

    def send(self, data):
        os.write(self.fd, data)

    def cpu_ns(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def peak_rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


class Program:
    def __init__(self, name, argv, ready, down=None, before=None):
        self.name, self.argv, self.ready, self.down, self.before = name, argv, ready, down, before


def programs(args, size):
    name = rb"f0000005\.txt"
    shown = rb"F0000005\.TXT"
    return [
        # Skeinport reads the directory only after its title screen: timed from that key.
        Program("Skeinport", [args.skeinport], rb"Amiga/IBM", before=(rb"Skeinport v1\.1", b"\r")),
        Program("raw floor", [args.raw_floor], rb"Amiga/IBM"),
        Program("ncurses floor", [args.ncurses_floor], rb"Amiga/IBM"),
        Program("nnn", ["nnn"], name),
        Program("fzf --multi", ["fzf", "--multi"], rb"%d/%d" % (size, size), down=b"\x1b[A"),
        Program("vifm", ["vifm", "."], name),
        Program("mc", ["mc", "-u"], name),
    ], shown


def make_dir(root, size):
    path = os.path.join(root, f"d{size}")
    os.makedirs(path)
    for i in range(size):
        os.close(os.open(os.path.join(path, "f%07d.txt" % i), os.O_CREAT | os.O_WRONLY, 0o644))
    return path


def start(program, cwd, home, term="xterm-256color"):
    """Runs `program` until its page is complete; the seconds that took, and the session."""
    s = Session(program.argv, cwd, home, term)
    t0 = s.started
    if program.before:
        s.wait_for(program.before[0])
        s.quiet(0.1)
        t0 = time.perf_counter()
        s.send(program.before[1])
    t1 = s.wait_for(program.ready)
    return t1 - t0, s


def moves(s, program, count=30):
    """Bytes written and the key-to-first-byte time of each cursor move down."""
    s.quiet(0.3)
    key = program.down or (b"\x1bOB" if b"\x1b[?1h" in s.out else b"\x1b[B")
    sizes, latencies = [], []
    for _ in range(count):
        before = len(s.out)
        sent = time.perf_counter()
        s.send(key)
        first = s.read(2.0)
        if first is None:
            continue
        s.quiet(0.1)
        latencies.append(first - sent)
        sizes.append(len(s.out) - before)
    return sizes, latencies


def cpu_over(s, seconds=3.0, key=b""):
    """Processor time over `seconds` from a moment the program is idle, then `key` sent.

    Read only while the program waits: a running process's count lags, so work it had begun
    would land in the next window."""
    before = s.cpu_ns()
    if key:
        s.send(key)
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        s.read(end - time.perf_counter())
    return (s.cpu_ns() - before) / 1e6


def stats(values, fmt):
    if not values:
        return "n/a"
    med = statistics.median(values)
    if len(values) == 1:
        return fmt(med)
    return f"{fmt(med)} ({fmt(min(values))}–{fmt(max(values))})"


def ms(v):
    return f"{v * 1000:.1f} ms" if v < 1 else f"{v:.2f} s"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("skeinport")
    p.add_argument("raw_floor")
    p.add_argument("ncurses_floor")
    p.add_argument("--reps", type=int, default=5)
    p.add_argument("--quick", action="store_true", help="two sizes and fewer repetitions")
    args = p.parse_args()
    args.skeinport, args.raw_floor, args.ncurses_floor = map(
        os.path.abspath, (args.skeinport, args.raw_floor, args.ncurses_floor))
    page_sizes = [400, 10_000] if args.quick else PAGE_SIZES
    scan_sizes = [56, 10_000] if args.quick else SCAN_SIZES
    root = tempfile.mkdtemp(prefix="skeinport-bench-")
    home = os.path.join(root, "home")
    os.makedirs(home)
    try:
        dirs = {n: make_dir(root, n) for n in sorted(set(page_sizes + scan_sizes))}
        results = {}  # program -> measures
        for size in page_sizes:
            progs, _ = programs(args, size)
            for prog in progs:
                if shutil.which(prog.argv[0]) is None and not os.path.exists(prog.argv[0]):
                    continue
                print(f"  {prog.name} on {size:,} files", file=sys.stderr, flush=True)
                r = results.setdefault(prog.name, {})
                times = []
                for rep in range(args.reps + 1):  # the first is the warm-up
                    try:
                        t, s = start(prog, dirs[size], home)
                    except TimeoutError:
                        break
                    if rep:
                        times.append(t)
                    if rep == args.reps:
                        s.quiet(0.2)
                        r[f"rss{size}"] = [s.peak_rss_kb()]  # before any key: the page alone
                        if size == 400:
                            r["bytes"], r["latency"] = moves(s, prog)
                            r["idle"] = [cpu_over(s)]
                            if prog.name == "Skeinport":
                                # Nothing marked: RETURN draws the warning and plays the
                                # chime; measured from the key to past the chime's end.
                                s.quiet(0.3)
                                r["chime"] = [cpu_over(s, CHIME_SECONDS + 0.2, b"\r")]
                                if b"WHOOPS" not in s.out:
                                    raise RuntimeError("RETURN with nothing marked showed no warning")
                    s.close()
                r[f"page{size}"] = times
        scan = {}
        progs, _ = programs(args, 0)
        for size in scan_sizes:
            times = []
            for rep in range(3):
                t, s = start(progs[0], dirs[size], home)
                s.close()
                times.append(t)
            scan[size] = times
        # 24-bit colour: xterm-direct is the terminfo entry with which ncurses sends it.
        direct = {}
        if shutil.which("infocmp") and os.system("infocmp xterm-direct >/dev/null 2>&1") == 0:
            for prog in (progs[0], progs[2]):
                t, s = start(prog, dirs[400], home, "xterm-direct")
                s.quiet(0.2)
                direct[prog.name] = moves(s, prog)[0]
                s.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)

    floor = results.get("ncurses floor", {})

    def ratio(name, key, value_fmt):
        vals = results[name].get(key, [])
        if not vals:
            return "n/a"
        base = floor.get(key, [])
        text = stats(vals, value_fmt)
        if base and statistics.median(base) > 0 and name != "ncurses floor":
            text += f" ×{statistics.median(vals) / statistics.median(base):.2f}"
        return text

    cols = [f"page of {n:,}" for n in page_sizes]
    print("| program | " + " | ".join(cols) + " | bytes a move | key to first byte | idle CPU, 3 s | RSS at 400 | RSS at "
          + f"{page_sizes[-1]:,} |")
    print("|---" * (len(cols) + 6) + "|")
    for name, r in results.items():
        cells = [ratio(name, f"page{n}", ms) for n in page_sizes]
        cells.append(ratio(name, "bytes", lambda v: f"{v:.0f}"))
        cells.append(ratio(name, "latency", ms))
        cells.append(stats(r.get("idle", []), lambda v: f"{v:.2f} ms"))
        cells.append(stats(r.get("rss400", []), lambda v: f"{v / 1024:.1f} MiB"))
        cells.append(stats(r.get(f"rss{page_sizes[-1]}", []), lambda v: f"{v / 1024:.1f} MiB"))
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
    if "chime" in results.get("Skeinport", {}):
        print(f"Skeinport's CPU time from RETURN with nothing marked to past the chime's end "
              f"({CHIME_SECONDS + 0.2:.3f} s: the warning drawn, ALSA loaded and tried, the "
              f"{CHIME_SECONDS} s chime): {results['Skeinport']['chime'][0]:.2f} ms")
        print()
    print("Skeinport, key on the title screen to complete page 1, as the directory grows:")
    print()
    print("| files | " + " | ".join(f"{n:,}" for n in scan) + " |")
    print("|---" * (len(scan) + 1) + "|")
    print("| time | " + " | ".join(stats(v, ms) for v in scan.values()) + " |")
    if direct:
        print()
        print("Bytes a move in 24-bit colour (`TERM=xterm-direct`), 400 files:")
        print()
        print("| program | bytes a move |")
        print("|---|---|")
        for name, sizes in direct.items():
            print(f"| {name} | {stats(sizes, lambda v: f'{v:.0f}')} |")


if __name__ == "__main__":
    main()
