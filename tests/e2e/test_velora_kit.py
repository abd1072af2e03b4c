"""lx_velora's kit over real links: start-up in local mode and with a caller
on each driver (built-in UART, FOSSIL), drive-mapped and host-path trees, and
the caller's bytes matching the sysop's screen."""

import re
from pathlib import Path

import pytest

import lxharness

ESC = "\x1b"


def tree_for(bbs, driver, speed, local, node_dir=None):
    text = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    text = text.replace("port_driver = 2", f"port_driver = {driver}")
    text = text.replace("port_speed = 0", f"port_speed = {speed}")
    text = text.replace("local_mode = 1", f"local_mode = {local}")
    if node_dir:
        text = text.replace("node_directory = C:\\BBS\\NODE{node}", f"node_directory = {node_dir}")
    return bbs.build(text)


@pytest.mark.parametrize("driver,fossil", [(2, "off"), (1, None)], ids=["uart", "fossil"])
def test_caller_on_a_socket_gets_the_listing_and_the_normal_close(bbs, start_door, driver, fossil):
    tree = tree_for(bbs, driver, 19200, 0)
    env = {} if fossil is None else {"LX_FOSSIL": fossil}
    door = start_door(tree, "lx_velora", "1", env=env)
    door.wait_for_text("Reverse Lounge")
    door.wait_for_text("MODEMFIX.ZIP")
    # The colour codes arrive as ANSI sequences, never as "@X" text.
    raw = bytes(door.raw).decode("cp437")
    assert "@X" not in raw
    assert re.search(ESC + r"\[[01];3[0-7];4[0-7](;5)?m", raw)
    line_end = "\n\r" if driver == 2 else "\r\n"
    assert line_end in raw
    door.wait_for_text("More")
    door.send("q")
    door.wait_for_text("Press a key")
    door.send("x")
    assert door.wait_exit(15) == 0
    rows, attrs, _ = door.read_dump()
    dump = "\n".join(rows)
    assert "MODEMFIX.ZIP" in dump and "Reverse Lounge" in dump


def test_local_mode_on_a_host_path_tree(bbs, start_door):
    import os
    import tempfile
    # Host paths in the records must fit their 60-character fields: the
    # temporary folder when its name is short, else /tmp.
    folder = tempfile.gettempdir() if len(tempfile.gettempdir()) <= 16 else "/tmp"
    short = Path(tempfile.mkdtemp(prefix="lx", dir=folder)) / "b"
    os.symlink(bbs.root / "C" / "BBS", short)
    tree = tree_for(bbs, 2, 0, 1, node_dir=str(short / "NODE{node}"))
    home = str(short)
    door = start_door(tree, "lx_velora", "1", env={"VELORA": home}, caller=False)
    door.local_key("q")
    door.local_key("x")
    try:
        assert door.wait_exit(15) == 0
        assert "MODEMFIX.ZIP" in door.dump_text()
    finally:
        short.unlink()
        short.parent.rmdir()


def test_start_failure_is_on_the_sysop_screen_only(bbs, start_door):
    tree = tree_for(bbs, 2, 19200, 0)
    door = start_door(tree, "lx_velora", "226")
    assert door.wait_exit(10) == 1
    assert "Nodenumber expected on Commandline [1-225]" in door.dump_text()
    door.pump(0.2)
    assert bytes(door.raw) == b""


# PC colour numbers 0..7 as pyte names the ANSI colours.
PC_TO_PYTE = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def caller_colour(char):
    """(PC foreground 0..15, PC background 0..7) of a pyte cell."""
    fg = 7 if char.fg == "default" else PC_TO_PYTE.index(char.fg)
    bg = 0 if char.bg == "default" else PC_TO_PYTE.index(char.bg)
    return fg + (8 if char.bold else 0), bg


def test_sysop_screen_shows_the_callers_text_in_the_same_colours(bbs, start_door):
    tree = tree_for(bbs, 2, 19200, 0)
    door = start_door(tree, "lx_velora", "1")
    door.wait_for_text("More")
    rows, attrs, _ = door.request_dump()
    compared = 0
    for text in ("MODEMFIX.ZIP", "Reverse Lounge", "Today"):
        crow = next(i for i, line in enumerate(door.caller_lines()) if text in line)
        lrow = next(i for i, line in enumerate(rows) if text in line)
        assert door.caller_lines()[crow].rstrip() == rows[lrow].rstrip()
        for col in range(len(rows[lrow].rstrip())):
            cell = door.screen.buffer[crow][col]
            attr = int(attrs[lrow][2 * col:2 * col + 2], 16)
            assert caller_colour(cell) == (attr & 0x0F, (attr >> 4) & 0x07), (text, col)
            compared += 1
    assert compared > 100
    door.send("q")
    door.wait_for_text("Press a key")
    door.send("x")
    assert door.wait_exit(15) == 0


def test_listen_link_caller(bbs, start_door, tmp_path):
    import socket
    import time
    tree = tree_for(bbs, 2, 19200, 0)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    door = start_door(tree, "lx_velora", "1", caller=False,
                      env={"LX_COM1": f"listen:127.0.0.1:{port}"})
    deadline = time.monotonic() + 10
    while True:
        try:
            peer = socket.create_connection(("127.0.0.1", port), timeout=1)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)
    door.caller = peer
    door.wait_for_text("More")
    door.send("q")
    door.wait_for_text("Press a key")
    door.send("x")
    assert door.wait_exit(15) == 0
