#!/usr/bin/python3
"""What one caller costs: every figure of the door's speed in one run, for
lx_velora with the built-in UART driver, lx_velora with the FOSSIL and
lx_corvane, each beside `tac` on the same file or beside an old build.

- nonstop: a generated list (100 MB unless --nonstop-mb) listed to the end
  with "S", the caller reading as fast as it can, over an inherited socket
  (fd:) and over TCP (connect:); MB/s of list, and `tac` on the same file;
- key: key -> whole response at the prompt ("f" until the flag question is
  there, Enter until the prompt bar is back), p50 and p99 in ms;
- paced: the door's CPU while it streams the list nonstop to a caller that
  takes 115200 bit/s (11520 bytes/s) and one that takes 10 MB/s, and the
  rate the caller got (on a list of their own when the nonstop one would
  run out inside their window);
- idle: the door's CPU at the prompt with a silent caller;
- peak RSS (VmHWM) of the nonstop run.

    bench/bench_speed.py [BUILD_DIR] [--old OLD_BUILD_DIR] [--nonstop-mb 100]
                         [--keys 200] [--paced-seconds 5] [--idle-seconds 5]
                         [--only velora-uart,velora-fossil,corvane]

BUILD_DIR defaults to LX_BUILD_DIR, else build/. With --old, every figure is
measured for both builds, one after the other, and printed side by side.
Targets are printed, not enforced: this is a measurement, and the machine
may be shared.
"""

import argparse
import contextlib
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import benchlib
import bench_listing
import idle_cpu

MB = 1e6
RECV_BYTES = 1 << 20
SLOW_BITS_PER_SECOND = 115200
SLOW_BYTES_PER_SECOND = SLOW_BITS_PER_SECOND // 10   # start, 8 data bits, stop
FAST_BYTES_PER_SECOND = 10 * 1000 * 1000
PACE_STEP_SECONDS = 0.002
WARM_SECONDS = 1.0
# The paced runs need a list that outlasts their window at the fast pace:
# a listing that ends inside it would count as a door that fell behind.
PACED_LIST_MARGIN = 1.5
# The door's end of a slow line holds little, so that the pace reaches the
# door at once; a fast one keeps the system's buffers, which a caller at
# 10 MB/s needs between two of its reads.
SLOW_BUFFER_BYTES = 4096
KEY_TIMEOUT_SECONDS = 10.0
FLAG_KEY, FLAG_QUESTION = b"f", "Enter=none:"
ENTER = b"\r"

CONFIGURATIONS = {
    "velora-uart": ("velora", "uart"),
    "velora-fossil": ("velora", "fossil"),
    "corvane": ("corvane", "uart"),
}


class Options:
    def __init__(self, build, program, driver):
        self.build, self.program, self.driver = build, program, driver


def door_env(program):
    return benchlib.PROGRAMS[program][2]


def start(lx, tree, build, program, workdir, link="fd", send_buffer=None):
    """The door on the tree with its caller connected: over an inherited
    socket pair, or over TCP to a socket this process listens on."""
    name, args, env = benchlib.PROGRAMS[program]
    if link == "fd":
        with small_socket_pairs(send_buffer):
            return lx.Door(tree, build / name, args, workdir, env=env)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    env = dict(env, LX_COM1=f"connect:127.0.0.1:{listener.getsockname()[1]}")
    door = lx.Door(tree, build / name, args, workdir, env=env, caller=False)
    listener.settimeout(30)
    try:
        door.caller, _ = listener.accept()
    finally:
        listener.close()
    return door


@contextlib.contextmanager
def small_socket_pairs(buffer_bytes):
    """Socket pairs made meanwhile hold at most about buffer_bytes in flight
    (the door's end sends little ahead), so a paced reader paces the door."""
    if not buffer_bytes:
        yield
        return
    plain = socket.socketpair

    def small(*args):
        ours, theirs = plain(*args)
        theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, buffer_bytes)
        ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer_bytes)
        return ours, theirs
    socket.socketpair = small
    try:
        yield
    finally:
        socket.socketpair = plain


def list_tree(lx, root, driver, megabytes):
    tree = lx.BbsTree(root).build(benchlib.remote_description(benchlib.VELORA_DRIVERS[driver]))
    path = tree.host(benchlib.FIRST_LIST)
    with open(path, "wb") as out:
        bench_listing.write_dense(out, int(megabytes * MB), bench_listing.today())
    return tree, path


def nonstop_rate(lx, tree, size, build, program, workdir, link):
    door = start(lx, tree, build, program, workdir, link)
    caller = bench_listing.Caller(door)
    try:
        caller.until_prompt(bench_listing.PROMPT_TIMEOUT_SECONDS)
        caller.forget_tail()
        started, cpu_started = time.monotonic(), benchlib.run_ns(door.proc.pid)
        door.send(bench_listing.NONSTOP_KEY)
        caller.until_prompt(bench_listing.NONSTOP_TIMEOUT_SECONDS)
        seconds = time.monotonic() - started
        cpu_seconds = (benchlib.run_ns(door.proc.pid) - cpu_started) / 1e9
        hwm = benchlib.memory_kb(door.proc.pid)["VmHWM"]
    finally:
        bench_listing.end_door(door, caller)
    # CPU time per MB of list does not depend on what else the machine runs
    # as much as the rate does.
    return size / seconds / MB, cpu_seconds / (size / MB) * 1000, hwm


def tac_rate(path):
    started = time.monotonic()
    tac = subprocess.Popen(["tac", str(path)], stdout=subprocess.PIPE)
    while tac.stdout.read(RECV_BYTES):
        pass
    tac.wait()
    return path.stat().st_size / (time.monotonic() - started) / MB


def read_until(door, marker, timeout):
    """Reads until `marker` is in the text that came since the call."""
    deadline = time.monotonic() + timeout
    got = b""
    while marker not in benchlib.visible_text(got[-4096:]):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(f"no {marker!r} in time")
        if select.select([door.caller], [], [], min(remaining, 0.5))[0]:
            data = door.caller.recv(RECV_BYTES)
            if not data:
                raise RuntimeError("the program closed the line")
            got += data


def key_latencies(lx, build, program, driver, keys, workdir):
    """Milliseconds from a key to its whole response, at the prompt."""
    description = benchlib.remote_description(benchlib.VELORA_DRIVERS[driver],
                                              benchlib.file_lines(idle_cpu.LIST_ENTRIES))
    tree = lx.BbsTree(workdir / "bbs").build(description)
    door = start(lx, tree, build, program, workdir / "run")
    caller = bench_listing.Caller(door)
    times = []
    try:
        caller.until_prompt(bench_listing.PROMPT_TIMEOUT_SECONDS)
        for _ in range(keys):
            for key, marker in ((FLAG_KEY, FLAG_QUESTION), (ENTER, lx.PROMPT_BAR_TAIL)):
                started = time.perf_counter()
                door.send(key)
                read_until(door, marker, KEY_TIMEOUT_SECONDS)
                times.append((time.perf_counter() - started) * 1000)
    finally:
        bench_listing.end_door(door, caller)
    times.sort()
    return statistics.median(times), times[min(len(times) - 1, int(len(times) * 0.99))]


def paced_cpu(lx, tree, build, program, workdir, bytes_per_second, seconds, buffer_bytes):
    """CPU % of the door while a caller takes bytes_per_second of its
    nonstop listing, and the rate the caller got."""
    door = start(lx, tree, build, program, workdir, send_buffer=buffer_bytes)
    caller = bench_listing.Caller(door)
    try:
        caller.until_prompt(bench_listing.PROMPT_TIMEOUT_SECONDS)
        door.send(bench_listing.NONSTOP_KEY)
        sock = door.caller
        sock.setblocking(False)
        pid = door.proc.pid
        # A second of streaming first, so the window sees the steady state.
        for phase in ("warm", "measure"):
            span = WARM_SECONDS if phase == "warm" else seconds
            ns_start, wall_start = benchlib.run_ns(pid), time.monotonic()
            taken, allowance, last = 0, 0.0, wall_start
            while (now := time.monotonic()) - wall_start < span:
                allowance = min(allowance + (now - last) * bytes_per_second, bytes_per_second)
                last = now
                while allowance >= 1:
                    try:
                        data = sock.recv(min(int(allowance), RECV_BYTES))
                    except BlockingIOError:
                        break
                    if not data:
                        raise RuntimeError("the program closed the line")
                    taken += len(data)
                    allowance -= len(data)
                time.sleep(PACE_STEP_SECONDS)
            ns_end, wall = benchlib.run_ns(pid), time.monotonic() - wall_start
        if door.poll() is not None:
            raise RuntimeError("the program ended while streaming")
    finally:
        door.close()
    return 100.0 * (ns_end - ns_start) / 1e9 / wall, taken / wall


def idle_percent(lx, build, program, driver, seconds, workdir):
    return idle_cpu.measure(lx, build, program, driver, seconds, workdir)["percent_fine"]


def paced_megabytes(options):
    """The fast paced caller's share of the list, with a margin."""
    seconds = WARM_SECONDS + options.paced_seconds
    return FAST_BYTES_PER_SECOND * seconds * PACED_LIST_MARGIN / MB


def measure_build(lx, build, name, options, tree, path, paced_tree, tmp):
    program, driver = CONFIGURATIONS[name]
    r = {}
    for link in ("fd", "tcp"):
        r[f"nonstop {link}"], r[f"cpu per MB {link}"], r["rss"] = nonstop_rate(
            lx, tree, path.stat().st_size, build, program, tmp / f"nonstop-{link}", link)
    r["key p50"], r["key p99"] = key_latencies(lx, build, program, driver, options.keys,
                                               tmp / "keys")
    for label, rate, buffer_bytes in (("115200", SLOW_BYTES_PER_SECOND, SLOW_BUFFER_BYTES),
                                      ("10MB", FAST_BYTES_PER_SECOND, None)):
        r[f"cpu {label}"], r[f"got {label}"] = paced_cpu(lx, paced_tree, build, program,
                                                         tmp / f"paced-{label}", rate,
                                                         options.paced_seconds, buffer_bytes)
    r["idle"] = idle_percent(lx, build, program, driver, options.idle_seconds, tmp / "idle")
    return r


ROWS = [
    ("nonstop fd", "nonstop over fd:, MB/s of list", "{:.2f}"),
    ("nonstop tcp", "nonstop over TCP, MB/s of list", "{:.2f}"),
    ("cpu per MB fd", "  door CPU ms per MB of list, fd:", "{:.1f}"),
    ("cpu per MB tcp", "  door CPU ms per MB of list, TCP", "{:.1f}"),
    ("key p50", "key -> response p50, ms", "{:.2f}"),
    ("key p99", "key -> response p99, ms", "{:.2f}"),
    ("cpu 115200", "CPU % streaming to a 115200 bit/s caller", "{:.2f}"),
    ("got 115200", "  bytes/s that caller got", "{:.0f}"),
    ("cpu 10MB", "CPU % streaming to a 10 MB/s caller", "{:.1f}"),
    ("got 10MB", "  MB/s that caller got", "{:.2f}", MB),
    ("idle", "idle CPU % at the prompt", "{:.3f}"),
    ("rss", "peak RSS, KiB", "{:.0f}"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("--old", help="an old build's directory, measured beside it")
    parser.add_argument("--nonstop-mb", type=float, default=100)
    parser.add_argument("--keys", type=int, default=200, help="key round trips per configuration")
    parser.add_argument("--paced-seconds", type=float, default=5)
    parser.add_argument("--idle-seconds", type=float, default=5)
    parser.add_argument("--only", default=",".join(CONFIGURATIONS))
    options = parser.parse_args()
    builds = [("new", benchlib.use_build_dir(options.build_dir))]
    if options.old:
        builds.append(("old", Path(options.old).resolve()))
    lx = benchlib.harness()

    print(f"load average at start: {os.getloadavg()[0]:.2f} ({os.cpu_count()} CPUs)")
    status = 0
    for name in options.only.split(","):
        program, driver = CONFIGURATIONS[name]
        with tempfile.TemporaryDirectory(prefix="lx_speed_") as tmp:
            tmp = Path(tmp)
            tree, path = list_tree(lx, tmp / "bbs", driver, options.nonstop_mb)
            paced_tree = tree
            if options.nonstop_mb < paced_megabytes(options):
                paced_tree, _ = list_tree(lx, tmp / "bbs-paced", driver, paced_megabytes(options))
            results = {}
            try:
                for label, build in builds:
                    results[label] = measure_build(lx, build, name, options, tree, path,
                                                   paced_tree, tmp / label)
            except (RuntimeError, TimeoutError, FileNotFoundError, OSError) as error:
                print(f"{name}: not measured: {error}")
                status = 2
                continue
            tac = tac_rate(path)
            size = path.stat().st_size
        print(f"\n{name} ({size} byte list; tac {tac:.1f} MB/s on it; "
              f"load {os.getloadavg()[0]:.2f})")
        header = "".join(f"{label:>12}" for label, _ in builds)
        print(f"{'':44}{header}")
        for key, text, form, *scale in ROWS:
            cells = "".join(f"{form.format(results[label][key] / (scale[0] if scale else 1)):>12}"
                            for label, _ in builds)
            print(f"{text:44}{cells}")
        for link in ("fd", "tcp"):
            print(f"  nonstop over {link}: {results['new'][f'nonstop {link}'] / tac:.4f} x tac")
    return status


if __name__ == "__main__":
    sys.exit(main())
