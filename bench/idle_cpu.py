#!/usr/bin/python3
"""Processor time of a door waiting for a key with a connected, silent caller.

Builds a BBS tree from the sample description with the caller on COM1 (a
socketpair handed over as LX_COM1=fd:N) and a file list longer than a
screen, starts the program, waits until it has drawn its first page and the
line has gone quiet (it then sits at the lister's prompt, in getKey), and
measures the process's CPU time (utime + stime from /proc/<pid>/stat) over
the measuring window. Prints the share of one CPU; the target is under 1%.

    bench/idle_cpu.py [BUILD_DIR] [--program velora|corvane|all]
                      [--driver fossil|uart|all] [--seconds 10]

BUILD_DIR defaults to LX_BUILD_DIR, else build/. The exit code is 0 when
every run stays under the target, 1 when one does not, 2 when a run could
not reach its wait.
"""

import argparse
import sys
import tempfile
import time
from pathlib import Path

import benchlib

TARGET_PERCENT = 1.0
LIST_ENTRIES = 200          # well over a screen, so the prompt appears
QUIET_SECONDS = 1.5         # no output this long: the program waits
START_TIMEOUT_SECONDS = 30.0


def wait_until_quiet(door):
    """Reads the caller's side until output has started and then stopped for
    QUIET_SECONDS; raises when the program ends or never gets there."""
    deadline = time.monotonic() + START_TIMEOUT_SECONDS
    last_size, last_change = 0, time.monotonic()
    while True:
        now = time.monotonic()
        if now > deadline:
            raise TimeoutError("the program did not settle at a wait in time")
        if door.poll() is not None:
            raise RuntimeError(f"the program ended (exit {door.returncode}) before its wait;"
                               f" stderr: {door.stderr().strip()}")
        door.pump(0.05)
        if len(door.raw) != last_size:
            last_size, last_change = len(door.raw), now
        elif last_size > 0 and now - last_change >= QUIET_SECONDS:
            return


def last_line(raw):
    return benchlib.visible_text(raw).replace("\r", "\n").rstrip().split("\n")[-1][-60:]


def measure(lxharness, build, name, driver, seconds, workdir):
    program, args, env = benchlib.PROGRAMS[name]
    port_driver = benchlib.VELORA_DRIVERS[driver or "uart"]
    description = benchlib.remote_description(port_driver, benchlib.file_lines(LIST_ENTRIES))
    tree = lxharness.BbsTree(workdir / "bbs").build(description)
    door = lxharness.Door(tree, build / program, args, workdir / "run", env=env)
    try:
        wait_until_quiet(door)
        prompt_seen = benchlib.prompt_bar_in(door.raw)
        pid = door.proc.pid
        received_before = len(door.raw)
        cpu_start, ns_start = benchlib.cpu_seconds(pid), benchlib.run_ns(pid)
        wall_start = time.monotonic()
        # The caller stays connected and sends nothing; whatever the program
        # sends meanwhile is read so that it never blocks on the socket.
        while time.monotonic() - wall_start < seconds:
            door.pump(0.1)
            if door.poll() is not None:
                raise RuntimeError(f"the program ended (exit {door.returncode}) while waiting")
        cpu_end, ns_end = benchlib.cpu_seconds(pid), benchlib.run_ns(pid)
        wall_end = time.monotonic()
    finally:
        door.close()
    wall = wall_end - wall_start
    return {
        "percent": 100.0 * (cpu_end - cpu_start) / wall,
        "percent_fine": 100.0 * (ns_end - ns_start) / 1e9 / wall,
        "cpu": cpu_end - cpu_start,
        "wall": wall,
        "bytes_during": len(door.raw) - received_before,
        "prompt_seen": prompt_seen,
        "last_line": last_line(door.raw),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("--program", choices=["velora", "corvane", "all"], default="all")
    parser.add_argument("--driver", choices=["fossil", "uart", "all"], default="all",
                        help="lx_velora's port driver")
    parser.add_argument("--seconds", type=float, default=10.0)
    options = parser.parse_args()

    build = benchlib.use_build_dir(options.build_dir)
    lxharness = benchlib.harness()

    runs = []
    if options.program in ("velora", "all"):
        drivers = ["fossil", "uart"] if options.driver == "all" else [options.driver]
        runs += [("velora", d) for d in drivers]
    if options.program in ("corvane", "all"):
        runs.append(("corvane", None))

    status = 0
    for name, driver in runs:
        label = benchlib.PROGRAMS[name][0] + (f" ({driver})" if driver else "")
        with tempfile.TemporaryDirectory(prefix="lx_idle_") as tmp:
            try:
                r = measure(lxharness, build, name, driver, options.seconds, Path(tmp))
            except (RuntimeError, TimeoutError, FileNotFoundError) as error:
                print(f"{label}: not measured: {error}")
                status = max(status, 2)
                continue
        verdict = "ok" if r["percent"] < TARGET_PERCENT else "OVER TARGET"
        print(f"{label}: {r['percent']:.2f}% of one CPU ({r['cpu']:.2f} s CPU in "
              f"{r['wall']:.1f} s; scheduler {r['percent_fine']:.3f}%), "
              f"{r['bytes_during']} bytes sent meanwhile, "
              f"prompt {'seen' if r['prompt_seen'] else 'NOT seen'}, "
              f"last line {r['last_line']!r}: {verdict}")
        if r["percent"] >= TARGET_PERCENT:
            status = max(status, 1)
    return status


if __name__ == "__main__":
    sys.exit(main())
