#!/usr/bin/env python3
"""What a kill -9 does to one pwrite of a block: a writer rewrites one block of a file over
and over, each time filled with the other of two bytes, and is killed at a random moment; a
block left holding both was torn. Run for each block size, through the page cache and with
O_DIRECT, in a file on the file system of each folder given (default: the current one), or
on a block device given by its path (its first 256 KiB are overwritten)."""
import mmap
import os
import random
import signal
import stat
import subprocess
import sys
import tempfile
import time

WRITER = r"""
import mmap, os, sys
path, size, direct = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "direct"
fd = os.open(path, os.O_RDWR | (os.O_DIRECT if direct else 0))
bufs = []
for n in (1, 2):  # page-aligned, as O_DIRECT needs
    bufs.append(mmap.mmap(-1, size))
    bufs[-1].write(bytes([n]) * size)
sys.stdout.write("ready\n"); sys.stdout.flush()
while True:
    os.pwrite(fd, bufs[0], 4 * size)
    os.pwrite(fd, bufs[1], 4 * size)
"""


def trial(path, size, mode, rng):
    with open(path, "r+b") as f:  # a block of zeros, so that a torn one shows what it held
        f.seek(4 * size)
        f.write(b"\0" * size)
    child = subprocess.Popen([sys.executable, "-c", WRITER, path, str(size), mode],
                             stdout=subprocess.PIPE)
    child.stdout.readline()
    time.sleep(rng.uniform(0, 0.002))
    child.send_signal(signal.SIGKILL)
    child.wait()
    with open(path, "rb") as f:
        f.seek(4 * size)
        block = f.read(size)
    return len(set(block)) > 1


def run(where, trials, rng):
    device = stat.S_ISBLK(os.stat(where).st_mode)
    print(f"\n{where}: {'block device' if device else 'file system ' + fs_type(where)}")
    print("| block size | page cache | O_DIRECT |")
    print("|---|---|---|")
    for size in (4096, 8192, 16384, 32768):
        row = [f"{size}"]
        for mode in ("cached", "direct"):
            try:
                if device:
                    row.append(f"{sum(trial(where, size, mode, rng) for _ in range(trials))}/{trials}")
                    continue
                with tempfile.NamedTemporaryFile(dir=where, prefix="torn-") as f:
                    f.write(b"\0" * (8 * size))
                    f.flush()
                    torn = sum(trial(f.name, size, mode, rng) for _ in range(trials))
                    row.append(f"{torn}/{trials}")
            except OSError as e:
                row.append(f"not possible: {e.strerror}")
        print("| " + " | ".join(row) + " |", flush=True)


def fs_type(folder):
    best = ("", "?")
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            point, kind = line.split()[1:3]
            if os.path.abspath(folder).startswith(point) and len(point) > len(best[0]):
                best = (point, kind)
    return best[1]


def main():
    places = sys.argv[1:] or ["."]
    trials = int(os.environ.get("TORN_TRIALS", "300"))
    rng = random.Random(7)
    print(f"kernel {os.uname().release}; {trials} kills each; torn blocks / kills")
    for where in places:
        run(where, trials, rng)


if __name__ == "__main__":
    main()
