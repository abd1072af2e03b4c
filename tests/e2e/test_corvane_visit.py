"""lx_corvane as a BBS runs it: a caller on COM1 over a real socket, the
sysop's keys on LX_KEYBOARD, and the drop file the BBS reads afterwards."""

import time

import pytest

import lxharness

# The sample tree with a caller on the line: Corvane's drop file leaves
# local mode and names the caller's speed.
ONLINE_DROP = """
[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]
local_mode = 0
connect_speed = 38400
seconds_left = {seconds_left}
"""

DROP = "C:\\BBS\\NODE1\\CVDOOR.1"
FLAGS = "C:\\BBS\\FILEFLAG.1"
# The clock runs 30 times as fast: the visits' minutes pass in seconds.
FAST_CLOCK = f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x30"



@pytest.fixture
def online_bbs(bbs):
    def build(seconds_left=3600):
        description = lxharness.SAMPLE_BBS.read_text() + ONLINE_DROP.format(
            seconds_left=seconds_left)
        return bbs.build(description)
    return build


def start(start_door, tree, clock=FAST_CLOCK):
    door = start_door(tree, "lx_corvane", "1", clock=clock)
    door.wait_for_text(lxharness.PROMPT_BAR)
    return door


def wait_for_dump(door, check, timeout=5.0):
    """Asks for screen dumps until one passes the check."""
    deadline = time.monotonic() + timeout
    while True:
        rows, attrs, cursor = door.request_dump()
        if check(rows, attrs):
            return rows, attrs, cursor
        if time.monotonic() > deadline:
            raise AssertionError("the sysop's screen never got there:\n" + "\n".join(rows))
        time.sleep(0.05)


def test_visit_flags_changes_conference_and_writes_the_drop_file(online_bbs, start_door):
    tree = online_bbs()
    door = start(start_door, tree)
    assert "MODEMFIX.ZIP #01" in door.caller_text()
    door.send("F")
    door.wait_for_text("Files to flag")
    door.send("1\r")
    door.send(lxharness.CURSOR_RIGHT)  # the next conference
    door.wait_for_text("MAZE.ZIP")
    door.send("q")
    door.wait_for_text("Press a key")
    time.sleep(0.5)  # the caller reads for a while: 15 s at 30 times the speed
    door.send(" ")
    assert door.wait_exit() == 0

    assert tree.read_bytes(FLAGS) == b"\x0cMODEMFIX.ZIP"  # one 13-byte record
    drop = tree.dump("drop_record", DROP)
    assert drop["_size"] == 1453
    assert drop["current_conference"] == 2
    assert drop["conference_directory"] == "C:\\FILES\\CONF2"
    assert 3000 < drop["seconds_left"] <= 3600 - 15
    assert drop["carrier_lost"] == 0
    assert drop["terminal_mode"] == "ANS"
    assert not tree.exists("C:\\BBS\\NODE1\\CVDOOR$.1")
    # The sysop's screen: the status line above the caller's output.
    rows = door.dump_text().split("\n")
    assert rows[0].startswith("Local Caller")
    assert "Flags:[Ascqf-]" in rows[0]
    assert rows[1].startswith("Harbour Town")


def test_carrier_loss_ends_with_the_byte_set(online_bbs, start_door):
    tree = online_bbs()
    door = start(start_door, tree)
    door.hang_up()
    assert door.wait_exit() == 0
    drop = tree.dump("drop_record", DROP)
    assert drop["carrier_lost"] == 1
    assert tree.read_bytes(FLAGS) == b""  # a kit's end writes no flags


def test_time_up_warns_and_ends(online_bbs, start_door):
    tree = online_bbs(seconds_left=130)
    door = start(start_door, tree)
    door.wait_for_text("Warning only 2 minutes left!!!")
    assert door.wait_exit(timeout=15) == 0
    assert tree.dump("drop_record", DROP)["seconds_left"] <= 0
    assert tree.read_bytes(FLAGS) == b""


def test_inactivity_ends_after_five_minutes(online_bbs, start_door):
    tree = online_bbs()
    door = start(start_door, tree, clock=f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x100")
    started = time.monotonic()
    assert door.wait_exit(timeout=15) == 0
    assert time.monotonic() - started > 2.0  # 300 s at 100 times the speed
    seconds_left = tree.dump("drop_record", DROP)["seconds_left"]
    assert 3200 <= seconds_left <= 3300


def test_sysop_chat_from_the_keyboard(online_bbs, start_door):
    tree = online_bbs()
    door = start(start_door, tree)
    door.send("F")
    door.wait_for_text("Files to flag")
    door.local_key("f1")
    door.wait_for_text("This is Sysop, How can I help you?")
    door.local_key("hi caller\r")
    door.wait_for_text("hi caller")
    door.send("exit\r")
    door.wait_for_text("Ending Chat.")
    door.wait_for_text(lxharness.PROMPT_BAR)  # the flag prompt gave up, the listing's prompt is back
    door.send("q")
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit() == 0
    drop = tree.dump("drop_record", DROP)
    assert drop["sysop_has_chatted"] == 1
    assert drop["user_wants_sysop"] == 0


def test_f10_hides_and_shows_the_status_line(online_bbs, start_door):
    tree = online_bbs()
    door = start(start_door, tree)
    door.send("F")
    door.wait_for_text("Files to flag")
    door.local_key("f10")
    rows, attrs, _ = wait_for_dump(door, lambda rows, attrs: not rows[0].strip())
    assert rows[1].strip() == ""
    assert attrs[0] == "00" * 80 and attrs[1] == "00" * 80
    door.local_key("f10")
    rows, attrs, _ = wait_for_dump(door, lambda rows, attrs: rows[0].startswith("Local Caller"))
    assert attrs[0] == "1F" * 80
    door.local_key("alt-x")  # the sysop sends the caller back to the BBS
    assert door.wait_exit() == 0
    drop = tree.dump("drop_record", DROP)
    assert drop["status_bar_shown"] == 1
    assert tree.read_bytes(FLAGS) == b""
