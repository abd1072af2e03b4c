"""lx_corvane's start-up from a BBS tree: the node word, SYSTEM, local mode,
and the messages of a start that cannot go on."""

import signal
import time

import pytest

import lxharness

NODE7 = "C:\\BBS\\NODE7\\CVDOOR.7"


@pytest.fixture
def node7_bbs(bbs):
    """The sample tree for node 7, with the conference data file also under
    the name the core builds from the word "007" as typed."""
    description = lxharness.SAMPLE_BBS.read_text().replace("node = 1", "node = 7", 1)
    description += ("\n[text C:\\FILES\\CONF1\\CONFDATA.007]\n"
                    "CONF_FILEPATH     1 C:\\FILES\\CONF1\\AREA1\n"
                    "CONF_FILEPATH     2 C:\\FILES\\CONF1\\AREA2\n")
    return bbs.build(description)


def wait_for_sysop_text(door, text, timeout=10.0):
    door.wait_until_signals_are_caught()
    deadline = time.monotonic() + timeout
    while True:
        if door.poll() is not None:
            raise AssertionError(f"program ended (exit {door.returncode}):\n{door.dump_text()}")
        rows, _, _ = door.request_dump()
        if any(text in row for row in rows):
            return rows
        if time.monotonic() > deadline:
            raise AssertionError(f"the sysop's screen never showed {text!r}:\n" + "\n".join(rows))
        time.sleep(0.05)


def test_node_007_in_local_mode_with_system_ending_in_a_backslash(node7_bbs, start_door):
    door = start_door(node7_bbs, "lx_corvane", "007", caller=False, env={"SYSTEM": "C:\\BBS\\"},
                      clock=f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x30")
    rows = wait_for_sysop_text(door, lxharness.PROMPT_BAR)
    assert rows[0].startswith("Local Caller")
    door.local_key("F")
    wait_for_sysop_text(door, "Files to flag")
    door.local_key("1\r")
    door.local_key("q")
    wait_for_sysop_text(door, "Press a key")
    time.sleep(0.5)
    door.local_key(" ")
    assert door.wait_exit() == 0
    # The kit's files end in 7; the core's flag file keeps the word as typed.
    drop = node7_bbs.dump("drop_record", NODE7)
    assert drop["_size"] == 1453
    assert 3000 < drop["seconds_left"] <= 3600 - 15
    assert not node7_bbs.exists("C:\\BBS\\NODE7\\CVDOOR.007")
    assert node7_bbs.read_bytes("C:\\BBS\\FILEFLAG.007") == b"\x0cMODEMFIX.ZIP"


@pytest.mark.parametrize("args, env, message", [
    ([], {}, "Usage  : DOORNAME <Node Number>"),
    (["256"], {}, "\u25a0 Invalid Node Number!"),
    (["abc"], {}, "\u25a0 Invalid Node Number!"),
    (["1"], {"SYSTEM": None}, "\u25a0 You Must have enviroment SYSTEM set"),
    (["2"], {}, "\u25a0 File Not Found: C:\\BBS\\\\CONFIG.2"),
])
def test_start_up_failures_end_with_their_message(sample_bbs, start_door, args, env, message):
    door = start_door(sample_bbs, "lx_corvane", *args, caller=False, env=env)
    assert door.wait_exit() == 0
    rows = door.dump_text().split("\n")
    assert rows[0].startswith("Corvane DoorKit (Uart) v1.0 BETA")
    assert rows[1].rstrip() == "-" * 75
    assert rows[2].startswith(message)


def test_port_that_does_not_open(bbs, start_door):
    description = lxharness.SAMPLE_BBS.read_text() + (
        "\n[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]\n"
        "local_mode = 0\n")
    tree = bbs.build(description)
    door = start_door(tree, "lx_corvane", "1", caller=False)  # no UART at COM1
    assert door.wait_exit() == 0
    assert door.dump_text().split("\n")[0].rstrip() == "\u25a0 Failed to open port: 8906"
