#!/usr/bin/env python3
"""Skeinport's cost a file in a batch, beside a bare loop of posix_spawn and waitpid of the
same sender, in one run: the sender exits at once, having reported on the status channel.

Usage: batch.py SKEINPORT_BINARY INSTANT_SENDER SPAWN_LOOP PTY_READER [--reps N] [--only PART]
Skeinport marks 400 files and sends them; it is timed from RETURN to the chime's bell (no
sound device in the benchmark's terminal), once with 400 files and once with 1, and the
difference is shared among the 399 extra files, so that start-up and screens drawn once
cancel out. Then the same sender flooding its status channel with progress lines for 3 s,
Skeinport's processor time over 2 s of it as a share of a core. Then a sender writing 20 MB of
lines to its terminal as fast as it can: the time it took and Skeinport's processor time
meanwhile, beside the same writer's on a bare pseudo-terminal that PTY_READER only reads, and
that reader's processor time. Prints Markdown tables of medians with min and max; `--only` runs one of the three
parts (batch, status-flood, output-flood)."""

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
FLOOD_SECONDS = 3
OUTPUT_FLOOD_BYTES = 20_000_000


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


def main_screen(skeinport, folder, bin_dir, home):
    """Skeinport with `bin_dir` first on PATH, past its title screen."""
    env_path = os.environ.get("PATH", "/usr/bin:/bin")
    os.environ["PATH"] = bin_dir + ":" + env_path
    try:
        s = Session([skeinport], folder, home)
    finally:
        os.environ["PATH"] = env_path
    s.wait_for(rb"Skeinport v1\.1")
    s.quiet(0.1)
    s.send(b"\r")
    s.wait_for(rb"Amiga/IBM")
    s.quiet(0.2)
    return s


def batch_seconds(skeinport, folder, bin_dir, home, count):
    """RETURN to the chime's bell, with the first `count` files marked."""
    s = main_screen(skeinport, folder, bin_dir, home)
    try:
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


def flood_share(skeinport, folder, bin_dir, home):
    """Skeinport's processor time as a share of the time passed, while its sender floods."""
    s = main_screen(skeinport, folder, bin_dir, home)
    try:
        s.send(b" \r")
        s.wait_for(rb"is now porting")
        for seconds in (0.5, 2.0):  # the flood under way, then measured
            t0, c0 = time.perf_counter(), s.cpu_ns()
            while time.perf_counter() < t0 + seconds:
                s.read(0.05)
        return (s.cpu_ns() - c0) / ((time.perf_counter() - t0) * 1e9)
    finally:
        s.close()


def output_flooder(root):
    """A send.exe that writes OUTPUT_FLOOD_BYTES of lines to its terminal and then says, in
    `took`, how many nanoseconds the writing took; the folder it lies in."""
    flood_bin = os.path.join(root, "output-flood-bin")
    os.makedirs(flood_bin)
    lines = os.path.join(root, "lines")
    line = b"a line of a sender's output, as fast as it can, 0123456789 abcdef\n"
    with open(lines, "wb") as f:
        f.write(line * (OUTPUT_FLOOD_BYTES // len(line)))
    took = os.path.join(root, "took")
    with open(os.path.join(flood_bin, "send.exe"), "w") as f:
        f.write(f"#!/bin/sh\nt0=$(date +%s%N); cat '{lines}'; t1=$(date +%s%N)\n"
                f"echo $((t1 - t0)) > '{took}.new'; mv '{took}.new' '{took}'\n")
    os.chmod(os.path.join(flood_bin, "send.exe"), 0o755)
    return flood_bin, took


def output_flood(skeinport, folder, bin_dir, home, took):
    """The time the sender took to write the flood, and Skeinport's processor time meanwhile,
    in seconds."""
    if os.path.exists(took):
        os.remove(took)
    s = main_screen(skeinport, folder, bin_dir, home)
    try:
        c0 = s.cpu_ns()
        s.send(b" \r")
        deadline = time.perf_counter() + 120
        while not os.path.exists(took):
            if time.perf_counter() > deadline:
                raise TimeoutError("the flood did not end")
            s.read(0.05)
        return int(open(took).read()) / 1e9, (s.cpu_ns() - c0) / 1e9
    finally:
        s.close()


def bare_flood(pty_reader, bin_dir, took):
    """The same writer's time on a pseudo-terminal that is only read, as fast as it comes, and
    the reader's processor time, in seconds."""
    if os.path.exists(took):
        os.remove(took)
    cpu = float(subprocess.run([pty_reader, os.path.join(bin_dir, "send.exe")],
                               capture_output=True, text=True, check=True).stdout)
    return int(open(took).read()) / 1e9, cpu


def batch_table(skeinport, folder, bin_dir, home, loop, reps):
    per_file, floor = [], []
    for rep in range(reps + 1):  # the first is a warm-up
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
    print()


def status_flood_table(skeinport, folder, flood_bin, home, reps):
    shares = []
    for rep in range(reps):
        print(f"  flood, repetition {rep}", file=sys.stderr, flush=True)
        shares.append(flood_share(skeinport, folder, flood_bin, home))
    print(f"| a sender writing progress lines as fast as it can for {FLOOD_SECONDS} s "
          "| Skeinport's processor time |")
    print("|---|---|")
    print(f"| a share of one core | {stats(shares, lambda v: f'{v * 100:.1f}%')} |")
    print()


def output_flood_table(skeinport, folder, home, root, pty_reader, reps):
    output_bin, took = output_flooder(root)
    ours, bare = {"time": [], "cpu": [], "share": []}, {"time": [], "cpu": [], "share": []}
    for rep in range(reps):
        print(f"  output flood, repetition {rep}", file=sys.stderr, flush=True)
        for into, (seconds, cpu) in ((ours, output_flood(skeinport, folder, output_bin, home,
                                                         took)),
                                     (bare, bare_flood(pty_reader, output_bin, took))):
            into["time"].append(seconds)
            into["cpu"].append(cpu)
            into["share"].append(cpu / seconds)

    def s(v):
        return f"{v:.2f} s"

    def percent(v):
        return f"{v * 100:.0f}%"

    mb = OUTPUT_FLOOD_BYTES / 1e6
    print(f"| a sender writing {mb:.0f} MB of lines to its terminal as fast as it can "
          "| under Skeinport | on a bare pseudo-terminal, only read (poll and read) |")
    print("|---|---|---|")
    print(f"| the sender's time | {stats(ours['time'], s)} | {stats(bare['time'], s)} |")
    print(f"| the reader's processor time | {stats(ours['cpu'], s)} | "
          f"{stats(bare['cpu'], s)} |")
    print(f"| that as a share of one core while the sender writes | "
          f"{stats(ours['share'], percent)} | {stats(bare['share'], percent)} |")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("skeinport")
    p.add_argument("instant_sender")
    p.add_argument("spawn_loop")
    p.add_argument("pty_reader")
    p.add_argument("--reps", type=int, default=7)
    p.add_argument("--only", choices=("batch", "status-flood", "output-flood"))
    args = p.parse_args()
    parts = [args.only] if args.only else ["batch", "status-flood", "output-flood"]
    skeinport, sender, loop, pty_reader = map(os.path.abspath, (
        args.skeinport, args.instant_sender, args.spawn_loop, args.pty_reader))
    root = tempfile.mkdtemp(prefix="skeinport-batch-")
    try:
        folder, bin_dir, home = (os.path.join(root, d) for d in ("files", "bin", "home"))
        for d in (folder, bin_dir, home):
            os.makedirs(d)
        for i in range(FILES):
            open(os.path.join(folder, "f%03d.txt" % (i + 1)), "w").close()
        shutil.copy(sender, os.path.join(bin_dir, "send.exe"))
        flood_bin = os.path.join(root, "flood-bin")
        os.makedirs(flood_bin)
        flooder = os.path.join(flood_bin, "send.exe")
        with open(flooder, "w") as f:
            f.write(f"#!/bin/sh\ntimeout {FLOOD_SECONDS} yes 'progress 1 3' >&3\n")
        os.chmod(flooder, 0o755)
        if "batch" in parts:
            batch_table(skeinport, folder, bin_dir, home, loop, args.reps)
        if "status-flood" in parts:
            status_flood_table(skeinport, folder, flood_bin, home, args.reps)
        if "output-flood" in parts:
            output_flood_table(skeinport, folder, home, root, pty_reader, args.reps)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
