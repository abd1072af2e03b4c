"""Whole-program test harness for the LX door.

A test builds a BBS tree with lx_bbsgen (BbsTree), starts a built program on
it (Door) with the caller on a socket pair (COM1 as fd:N) rendered by pyte,
the sysop's keys on a pipe (LX_KEYBOARD=fd:N), no sysop terminal
(LX_SCREEN=none) and the sysop's screen read from LX_SCREEN_DUMP.
"""

import codecs
import json
import os
import select
import signal
import socket
import string
import subprocess
import time
from pathlib import Path

import pyte

REPO = Path(__file__).resolve().parents[2]
SAMPLE_BBS = REPO / "examples" / "sample_bbs.txt"

# The day and time the tests' machines run at unless a test says otherwise;
# the tree's {today} and {now} tokens are expanded with the same values.
DEFAULT_TODAY = "2024-05-10"
DEFAULT_NOW = "12:00:00"

SCREEN_COLUMNS = 80
SCREEN_ROWS = 25

ESC = b"\x1b"

# What a caller's terminal sends for the cursor keys; the sysop's xterm
# sends the same.
CURSOR_UP = ESC + b"[A"
CURSOR_DOWN = ESC + b"[B"
CURSOR_RIGHT = ESC + b"[C"
CURSOR_LEFT = ESC + b"[D"

# What the sysop's xterm sends (LX_KEYBOARD=fd:N decodes these): the keys
# by name, and "alt-a".."alt-z" as ESC and the letter.
LOCAL_KEYS = {
    "up": CURSOR_UP, "down": CURSOR_DOWN, "right": CURSOR_RIGHT, "left": CURSOR_LEFT,
    "pgup": ESC + b"[5~", "pgdn": ESC + b"[6~", "home": ESC + b"[H", "end": ESC + b"[F",
    "f1": ESC + b"OP", "f2": ESC + b"OQ", "f3": ESC + b"OR", "f4": ESC + b"OS",
    "f5": ESC + b"[15~", "f6": ESC + b"[17~", "f7": ESC + b"[18~", "f8": ESC + b"[19~",
    "f9": ESC + b"[20~", "f10": ESC + b"[21~", "enter": b"\r", "esc": ESC,
    **{f"alt-{letter}": ESC + letter.encode() for letter in string.ascii_lowercase},
}

# The listing's prompt bar as it starts, and the part of it just before the
# percentage read (the bar is written in parts).
PROMPT_BAR = "More[Y/N/Q]"
PROMPT_BAR_TAIL = "-Mode-[M]-Pos["


def serial_description(**node_config):
    """The sample BBS's description with the caller on COM1 at 19200 bit/s
    (8N1, as the sample has it) instead of in local mode; node_config adds
    settings to the node's configuration (name=value)."""
    text = SAMPLE_BBS.read_text(encoding="utf-8")
    added = "".join(f"\n{name} = {value}" for name, value in node_config.items())
    text = text.replace("port_speed = 0", "port_speed = 19200" + added)
    return text.replace("local_mode = 1", "local_mode = 0")


def build_dir():
    """The build directory: LX_BUILD_DIR, else ./build."""
    return Path(os.environ.get("LX_BUILD_DIR", "build")).resolve()


def program_path(name):
    path = build_dir() / name
    if not path.is_file():
        raise FileNotFoundError(f"{path} is not built (set LX_BUILD_DIR to the build directory)")
    return path


def _as_bytes(data):
    return data.encode("cp437") if isinstance(data, str) else bytes(data)


class BbsTree:
    """A BBS tree in a directory, written by lx_bbsgen from a description."""

    def __init__(self, root):
        self.root = Path(root)

    def build(self, description, today=DEFAULT_TODAY, now=DEFAULT_NOW):
        """Writes the tree; the description is a string or a Path to a file."""
        args = [str(program_path("lx_bbsgen")), "build", "--out", str(self.root),
                "--today", today, "--now", now]
        if isinstance(description, Path):
            run = subprocess.run(args + [str(description)], capture_output=True, timeout=60)
        else:
            run = subprocess.run(args + ["-"], input=description.encode("utf-8"),
                                 capture_output=True, timeout=60)
        if run.returncode != 0:
            raise RuntimeError("lx_bbsgen build failed: " + run.stderr.decode(errors="replace"))
        return self

    def drive(self, letter="C"):
        return self.root / letter.upper()

    def host(self, dos_path):
        """The host path of a DOS path in the tree, found without regard to
        case as the machine finds it; a missing last part keeps its case."""
        drive, _, rest = dos_path.partition(":")
        path = self.drive(drive)
        for part in [p for p in rest.replace("/", "\\").split("\\") if p]:
            exact = path / part
            if not exact.exists() and path.is_dir():
                match = [c for c in path.iterdir() if c.name.upper() == part.upper()]
                exact = match[0] if match else exact
            path = exact
        return path

    def exists(self, dos_path):
        return self.host(dos_path).exists()

    def read_bytes(self, dos_path):
        return self.host(dos_path).read_bytes()

    def read_lines(self, dos_path):
        """A DOS text file's lines, decoded from CP437, without line ends."""
        lines = self.read_bytes(dos_path).decode("cp437").split("\n")
        if lines[-1] == "":
            lines.pop()
        return [line[:-1] if line.endswith("\r") else line for line in lines]

    def dump(self, kind, dos_path, any_size=False):
        """The fields of a record file as a dict (lx_bbsgen dump --json).
        Strings hold the bytes as Latin-1 code points; "_size" is the file
        length. any_size: also of a file whose size does not fit the kind."""
        options = ["--json"] + (["--any-size"] if any_size else [])
        run = subprocess.run([str(program_path("lx_bbsgen")), "dump", *options, kind,
                              str(self.host(dos_path))], capture_output=True, timeout=60)
        if run.returncode != 0:
            raise RuntimeError("lx_bbsgen dump failed: " + run.stderr.decode(errors="replace"))
        return json.loads(run.stdout)


class Door:
    """One run of a program on a BBS tree, with the caller and the sysop's
    keyboard driven by the test."""

    def __init__(self, tree, program, args, workdir, cwd="C:\\DOOR", env=None,
                 clock=None, caller=True, keyboard=True, rows=SCREEN_ROWS, charset="cp437",
                 pass_fds=()):
        """Starts `program` (a name in the build directory, or a Path) with `args` in the
        tree's DOS directory `cwd`. `env` adds variables (None removes one);
        `clock` is an LX_CLOCK value; `caller` puts a socket pair on COM1,
        `keyboard` a pipe on the local keyboard. `charset` is the caller's
        terminal ("utf8" sets the port's charset option); `pass_fds` are
        more descriptors the program inherits."""
        self.tree = tree
        self.workdir = Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.dump_path = self.workdir / "screen"
        self.raw = bytearray()  # every byte the caller received
        self.charset = charset
        self._decoder = codecs.getincrementaldecoder("utf-8" if charset == "utf8" else "cp437")()
        self.screen = pyte.Screen(SCREEN_COLUMNS, rows)
        self._stream = pyte.Stream(self.screen)
        self.caller = None
        self._keys = None
        self.returncode = None

        environment = {k: v for k, v in os.environ.items() if not k.startswith("LX_")}
        environment.update({
            "LX_DRIVE_C": str(tree.drive("C")),
            "LX_SCREEN": "none",
            "LX_SCREEN_DUMP": str(self.dump_path),
            "LX_CLOCK": clock or f"{DEFAULT_TODAY}T{DEFAULT_NOW}",
            "LX_ROWS": str(rows),
        })
        passed = list(pass_fds)
        child_ends = []
        if caller:
            self.caller, theirs = socket.socketpair()
            option = ",charset=utf8" if charset == "utf8" else ""
            environment["LX_COM1"] = f"fd:{theirs.fileno()}{option}"
            passed.append(theirs.fileno())
            child_ends.append(theirs)
        if keyboard:
            read_end, self._keys = os.pipe()
            environment["LX_KEYBOARD"] = f"fd:{read_end}"
            passed.append(read_end)
            child_ends.append(read_end)
        else:
            environment["LX_KEYBOARD"] = "none"
        # A value of None leaves the variable out.
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value

        self.stdout_path = self.workdir / "stdout"
        self.stderr_path = self.workdir / "stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(
                [str(program if isinstance(program, Path) else program_path(program))] +
                [str(a) for a in args],
                cwd=str(tree.host(cwd)), env=environment, pass_fds=passed,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        for end in child_ends:
            if isinstance(end, socket.socket):
                end.close()
            else:
                os.close(end)

    # The caller's side.

    def send(self, data):
        """Keys from the caller (str as CP437, or bytes)."""
        self.caller.sendall(_as_bytes(data))

    def pump(self, timeout=0.0):
        """Feeds what the caller received into the screen; False at EOF."""
        if self.caller is None:
            return False
        ready, _, _ = select.select([self.caller], [], [], timeout)
        if not ready:
            return True
        try:
            data = self.caller.recv(65536)
        except (ConnectionResetError, BlockingIOError):
            return False
        if not data:
            return False
        self.raw += data
        self._stream.feed(self.decode(data))
        return True

    def decode(self, data):
        """Received bytes as the caller's terminal reads them (a character
        cut across reads comes with the next)."""
        return self._decoder.decode(data)

    def caller_lines(self):
        return list(self.screen.display)

    def caller_text(self):
        return "\n".join(self.caller_lines())

    def wait_for_text(self, text, timeout=10.0):
        """Waits until the caller's screen shows the text; raises on time-out
        or when the program ends without showing it."""
        deadline = time.monotonic() + timeout
        while text not in self.caller_text():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"caller's screen never showed {text!r}:\n"
                                   f"{self.caller_text()}\nstderr: {self.stderr()}")
            if not self.pump(min(remaining, 0.05)):
                if self.poll() is not None and text not in self.caller_text():
                    raise RuntimeError(f"program ended (exit {self.returncode}) without "
                                       f"showing {text!r}:\n{self.caller_text()}")
                time.sleep(0.02)
        return True

    # The sysop's side.

    def local_key(self, key):
        """A key at the local keyboard: a name of LOCAL_KEYS, or the bytes
        (str as CP437) a terminal sends."""
        seq = LOCAL_KEYS.get(key) if isinstance(key, str) and key in LOCAL_KEYS else key
        os.write(self._keys, _as_bytes(seq))

    def read_dump(self):
        """The sysop's screen as last dumped: (rows, attribute rows, (row,
        col)), rows as 80-character strings, the cursor 1-based."""
        lines = self.dump_path.read_text(encoding="utf-8").split("\n")
        attrs = Path(str(self.dump_path) + ".attr").read_text(encoding="ascii").split("\n")
        attr_rows = [a for a in attrs if a and not a.startswith("cursor")]
        _, row, col = next(a for a in attrs if a.startswith("cursor")).split()
        return lines[:len(attr_rows)], attr_rows, (int(row), int(col))

    def dump_text(self):
        return "\n".join(self.read_dump()[0])

    def request_dump(self, timeout=5.0):
        """Asks the running program for a screen dump (SIGUSR1) and waits
        until a new one is there."""
        before = self.dump_path.stat().st_mtime_ns if self.dump_path.exists() else None
        before_ino = self.dump_path.stat().st_ino if self.dump_path.exists() else None
        self.proc.send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.02)
            if self.dump_path.exists():
                st = self.dump_path.stat()
                if (st.st_mtime_ns, st.st_ino) != (before, before_ino):
                    return self.read_dump()
        raise TimeoutError("no screen dump after SIGUSR1")

    # The process.

    def wait_until_signals_are_caught(self, timeout=5.0):
        """A SIGUSR1 before the program catches it would end the program: waits
        until its handler is in place (the SigCgt mask of /proc)."""
        deadline = time.monotonic() + timeout
        usr1_bit = 1 << (signal.SIGUSR1 - 1)
        while time.monotonic() < deadline:
            with open(f"/proc/{self.proc.pid}/status") as status:
                caught = next(line for line in status if line.startswith("SigCgt:"))
            if int(caught.split()[1], 16) & usr1_bit:
                return
            time.sleep(0.01)
        raise AssertionError("the program never caught SIGUSR1")

    def poll(self):
        self.returncode = self.proc.poll()
        return self.returncode

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end, reading the caller's output meanwhile;
        returns the exit code."""
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise TimeoutError(f"program still running after {timeout} s:\n"
                                   f"{self.caller_text()}")
            if not self.pump(0.05):
                time.sleep(0.02)
        # The rest the program sent before it ended.
        while self.caller is not None and select.select([self.caller], [], [], 0.05)[0]:
            if not self.pump(0.0):
                break
        return self.returncode

    def stderr(self):
        return self.stderr_path.read_bytes().decode(errors="replace")

    def stdout(self):
        return self.stdout_path.read_bytes().decode(errors="replace")

    def hang_up(self):
        """The caller goes away: carrier lost."""
        if self.caller is not None:
            self.caller.close()
            self.caller = None

    def close(self):
        """Ends the program if it still runs (SIGTERM, then SIGKILL) and frees
        the test's ends."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.returncode = self.proc.returncode
        if self.caller is not None:
            self.caller.close()
            self.caller = None
        if self._keys is not None:
            os.close(self._keys)
            self._keys = None
