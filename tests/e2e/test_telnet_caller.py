"""A caller on Debian's own telnet client: lx_velora listens with a telnet
link, the client connects from a pseudo-terminal, the listing reaches it, and
single keys (no Enter) steer the door, so the client runs in character mode."""

import os
import pty
import select
import shutil
import socket
import subprocess
import time

import pytest

import lxharness

TELNET = shutil.which("telnet")
PROMPT = b"Pos"  # a word of the prompt bar that no colour code splits


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serial_tree(bbs):
    return bbs.build(lxharness.serial_description())


def read_until(fd, wanted, seen, timeout=15.0):
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"{wanted!r} not seen; got {bytes(seen[-300:])!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:  # the client ended: its side of the pty is gone
                break
    return seen


def wait_for_listener(port, door, timeout=10.0):
    """The door's listening socket is up once a probe connection would be
    accepted; probing would take the caller's place, so watch /proc instead."""
    deadline = time.monotonic() + timeout
    hex_port = f"{port:04X}"
    while time.monotonic() < deadline:
        assert door.poll() is None, door.stderr()
        with open("/proc/net/tcp") as table:
            if any(f":{hex_port} " in line and line.split()[3] == "0A" for line in table):
                return
        time.sleep(0.05)
    raise AssertionError("the door never listened")


@pytest.mark.skipif(TELNET is None, reason="no telnet client installed")
def test_debian_telnet_client_lists_and_quits_in_character_mode(bbs, start_door):
    tree = serial_tree(bbs)
    port = free_port()
    door = start_door(tree, "lx_velora", "1", caller=False,
                      env={"LX_COM1": f"telnet-listen:127.0.0.1:{port}"})
    wait_for_listener(port, door)

    pid, fd = pty.fork()
    if pid == 0:
        os.execv(TELNET, [TELNET, "127.0.0.1", str(port)])
    try:
        seen = read_until(fd, PROMPT, bytearray())
        assert b"Velora LX 3.8" in seen
        # One key, no Enter: a client still in line mode would hold it back.
        os.write(fd, b"q")
        seen = read_until(fd, b"Press a key", seen)
        os.write(fd, b" ")
        assert door.wait_exit(15) == 0
    finally:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
