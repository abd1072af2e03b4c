#!/usr/bin/python3
"""The sysop console's cost and speed: lx_velora serving LX_CONSOLE with a
caller on COM1, and real lx_console processes attached, each on a
pseudo-terminal of its own that is read as fast as it writes.

Latency: at the caller's flag question the kit echoes each typed key on the
local screen. The caller types a letter; the time until the letter is drawn
on an attached console's terminal is one sample (through the door, its
console server, the socket, lx_console and curses). Backspace takes it
away before the next one. Prints p50, p99 and the largest; the goal is a
p99 under 20 ms.

CPU: the caller asks for a nonstop listing of a large list and reads it as
fast as it comes; the door's processor time for the whole list is measured
with 0, 1 and 4 consoles attached.

Idle: the door's CPU while it waits at the prompt, with its console served
and nobody attached, beside the same wait without a console.

    bench/console_bench.py [BUILD_DIR] [--samples 300] [--list-mb 20] [--idle-seconds 10]
                           [--repeat 3]

BUILD_DIR defaults to LX_BUILD_DIR, else build/. The exit code is 0 when the
p99 latency meets the goal, else 1.
"""

import argparse
import os
import pty
import socket
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

import benchlib
import bench_listing

GOAL_P99_MS = 20.0
FLAG_PROMPT = "Files to flag:"
# Letters no terminal control sequence curses sends holds, so that finding
# one in the console's output means it was drawn.
SAMPLE_LETTERS = b"xyzw"
BACKSPACE = b"\b"
SETTLE_SECONDS = 0.03
START_TIMEOUT_SECONDS = 30.0
NONSTOP_TIMEOUT_SECONDS = 600.0
MB = 1 << 20
# At least this much comes out of a console that has drawn 80 x 25 cells.
WHOLE_SCREEN_BYTES = 2000


class AttachedConsole:
    """lx_console on a pseudo-terminal of its own, its output read by a
    thread; wait_for() finds bytes written after a mark."""

    def __init__(self, console, socket_path):
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["TERM"] = "xterm-256color"
            os.execv(str(console), [str(console), str(socket_path)])
        self.pid, self.fd = pid, fd
        self.data = bytearray()
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                self.lock.notify_all()

    def mark(self):
        with self.lock:
            return len(self.data)

    def wait_for(self, needle, since, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while self.data.find(needle, since) < 0:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"the console never drew {needle!r}")
                self.lock.wait(left)

    def wait_for_drawing(self, timeout):
        """Waits until the console has drawn the whole screen once."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.data) < WHOLE_SCREEN_BYTES:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("the console drew nothing")
                self.lock.wait(left)

    def close(self):
        try:
            os.kill(self.pid, 15)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)


class ProtocolWatcher:
    """A watching console that speaks the protocol itself: notes when a
    Cells message holding a letter arrives, the moment lx_console gets the
    same update."""

    HELLO_WATCH = bytes([1, 6, 0]) + b"LXCP" + bytes([1, 1])
    CELLS = 3
    HEADER = 3

    def __init__(self, socket_path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(socket_path))
        self.sock.sendall(self.HELLO_WATCH)
        self.buffer = bytearray()
        self.seen = []  # (time, cells payload)
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while chunk := self._recv():
            now = time.perf_counter()
            self.buffer += chunk
            while len(self.buffer) >= self.HEADER:
                length = self.buffer[1] | (self.buffer[2] << 8)
                if len(self.buffer) < self.HEADER + length:
                    break
                if self.buffer[0] == self.CELLS:
                    with self.lock:
                        self.seen.append((now, bytes(self.buffer[3:3 + length])))
                        self.lock.notify_all()
                del self.buffer[:self.HEADER + length]

    def _recv(self):
        try:
            return self.sock.recv(65536)
        except OSError:  # closed at the end of the run
            return b""

    def arrival(self, letter, since, timeout):
        """When the first Cells message after `since` holding the letter came."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for at, payload in self.seen:
                    if at >= since and letter in payload:
                        return at
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no update with {letter!r}")
                self.lock.wait(left)

    def close(self):
        self.sock.close()


def percentiles(results):
    results = sorted(results)
    return (statistics.median(results), results[min(len(results) - 1, int(len(results) * 0.99))],
            results[-1])


def start_node(lx, tree, build, workdir, socket_path):
    program, args, env = benchlib.PROGRAMS["velora"]
    env = dict(env, LX_CONSOLE=f"unix:{socket_path}")
    door = lx.Door(tree, build / program, args, workdir, env=env, keyboard=False)
    deadline = time.monotonic() + START_TIMEOUT_SECONDS
    while not socket_path.exists():
        if time.monotonic() > deadline or door.poll() is not None:
            raise RuntimeError("the node did not serve its console: " + door.stderr())
        time.sleep(0.01)
    return door


def latency(lx, build, tmp, samples):
    tree = lx.BbsTree(tmp / "bbs").build(benchlib.remote_description(
        benchlib.VELORA_DRIVERS["uart"]))
    socket_path = tmp / "lat.sock"
    door = start_node(lx, tree, build, tmp / "lat", socket_path)
    console = AttachedConsole(build / "lx_console", socket_path)
    watcher = ProtocolWatcher(socket_path)
    try:
        door.wait_for_text("More[Y/N/Q]", timeout=START_TIMEOUT_SECONDS)
        door.send("F")
        door.wait_for_text(FLAG_PROMPT, timeout=START_TIMEOUT_SECONDS)
        time.sleep(0.5)  # the console has drawn the prompt
        whole, drawing = [], []
        for n in range(samples):
            letter = SAMPLE_LETTERS[n % len(SAMPLE_LETTERS):][:1]
            since = console.mark()
            started = time.perf_counter()
            door.send(letter)
            console.wait_for(letter, since, 5.0)
            drawn = time.perf_counter()
            whole.append((drawn - started) * 1000)
            drawing.append((drawn - watcher.arrival(letter, started, 5.0)) * 1000)
            door.send(BACKSPACE)
            deadline = time.monotonic() + SETTLE_SECONDS
            while time.monotonic() < deadline:
                door.pump(0.005)
    finally:
        watcher.close()
        console.close()
        door.close()
    p50, p99, top = percentiles(whole)
    print(f"latency, caller key -> drawn on the console, {samples} samples: "
          f"p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {top:.2f} ms")
    d50, d99, dtop = percentiles(drawing)
    print(f"latency, node's update sent -> drawn on the console: p50 {d50:.2f} ms, "
          f"p99 {d99:.2f} ms, max {dtop:.2f} ms")
    return p99


def idle_cpu(lx, build, tmp, served, seconds):
    """The door's share of a CPU while it waits at the prompt with a silent
    caller, serving its console (nobody attached) or not."""
    tree = lx.BbsTree(tmp / f"idle{served}").build(benchlib.remote_description(
        benchlib.VELORA_DRIVERS["uart"]))
    program, args, env = benchlib.PROGRAMS["velora"]
    if served:
        env = dict(env, LX_CONSOLE=f"unix:{tmp / 'idle.sock'}")
    door = lx.Door(tree, build / program, args, tmp / f"idle-run{served}", env=env,
                   keyboard=False)
    try:
        door.wait_for_text("More[Y/N/Q]", timeout=START_TIMEOUT_SECONDS)
        time.sleep(0.5)
        before_ns, started = benchlib.run_ns(door.proc.pid), time.monotonic()
        while time.monotonic() - started < seconds:
            door.pump(0.1)
        share = (benchlib.run_ns(door.proc.pid) - before_ns) / 1e9 / (time.monotonic() - started)
    finally:
        door.close()
    print(f"idle at the prompt, console {'served, nobody attached' if served else 'not served'}: "
          f"{100 * share:.2f}% of a CPU")
    return share


def nonstop_cpu(lx, build, tmp, consoles, list_mb):
    tmp.mkdir(parents=True, exist_ok=True)
    tree = lx.BbsTree(tmp / f"bbs{consoles}").build(benchlib.remote_description(
        benchlib.VELORA_DRIVERS["uart"]))
    with open(tree.host(benchlib.FIRST_LIST), "wb") as out:
        bench_listing.write_dense(out, list_mb * MB, bench_listing.today())
    socket_path = tmp / f"cpu{consoles}.sock"
    door = start_node(lx, tree, build, tmp / f"cpu{consoles}", socket_path)
    attached = [AttachedConsole(build / "lx_console", socket_path) for _ in range(consoles)]
    caller = bench_listing.Caller(door)
    try:
        caller.until_prompt(START_TIMEOUT_SECONDS)
        for console in attached:
            console.wait_for_drawing(START_TIMEOUT_SECONDS)
        caller.forget_tail()
        before_bytes = caller.received
        before_ns = benchlib.run_ns(door.proc.pid)
        started = time.monotonic()
        door.send(bench_listing.NONSTOP_KEY)
        caller.until_prompt(NONSTOP_TIMEOUT_SECONDS)
        seconds = time.monotonic() - started
        cpu = (benchlib.run_ns(door.proc.pid) - before_ns) / 1e9
        sent = caller.received - before_bytes
        console_bytes = sum(len(c.data) for c in attached)
    finally:
        for console in attached:
            console.close()
        bench_listing.end_door(door, caller)
    print(f"nonstop, {consoles} console(s): door CPU {cpu:.3f} s over {seconds:.2f} s "
          f"({100 * cpu / seconds:.0f}% of a CPU, {1000 * cpu / (sent / MB):.1f} ms per MB "
          f"to the caller, {sent / MB:.1f} MB sent), {console_bytes / MB:.2f} MB drawn on the "
          f"consoles' terminals")
    return cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?")
    parser.add_argument("--samples", type=int, default=300)
    parser.add_argument("--list-mb", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    build = benchlib.use_build_dir(options.build_dir)
    lx = benchlib.harness()
    with tempfile.TemporaryDirectory(prefix="lxcb", dir="/tmp") as tmp:
        tmp = Path(tmp)
        p99 = latency(lx, build, tmp, options.samples)
        for served in (False, True):
            idle_cpu(lx, build, tmp, served, options.idle_seconds)
        baseline = None
        for consoles in (0, 1, 4):
            # The machine is shared: the median of a few runs steadies it.
            cpu = statistics.median(nonstop_cpu(lx, build, tmp / f"run{consoles}-{n}", consoles,
                                                options.list_mb)
                                    for n in range(options.repeat))
            baseline = cpu if baseline is None else baseline
            print(f"  median of {options.repeat}: {cpu:.3f} s of door CPU with {consoles} "
                  f"console(s)" + (f", {100 * (cpu / baseline - 1):+.1f}% against none"
                                   if consoles else ""))
    return 0 if p99 < GOAL_P99_MS else 1


if __name__ == "__main__":
    sys.exit(main())
