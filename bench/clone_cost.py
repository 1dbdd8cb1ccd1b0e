#!/usr/bin/env python3
"""What it would cost to change a hardfile on a clone renamed over it instead of in place:
on a file system that clones files (FICLONE: XFS, Btrfs), a hardfile of each size, written
in scattered places as a used disk is, is cloned, three blocks of it changed, the clone
flushed and renamed over it, the folder flushed; beside it the same three blocks changed in
place and flushed. Medians of 5, in the folder given."""
import fcntl
import os
import random
import statistics
import sys
import time

FICLONE = 0x40049409


def image(path, size, pieces, rng):
    with open(path, "wb") as f:
        f.truncate(size)
        for _ in range(pieces):
            f.seek(rng.randrange(0, size // 4096) * 4096)
            f.write(os.urandom(4096))
        f.flush()
        os.fsync(f.fileno())


def change(fd, size, rng):
    for _ in range(3):
        os.pwrite(fd, os.urandom(512), rng.randrange(0, size // 512) * 512)


def by_clone(path, size, rng):
    folder = os.path.dirname(path)
    temp = path + ".new"
    start = time.perf_counter()
    src = os.open(path, os.O_RDONLY)
    dst = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        fcntl.ioctl(dst, FICLONE, src)
    except OSError:
        os.close(src), os.close(dst), os.unlink(temp)
        raise
    change(dst, size, rng)
    os.fsync(dst)
    os.rename(temp, path)
    d = os.open(folder, os.O_RDONLY)
    os.fsync(d)
    elapsed = time.perf_counter() - start
    for fd in (src, dst, d):
        os.close(fd)
    return elapsed


def in_place(path, size, rng):
    start = time.perf_counter()
    fd = os.open(path, os.O_WRONLY)
    change(fd, size, rng)
    os.fdatasync(fd)
    elapsed = time.perf_counter() - start
    os.close(fd)
    return elapsed


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    rng = random.Random(7)
    print("| hardfile | written in | clone, change, flush, rename | in place, flushed |")
    print("|---|---|---|---|")
    for size, pieces in ((64 << 20, 100), (2 << 30, 10000)):
        path = os.path.join(folder, "clone-cost.hdf")
        image(path, size, pieces, rng)
        try:
            clone = statistics.median(by_clone(path, size, rng) for _ in range(5))
        except OSError as e:
            print(f"| {size >> 20} MB | cannot clone here: {e.strerror} | | |")
            os.unlink(path)
            continue
        place = statistics.median(in_place(path, size, rng) for _ in range(5))
        print(f"| {size >> 20} MB | {pieces:,} places | {clone * 1000:.2f} ms | "
              f"{place * 1000:.2f} ms |", flush=True)
        os.unlink(path)


if __name__ == "__main__":
    main()
