#!/usr/bin/env python3
"""send.exe over a serial line beside bare sz on the same cable, to rz at its far end.

Usage: serial_bench.py SEND_EXE PTY_CABLE
Each cable is a pty_cable process: two pseudo-terminal pairs and a relay carrying baud / 10
bytes a second each way (8N1), with the latency given each way. Files are random bytes (as
archives and disk images are), so ZMODEM escapes its usual share of them. Every cell runs on a
cable of its own, the cells of one speed all at once, so the matrix takes about as long as its
slowest transfer at each speed (about two minutes).
Bare sz runs without a window and with windows of 2 and 8 KiB; the best of them is the
comparison. Prints Markdown tables."""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import tempfile
import threading
import time

BAUDS = (19200, 115200)
LATENCIES_MS = (0, 20)
SIZES = (51200, 204799)
BARE_SZ = ((), ("-w", "2048"), ("-w", "8192"))
UNTHROTTLED = 0  # pty_cable's baud for as fast as the ptys go


class Cable:
    def __init__(self, pty_cable, baud, latency_ms):
        self.proc = subprocess.Popen([pty_cable, str(baud), str(latency_ms)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.near, self.far = self.proc.stdout.readline().decode().split()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


def transfer(pty_cable, send_exe, baud, latency_ms, size, sz_args=None):
    """Seconds from start to the sender's end, whether rz got the file whole, and for send.exe
    whether its last progress line came only once rz had the whole file."""
    root = tempfile.mkdtemp(prefix="skeinport-serial-")
    cable = Cable(pty_cable, baud, latency_ms)
    try:
        src, rx = os.path.join(root, "src"), os.path.join(root, "rx")
        os.makedirs(src)
        os.makedirs(rx)
        data = random.Random(size).randbytes(size)
        with open(os.path.join(src, "f.bin"), "wb") as f:
            f.write(data)
        far = os.open(cable.far, os.O_RDWR | os.O_NOCTTY)
        rz = subprocess.Popen(["rz", "-b", "-y"], stdin=far, stdout=far,
                              stderr=subprocess.DEVNULL, cwd=rx)
        os.close(far)
        received = os.path.join(rx, "f.bin")
        end_after_receiver = None
        t0 = time.perf_counter()
        if sz_args is None:
            r, w = os.pipe()
            env = dict(os.environ, SKEINPORT_DEST=cable.near,
                       SKEINPORT_BAUD=str(baud or 115200), SKEINPORT_STATUS_FD=str(w),
                       TMPDIR=root)
            sender = subprocess.Popen([send_exe, "f.bin"], cwd=src, env=env, pass_fds=(w,),
                                      stderr=subprocess.DEVNULL)
            os.close(w)
            seen = []

            def watch():
                last = f"progress {size} {size}".encode()
                with os.fdopen(r, "rb") as lines:
                    for line in lines:
                        if line.strip() == last:
                            have = os.path.exists(received) and os.path.getsize(received) == size
                            seen.append(have)

            watcher = threading.Thread(target=watch)
            watcher.start()
            sender.wait(timeout=600)
            watcher.join()
            end_after_receiver = bool(seen) and all(seen)
        else:
            near = os.open(cable.near, os.O_RDWR | os.O_NOCTTY)
            sender = subprocess.Popen(["sz", "-b", *sz_args, "f.bin"], stdin=near, stdout=near,
                                      stderr=subprocess.DEVNULL, cwd=src)
            os.close(near)
            sender.wait(timeout=600)
        took = time.perf_counter() - t0
        time.sleep(0.2)
        rz.terminate()
        rz.wait(timeout=10)
        whole = sender.returncode == 0 and open(received, "rb").read() == data
        return took, whole, end_after_receiver
    finally:
        cable.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("send_exe")
    p.add_argument("pty_cable")
    args = p.parse_args()
    send_exe, pty_cable = map(os.path.abspath, (args.send_exe, args.pty_cable))
    cells = [(b, l, s) for b in BAUDS for l in LATENCIES_MS for s in SIZES]
    mine, bare = {}, {}
    # One speed at a time, so that fewer relays share the machine while the fast line is timed.
    for baud in BAUDS:
        with concurrent.futures.ThreadPoolExecutor(max_workers=32) as pool:
            for c in (c for c in cells if c[0] == baud):
                mine[c] = pool.submit(transfer, pty_cable, send_exe, *c)
                for w in BARE_SZ:
                    bare[(c, w)] = pool.submit(transfer, pty_cable, send_exe, *c, w)
    quick = transfer(pty_cable, send_exe, UNTHROTTLED, 0, 10240)

    print("send.exe over a throttled pty cable to rz, random bytes, beside the best bare sz:")
    print()
    print("| line | latency each way | file | line's floor | send.exe | of the floor "
          "| best bare sz | send.exe against it | whole | end shown once received |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for c in cells:
        baud, latency, size = c
        floor = size * 10 / baud
        took, whole, end_ok = mine[c].result()
        best = min(bare[(c, w)].result()[0] for w in BARE_SZ
                   if bare[(c, w)].result()[1])
        print(f"| {baud} baud | {latency} ms | {size:,} bytes | {floor:.2f} s | {took:.2f} s "
              f"| {floor / took:.1%} | {best:.2f} s | {took / best - 1:+.1%} "
              f"| {'yes' if whole else 'NO'} | {'yes' if end_ok else 'NO'} |")
    took, whole, end_ok = quick
    print()
    print("| 10,240 bytes on an unthrottled pty | time |")
    print("|---|---|")
    print(f"| send.exe | {took * 1000:.0f} ms{'' if whole else ' (NOT whole)'} |")


if __name__ == "__main__":
    main()
