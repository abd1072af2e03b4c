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
    def __init__(self, socket: Path):
        self.socket = socket

    def tmux(self, *args) -> str:
        return subprocess.run(["tmux", "-u", "-S", str(self.socket), *args], check=True,
                              capture_output=True, text=True).stdout

    def start(self, columns, rows, env=None):
        """A detached session "lx" running a plain bash; env adds variables."""
        env_args = [a for name, value in (env or {}).items() for a in ("-e", f"{name}={value}")]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "lx", "-x", str(columns),
                  "-y", str(rows), *env_args, "bash --norc --noprofile")
        self.tmux("set-option", "-g", "status", "off")

    def kill(self):
        subprocess.run(["tmux", "-S", str(self.socket), "kill-server"], capture_output=True)

    def screen(self, escapes=False, joined=False) -> list:
        """The pane's lines; joined: a line the pane wrapped comes back whole."""
        args = ["capture-pane", "-p", "-t", "lx"] + (["-e"] if escapes else []) + \
            (["-J"] if joined else [])
        return self.tmux(*args).split("\n")

    def state(self, name: str) -> str:
        return self.tmux("display-message", "-p", "-t", "lx", "#{%s}" % name).strip()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "lx", *keys)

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
