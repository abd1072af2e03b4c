"""A tmux pane as the sysop's real terminal, for the tests that run a
program on it: start a session, type into it, read what it shows and the
terminal's state (alternate screen, cursor)."""

import re
import subprocess
import time
from pathlib import Path

TIMEOUT_S = 10.0


def wait_for(what, predicate, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Pane:
    """The pane of session `target` (several sessions may share one server)."""

    def __init__(self, socket: Path, target="lx"):
        self.socket = socket
        self.target = target

    def tmux(self, *args) -> str:
        return subprocess.run(["tmux", "-u", "-S", str(self.socket), *args], check=True,
                              capture_output=True, text=True).stdout

    def start(self, columns, rows, env=None):
        """A detached session running a plain bash; env adds variables."""
        env_args = [a for name, value in (env or {}).items() for a in ("-e", f"{name}={value}")]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", self.target, "-x", str(columns),
                  "-y", str(rows), *env_args, "bash --norc --noprofile")
        self.tmux("set-option", "-g", "status", "off")

    def start_beside(self, columns, rows):
        """Another session on a server that runs already."""
        self.tmux("new-session", "-d", "-s", self.target, "-x", str(columns), "-y", str(rows),
                  "bash --norc --noprofile")

    def kill(self):
        subprocess.run(["tmux", "-S", str(self.socket), "kill-server"], capture_output=True)

    def screen(self, escapes=False, joined=False) -> list:
        """The pane's lines; joined: a line the pane wrapped comes back whole."""
        args = ["capture-pane", "-p", "-t", self.target] + (["-e"] if escapes else []) + \
            (["-J"] if joined else [])
        return self.tmux(*args).split("\n")

    def state(self, name: str) -> str:
        return self.tmux("display-message", "-p", "-t", self.target, "#{%s}" % name).strip()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.target, *keys)

    def run(self, command: str):
        self.keys("clear; " + command + "; echo rc=$?", "Enter")

    def program_pid(self) -> int:
        shell = int(self.state("pane_pid"))
        children = Path(f"/proc/{shell}/task/{shell}/children").read_text().split()
        assert len(children) == 1, children
        return int(children[0])

    def shows(self, text: str) -> bool:
        return any(text in line for line in self.screen())

    def shows_match(self, pattern: str) -> bool:
        return any(re.search(pattern, line) for line in self.screen())

    def cells(self, columns):
        """Every cell of the pane: rows of (character, foreground, background,
        blink), colours as terminal colour numbers (None: the default). tmux
        carries the colours over from one line to the next."""
        lines = self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.target).split("\n")
        state = {"fg": None, "bg": None, "blink": False}
        return [parse_sgr_row(line, columns, state) for line in lines]


def _apply_sgr(params, state):
    numbers = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n == 0:
            state.update(fg=None, bg=None, blink=False)
        elif n == 5:
            state["blink"] = True
        elif n == 25:
            state["blink"] = False
        elif 30 <= n <= 37:
            state["fg"] = n - 30
        elif 90 <= n <= 97:
            state["fg"] = n - 90 + 8
        elif 40 <= n <= 47:
            state["bg"] = n - 40
        elif 100 <= n <= 107:
            state["bg"] = n - 100 + 8
        elif n == 39:
            state["fg"] = None
        elif n == 49:
            state["bg"] = None
        elif n in (38, 48) and i + 2 < len(numbers) and numbers[i + 1] == 5:
            state["fg" if n == 38 else "bg"] = numbers[i + 2]
            i += 2
        i += 1


def parse_sgr_row(line, columns, state):
    cells = []
    at = 0
    while at < len(line):
        match = re.match(r"\x1b\[([0-9;]*)m", line[at:])
        if match:
            _apply_sgr(match.group(1), state)
            at += match.end()
            continue
        cells.append((line[at], state["fg"], state["bg"], state["blink"]))
        at += 1
    while len(cells) < columns:
        cells.append((" ", state["fg"], state["bg"], state["blink"]))
    return cells[:columns]
