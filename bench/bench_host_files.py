#!/usr/bin/python3
"""The programs' cost on huge host files, whole-process, with a caller on a
socket: for each case a 1 GiB file is made in a temporary directory (sparse,
so a hole of NULs without line ends, or generated lines), the program is
started on the sample tree with it in place, and the time to the first
prompt bar and the peak memory (VmHWM) at that moment are shown beside the
same run on the sample's own small file. Nothing is kept afterwards.

    bench/bench_host_files.py [BUILD_DIR] [--case NAME ...] [--bytes N]

BUILD_DIR defaults to LX_BUILD_DIR, else build/. Exit code 0 when every case
reached its prompt, 2 when one did not.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

import benchlib

GIB = 1 << 30
PROMPT_TIMEOUT_SECONDS = 600.0
EVENT_LINE = b"; a comment line of the events file, passed over\r\n"

# name: (program, DOS path of the file, how the big one is made)
CASES = {
    "velora-events-lines": ("velora", "C:\\BBS\\NODE1\\EVENTS.1", "lines"),
    "velora-events-no-line-end": ("velora", "C:\\BBS\\NODE1\\EVENTS.1", "sparse"),
    "velora-flag-file": ("velora", "C:\\BBS\\GLOBFLAG.1", "sparse"),
    "velora-conference-data": ("velora", "C:\\FILES\\CONF1\\CONFDATA.1", "sparse"),
    "corvane-flag-file": ("corvane", "C:\\BBS\\FILEFLAG.1", "sparse"),
    "corvane-conference-data": ("corvane", "C:\\FILES\\CONF1\\CONFDATA.1", "sparse"),
}

CORVANE_ONLINE = f"""
[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]
local_mode = 0
connect_speed = {benchlib.LINE_SPEED}
"""


def make_big(path, how, size):
    """The file at path replaced by `size` bytes: a hole, or event lines."""
    if how == "sparse":
        with open(path, "wb") as out:
            out.truncate(size)
        return
    block = EVENT_LINE * ((1 << 20) // len(EVENT_LINE))
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(block)
            written += len(block)


def run_once(lx, tree_root, program_key, big_file, how, size):
    """Seconds to the first prompt bar (or to the program's end, when the
    file makes it end early), how it got there, and VmHWM (KiB) then; None
    on a time-out."""
    program, args, env = benchlib.PROGRAMS[program_key]
    text = benchlib.remote_description(2)
    if program_key == "corvane":
        text += CORVANE_ONLINE
    tree = lx.BbsTree(tree_root).build(text)
    if big_file:
        make_big(tree.host(big_file), how, size)
    door = lx.Door(tree, program, args, Path(tree_root) / "run", env=env)
    started = time.monotonic()
    try:
        while not benchlib.prompt_bar_in(door.raw[-4096:]):
            if time.monotonic() - started > PROMPT_TIMEOUT_SECONDS:
                return None
            if not door.pump(0.05):
                # Ended early: the peak from the kernel's account of the child.
                _, status, usage = os.wait4(door.proc.pid, 0)
                door.proc.returncode = os.waitstatus_to_exitcode(status)
                return time.monotonic() - started, "end", usage.ru_maxrss
        elapsed = time.monotonic() - started
        return elapsed, "prompt", benchlib.memory_kb(door.proc.pid)["VmHWM"]
    finally:
        door.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    parser.add_argument("--bytes", type=int, default=GIB, help="size of the big file")
    options = parser.parse_args()
    benchlib.use_build_dir(options.build_dir)
    lx = benchlib.harness()
    failed = False
    print(f"{'case':28} {'small file: s':>13} {'at':>6} {'peak KiB':>9}"
          f"   {'big file: s':>11} {'at':>6} {'peak KiB':>9}")
    for name in options.case or CASES:
        program_key, dos_path, how = CASES[name]
        results = []
        for big in (False, True):
            scratch = tempfile.mkdtemp(prefix="lx_bench_files_")
            try:
                results.append(run_once(lx, Path(scratch) / "bbs", program_key,
                                        dos_path if big else None, how, options.bytes))
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
        cells = [f"{r[0]:13.3f} {r[1]:>6} {r[2]:9d}" if r else f"{'timed out':>30}"
                 for r in results]
        print(f"{name:28} {cells[0]}   {cells[1][2:]}", flush=True)
        failed = failed or None in results
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
