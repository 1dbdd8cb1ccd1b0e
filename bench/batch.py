#!/usr/bin/env python3
"""Skeinport's cost a file in a batch, beside a bare loop of posix_spawn and waitpid of the
same sender, in one run: the sender exits at once, having reported on the status channel.

Usage: batch.py SKEINPORT_BINARY INSTANT_SENDER SPAWN_LOOP [--reps N]
Skeinport marks 400 files and sends them; it is timed from RETURN to the chime's bell (no
sound device in the benchmark's terminal), once with 400 files and once with 1, and the
difference is shared among the 399 extra files, so that start-up and screens drawn once
cancel out. Prints a Markdown table of medians with min and max."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import Session, stats  # noqa: E402

FILES = 400


def mark_keys(count):
    """Keys that mark the first `count` files, page after page, as the list lays them out."""
    keys = bytearray()
    for i in range(count):
        keys += b" \x1b[C"
        if i % 4 == 3:
            keys += b"\x1b[B"
        if i % 56 == 55:
            keys += b"\x1b[6~"
    return bytes(keys)


def batch_seconds(skeinport, folder, bin_dir, home, count):
    """RETURN to the chime's bell, with the first `count` files marked."""
    env_path = os.environ.get("PATH", "/usr/bin:/bin")
    os.environ["PATH"] = bin_dir + ":" + env_path
    try:
        s = Session([skeinport], folder, home)
    finally:
        os.environ["PATH"] = env_path
    try:
        s.wait_for(rb"Skeinport v1\.1")
        s.quiet(0.1)
        s.send(b"\r")
        s.wait_for(rb"Amiga/IBM")
        s.quiet(0.2)
        s.send(mark_keys(count))
        s.quiet(0.3)
        before = len(s.out)
        t0 = time.perf_counter()
        s.send(b"\r")
        deadline = t0 + 60
        while b"\x07" not in s.out[before:]:
            if time.perf_counter() > deadline:
                raise TimeoutError("no bell after the batch")
            s.read(0.05)
        return time.perf_counter() - t0
    finally:
        s.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("skeinport")
    p.add_argument("instant_sender")
    p.add_argument("spawn_loop")
    p.add_argument("--reps", type=int, default=7)
    args = p.parse_args()
    skeinport, sender, loop = map(os.path.abspath, (args.skeinport, args.instant_sender,
                                                     args.spawn_loop))
    root = tempfile.mkdtemp(prefix="skeinport-batch-")
    try:
        folder, bin_dir, home = (os.path.join(root, d) for d in ("files", "bin", "home"))
        for d in (folder, bin_dir, home):
            os.makedirs(d)
        for i in range(FILES):
            open(os.path.join(folder, "f%03d.txt" % (i + 1)), "w").close()
        shutil.copy(sender, os.path.join(bin_dir, "send.exe"))
        per_file, floor = [], []
        for rep in range(args.reps + 1):  # the first is a warm-up
            print(f"  batch, repetition {rep}", file=sys.stderr, flush=True)
            many = batch_seconds(skeinport, folder, bin_dir, home, FILES)
            one = batch_seconds(skeinport, folder, bin_dir, home, 1)
            bare = float(subprocess.run([loop, os.path.join(bin_dir, "send.exe"), str(FILES)],
                                        capture_output=True, text=True, check=True).stdout)
            if rep:
                per_file.append((many - one) / (FILES - 1))
                floor.append(bare / FILES)
        ratio = statistics.median(per_file) / statistics.median(floor)

        def us(v):
            return f"{v * 1e6:.0f} µs"

        print(f"| a file of a batch of {FILES}, sender exiting at once | time |")
        print("|---|---|")
        print(f"| Skeinport, status channel open | {stats(per_file, us)} ×{ratio:.2f} |")
        print(f"| posix_spawn + waitpid loop | {stats(floor, us)} |")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
