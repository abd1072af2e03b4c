#!/usr/bin/python3
"""The lister's cost on big lists, whole-process, with a caller on a socket.

First page: the program is started on a 1 GiB list and on a 10 KB list that
end in the same lines, and the time from start to the first prompt bar, the
process's reads (rchar and syscr from /proc/<pid>/io, and, under strace,
the read calls on the list itself) and its peak memory (VmHWM) are compared.
The 1 GiB list is sparse: a hole of NULs (which the lister skips as it skips
any NULs) in front of the 10 KB of lines; --dense fills it with lines.

Nonstop: on a 100 MiB list the caller answers the first prompt with "S" and
reads everything until the prompt comes back at the end of the list; the
list's MB/s is shown beside `tac` reading the same file in the same run.

    bench/bench_listing.py [BUILD_DIR] [--program velora|corvane]
                           [--driver fossil|uart] [--dense] [--repeat 5] [--no-strace]
                           [--skip-first-page] [--skip-nonstop]

BUILD_DIR defaults to LX_BUILD_DIR, else build/. Exit code 0 when the big
list's first page took no more list reads than the small one's, 1 when it
took more, 2 when a run failed.
"""

import argparse
import os
import datetime
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import benchlib

SMALL_BYTES = 10 * 1000
BIG_BYTES = 1 << 30
NONSTOP_BYTES = int(os.environ.get("LX_BENCH_NONSTOP_BYTES", 100 << 20))
BLOCK_BYTES = 1 << 20
TAIL_KEPT_BYTES = 16 * 1024   # of the caller's output, to spot the prompt bar
RECV_BYTES = 1 << 20
PROMPT_TIMEOUT_SECONDS = 60.0
NONSTOP_TIMEOUT_SECONDS = 900.0
NONSTOP_KEY = b"S"
QUIT_KEY = b"Q"
MB = 1e6


# ---- the lists ---------------------------------------------------------------

def today():
    return datetime.date.fromisoformat(benchlib.harness().DEFAULT_TODAY)


def list_block(first_number, date, target_bytes):
    """File lines (CR LF) of one date, about target_bytes long; every third
    entry has a continuation line."""
    lines = []
    size = 0
    n = first_number
    stamp = date.strftime("%m-%d-%y")
    while size < target_bytes:
        entry = (f"F{n % 10_000_000:07d}.ZIP  {n % 9_999_999:7d}  {stamp}  "
                 f"Sample upload number {n}, a useful program\r\n")
        if n % 3 == 0:
            entry += " " * 33 + "with a second line of description\r\n"
        lines.append(entry)
        size += len(entry)
        n += 1
    return "".join(lines).encode("ascii"), n


def tail_lines():
    """The newest SMALL_BYTES (about) of every list: the same first page."""
    data, _ = list_block(0, today(), SMALL_BYTES)
    return data


def write_first_page_list(path, total, dense):
    """A list of about total bytes (at least the common newest lines)."""
    tail = tail_lines()
    with open(path, "wb") as out:
        if total > len(tail):
            front = total - len(tail)
            if dense:
                write_dense(out, front, today() - datetime.timedelta(days=1))
            else:
                out.truncate(front)   # a hole: the file system holds no blocks for it
                out.seek(front)
        out.write(tail)


DATE_MARK = b"??-??-??"


def write_dense(out, total, newest_date):
    """total bytes of lines, one date per block of BLOCK_BYTES, oldest first,
    ending with newest_date. One block is made and then stamped with each
    date, which keeps a gigabyte quick to write."""
    template, _ = list_block(0, newest_date, BLOCK_BYTES)
    template = template.replace(newest_date.strftime("%m-%d-%y").encode(), DATE_MARK)
    blocks = -(-total // len(template))
    written = 0
    for b in range(blocks):
        date = newest_date - datetime.timedelta(days=blocks - 1 - b)
        data = template.replace(DATE_MARK, date.strftime("%m-%d-%y").encode())
        if written + len(data) > total:
            # The last block is cut at a line end.
            data = data[:data.rfind(b"\r\n", 0, total - written - 2) + 2]
        out.write(data)
        written += len(data)


# ---- one run of the door ------------------------------------------------------

class Caller:
    """Reads everything the door sends, as fast as it comes, and spots the
    prompt bar in what came last."""

    def __init__(self, door):
        self.door = door
        self.received = 0
        self.tail = b""

    def forget_tail(self):
        self.tail = b""

    def until_prompt(self, timeout):
        deadline = time.monotonic() + timeout
        sock = self.door.caller
        while not benchlib.prompt_bar_in(self.tail):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no prompt bar in time; last output: "
                                   + benchlib.visible_text(self.tail)[-200:])
            ready, _, _ = select.select([sock], [], [], min(remaining, 0.5))
            if not ready:
                if self.door.poll() is not None:
                    raise RuntimeError(f"the program ended (exit {self.door.returncode}); "
                                       f"stderr: {self.door.stderr().strip()}")
                continue
            data = sock.recv(RECV_BYTES)
            if not data:
                raise RuntimeError("the program closed the line; stderr: "
                                   + self.door.stderr().strip())
            self.received += len(data)
            self.tail = (self.tail + data)[-TAIL_KEPT_BYTES:]


def start_door(lx, tree, options, workdir, strace_log=None):
    program, args, env = benchlib.PROGRAMS[options.program]
    path = options.build / program
    if strace_log is None:
        return lx.Door(tree, path, args, workdir, env=env)
    traced = ["-f", "-qq", "-e", "trace=openat,open,close,read,pread64", "-o", str(strace_log),
              str(path)] + args
    return lx.Door(tree, Path(shutil.which("strace")), traced, workdir, env=env)


def end_door(door, caller):
    """Quits at the prompt and waits for the end (SIGTERM if it does not)."""
    try:
        door.send(QUIT_KEY)
        deadline = time.monotonic() + 10
        while door.poll() is None and time.monotonic() < deadline:
            if select.select([door.caller], [], [], 0.1)[0] and not door.caller.recv(RECV_BYTES):
                break
    finally:
        door.close()


def list_reads(strace_log, list_path):
    """read calls on descriptors opened on the list, from an strace log."""
    name = str(list_path)
    open_call = re.compile(r'^\d+\s+open(?:at)?\(.*?"([^"]*)".*\)\s+=\s+(\d+)')
    close_call = re.compile(r"^\d+\s+close\((\d+)\)")
    read_call = re.compile(r"^\d+\s+(?:read|pread64)\((\d+),")
    on_list = set()
    reads = 0
    for line in strace_log.read_text(errors="replace").splitlines():
        if m := open_call.match(line):
            fd = int(m.group(2))
            (on_list.add if m.group(1) == name else on_list.discard)(fd)
        elif m := close_call.match(line):
            on_list.discard(int(m.group(1)))
        elif (m := read_call.match(line)) and int(m.group(1)) in on_list:
            reads += 1
    return reads


def build_tree(lx, options, root):
    description = benchlib.remote_description(benchlib.VELORA_DRIVERS[options.driver])
    return lx.BbsTree(root).build(description)


# ---- the measurements -----------------------------------------------------------

def first_page(lx, options, tree, workdir):
    """Start to first prompt bar: seconds, /proc io counts, memory."""
    started = time.monotonic()
    door = start_door(lx, tree, options, workdir)
    caller = Caller(door)
    try:
        caller.until_prompt(PROMPT_TIMEOUT_SECONDS)
        seconds = time.monotonic() - started
        io = benchlib.io_counts(door.proc.pid)
        memory = benchlib.memory_kb(door.proc.pid)
    finally:
        end_door(door, caller)
    return {"seconds": seconds, "rchar": io["rchar"], "syscr": io["syscr"],
            "hwm_kb": memory["VmHWM"], "caller_bytes": caller.received}


def first_page_list_reads(lx, options, tree, workdir):
    log = workdir / "strace.log"
    door = start_door(lx, tree, options, workdir, strace_log=log)
    caller = Caller(door)
    try:
        caller.until_prompt(PROMPT_TIMEOUT_SECONDS * 4)
    finally:
        end_door(door, caller)
    return list_reads(log, tree.host(benchlib.FIRST_LIST).resolve())


def compare_first_pages(lx, options, tmp):
    tree = build_tree(lx, options, tmp / "bbs")
    list_path = tree.host(benchlib.FIRST_LIST)
    results = {}
    for label, size in (("10 KB", SMALL_BYTES), ("1 GiB", BIG_BYTES)):
        write_first_page_list(list_path, size, options.dense)
        runs = [first_page(lx, options, tree, tmp / f"run-{size}-{n}")
                for n in range(options.repeat)]
        # Start-up dominates a first page; the median of a few runs steadies it.
        r = dict(runs[0], seconds=statistics.median(run["seconds"] for run in runs))
        if options.strace:
            r["list_reads"] = first_page_list_reads(lx, options, tree, tmp / f"trace-{size}")
        r["size"] = list_path.stat().st_size
        r["disk_kb"] = list_path.stat().st_blocks // 2
        results[label] = r
        reads = f", {r['list_reads']} reads of the list" if "list_reads" in r else ""
        print(f"first page, {label} list ({r['size']} bytes, {r['disk_kb']} KiB on disk): "
              f"{r['seconds'] * 1000:.1f} ms to the prompt (median of {options.repeat}), rchar {r['rchar']}, "
              f"syscr {r['syscr']}{reads}, peak memory {r['hwm_kb']} KiB, "
              f"{r['caller_bytes']} bytes to the caller")
    small, big = results["10 KB"], results["1 GiB"]
    print(f"first page ratios 1 GiB / 10 KB: time {big['seconds'] / small['seconds']:.2f}, "
          f"rchar {big['rchar'] / small['rchar']:.3f}, syscr {big['syscr'] / small['syscr']:.2f}, "
          + (f"list reads {big['list_reads']}/{small['list_reads']}, "
             if options.strace else "")
          + f"peak memory {big['hwm_kb'] / small['hwm_kb']:.3f}")
    return not options.strace or big["list_reads"] <= small["list_reads"]


def nonstop(lx, options, tmp):
    tree = build_tree(lx, options, tmp / "bbs")
    list_path = tree.host(benchlib.FIRST_LIST)
    with open(list_path, "wb") as out:
        write_dense(out, NONSTOP_BYTES, today())
    size = list_path.stat().st_size

    door = start_door(lx, tree, options, tmp / "run")
    caller = Caller(door)
    try:
        caller.until_prompt(PROMPT_TIMEOUT_SECONDS)
        caller.forget_tail()
        before = caller.received
        started = time.monotonic()
        door.send(NONSTOP_KEY)
        caller.until_prompt(NONSTOP_TIMEOUT_SECONDS)
        door_seconds = time.monotonic() - started
        sent = caller.received - before
        hwm = benchlib.memory_kb(door.proc.pid)["VmHWM"]
    finally:
        end_door(door, caller)

    started = time.monotonic()
    tac = subprocess.Popen(["tac", str(list_path)], stdout=subprocess.PIPE)
    tac_bytes = 0
    while chunk := tac.stdout.read(RECV_BYTES):
        tac_bytes += len(chunk)
    tac.wait()
    tac_seconds = time.monotonic() - started

    door_rate, tac_rate = size / door_seconds / MB, size / tac_seconds / MB
    print(f"nonstop, {size} byte list: door {door_seconds:.2f} s = {door_rate:.2f} MB/s of list "
          f"({sent / door_seconds / MB:.2f} MB/s to the caller, {sent} bytes), peak memory "
          f"{hwm} KiB; tac {tac_seconds:.2f} s = {tac_rate:.1f} MB/s ({tac_bytes} bytes); "
          f"door/tac speed ratio {door_rate / tac_rate:.4f} (tac {tac_rate / door_rate:.0f}x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("--program", choices=sorted(benchlib.PROGRAMS), default="velora")
    parser.add_argument("--driver", choices=sorted(benchlib.VELORA_DRIVERS), default="uart",
                        help="lx_velora's port driver")
    parser.add_argument("--dense", action="store_true", help="a 1 GiB list of real lines")
    parser.add_argument("--repeat", type=int, default=5, help="first-page runs per list")
    parser.add_argument("--no-strace", dest="strace", action="store_false")
    parser.add_argument("--skip-first-page", action="store_true")
    parser.add_argument("--skip-nonstop", action="store_true")
    options = parser.parse_args()
    options.build = benchlib.use_build_dir(options.build_dir)
    options.strace = options.strace and shutil.which("strace") is not None
    lx = benchlib.harness()

    status = 0
    try:
        if not options.skip_first_page:
            with tempfile.TemporaryDirectory(prefix="lx_first_page_") as tmp:
                if not compare_first_pages(lx, options, Path(tmp)):
                    status = 1
        if not options.skip_nonstop:
            with tempfile.TemporaryDirectory(prefix="lx_nonstop_") as tmp:
                nonstop(lx, options, Path(tmp))
    except (RuntimeError, TimeoutError, FileNotFoundError) as error:
        print(f"not measured: {error}")
        status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
