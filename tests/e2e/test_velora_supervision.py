"""lx_velora supervising a call over a real socket: the caller going away in
the middle of a listing, the sysop's exit and hang-up keys during a kit key
wait, the inactivity limit and the caller's time running out under a fast
clock. Every such end goes through the kit's close: its report on the
sysop's screen, the node status, the modem's hang-up text and the exit
code."""

import re
import time

import pytest

import lxharness

HANG_UP_TEXT = b"ATZ"
HANG_UP_SEQUENCE = HANG_UP_TEXT + b"\r\r"
FLAG_PROMPT = "Files to flag:"
NODE_STATUS = "C:\\BBS\\NODE1\\NODE.1"
UART, FOSSIL = 2, 1

# About a megabyte of listing: more than the socket and the link hold, so
# a caller who stops reading keeps the door in the middle of its output.
LONG_ENTRIES = 60
LONG_ENTRY_LINES = 250


def serial_tree(bbs, driver=UART, seconds_left=3600, long_listing=False):
    """The sample BBS with the caller on a serial line at 19200 bits per
    second; with long_listing, the file list shown first holds entries of
    many lines each, far more than a socket holds."""
    description = lxharness.serial_description(modem_hang_up_text=HANG_UP_TEXT.decode())
    description = description.replace("port_driver = 2", f"port_driver = {driver}")
    description = description.replace("seconds_left = 3600", f"seconds_left = {seconds_left}")
    if long_listing:
        more = " " * 33 + "more about it " + "-" * 30 + "\n"
        lines = "".join(f"FILE{n:04}.ZIP {1000 + n:8}  {{today}}  Entry number {n}\n" +
                        more * LONG_ENTRY_LINES for n in range(LONG_ENTRIES))
        section = "[text C:\\FILES\\CONF1\\DIR2.TXT]\n"
        start = description.index(section)
        end = description.index("[text C:\\FILES\\CONF2\\CONFDATA.{node}]")
        description = description[:start] + section + lines + "\n" + description[end:]
    return bbs.build(description)


def closing_report(door):
    """The lines of the close report on the sysop's screen."""
    return [row.rstrip() for row in door.read_dump()[0] if row.strip()]


def node_status(tree):
    return tree.dump("node_status", NODE_STATUS)["node_status"]


def at_flag_prompt(door):
    """Past the first page, the caller asks to flag files: the kit's line
    input is now waiting."""
    door.wait_for_text(lxharness.PROMPT_BAR)
    door.send("F")
    door.wait_for_text(FLAG_PROMPT)


def drain(door, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not door.pump(0.05):
            return


def test_caller_hang_up_mid_listing_is_a_lost_carrier(bbs, start_door):
    tree = serial_tree(bbs, long_listing=True)
    door = start_door(tree, "lx_velora", "1")
    door.wait_for_text(lxharness.PROMPT_BAR)
    door.send("S")  # nonstop: the listing runs on without a prompt
    drain(door, 0.3)
    # The caller stops reading: the door is held in the middle of its output.
    time.sleep(1.0)
    local_screen = "\n".join(door.request_dump()[0])
    assert "more about it" in local_screen and lxharness.PROMPT_BAR not in local_screen
    door.hang_up()
    assert door.wait_exit(15) == 0
    report = closing_report(door)
    assert report[:4] == ["Velora UART doorkit Version 1.2", "─" * 76, "■ Closing Comport.",
                          "■ Lost carrier"]
    assert len(report) == 4  # exit code 0 adds no line
    assert "lx_velora: Lost carrier" in door.stderr().splitlines()
    assert node_status(tree) == 0


# Alt-X sends the caller back to the BBS still online; Alt-H hangs up.
@pytest.mark.parametrize("driver", [UART, FOSSIL], ids=["uart", "fossil"])
@pytest.mark.parametrize("key, exit_code, hangs_up, reason", [
    ("alt-x", 100, False, "Sysop exit."),
    ("alt-h", 0, True, "Sysop hangup."),
], ids=["exit-key", "hang-up-key"])
def test_sysop_key_during_a_line_input_ends_the_call(bbs, start_door, driver, key, exit_code,
                                                     hangs_up, reason):
    tree = serial_tree(bbs, driver=driver)
    door = start_door(tree, "lx_velora", "1")
    at_flag_prompt(door)
    received = len(door.raw)
    door.local_key(key)
    assert door.wait_exit(10) == exit_code
    if hangs_up:
        assert door.raw[received:].endswith(HANG_UP_SEQUENCE)
        # Dropping DTR ended the connection: the caller sees the end of the stream.
        assert not door.pump(1.0)
    else:
        assert HANG_UP_TEXT not in door.raw[received:]
    assert closing_report(door)[2:] == ["■ Closing Comport.", "■ " + reason]
    assert "lx_velora: " + reason in door.stderr().splitlines()
    assert node_status(tree) == 0


def test_no_key_for_the_inactivity_limit_ends_the_call(bbs, start_door):
    rate = 30
    tree = serial_tree(bbs)
    door = start_door(tree, "lx_velora", "1", clock=f"{lxharness.DEFAULT_TODAY}T12:03:20x{rate}")
    at_flag_prompt(door)
    waiting_since = time.monotonic()
    assert door.wait_exit(20) == 0
    waited_minutes = (time.monotonic() - waiting_since) * rate / 60
    assert 4 <= waited_minutes <= 6, f"waited {waited_minutes:.2f} minutes"
    assert HANG_UP_SEQUENCE in door.raw
    assert closing_report(door)[2:] == ["■ Closing Comport.", "■ User timeout"]


def test_seconds_left_running_out_closes_the_call(bbs, start_door):
    rate = 30
    tree = serial_tree(bbs, seconds_left=120)
    door = start_door(tree, "lx_velora", "1", clock=f"{lxharness.DEFAULT_TODAY}T12:00:00x{rate}")
    door.wait_for_text("You have three minutes left!")
    started = time.monotonic()
    assert door.wait_exit(20) == 0
    # Two minutes of the fast clock, counted in whole minutes from the start.
    assert (time.monotonic() - started) * rate / 60 <= 2.2
    warnings = re.findall(rb"You have three minutes left!", bytes(door.raw))
    assert len(warnings) == 1
    assert door.raw.endswith(HANG_UP_SEQUENCE)
    assert closing_report(door)[2:] == ["■ Closing Comport.", "■ Usertime expired"]
    assert node_status(tree) == 0


# The fast clock of the stalled-caller tests: the built-in driver's old
# ten-second send limit passed in a third of a second.
STALL_RATE = 30


def stalled_in_nonstop_listing(bbs, start_door, seconds_left=3600):
    """A caller who asks for the long listing nonstop and then stops
    reading: the door is held inside its output."""
    tree = serial_tree(bbs, seconds_left=seconds_left, long_listing=True)
    door = start_door(tree, "lx_velora", "1",
                      clock=f"{lxharness.DEFAULT_TODAY}T12:00:00x{STALL_RATE}")
    door.wait_for_text(lxharness.PROMPT_BAR)
    door.send("S")
    drain(door, 0.3)
    return tree, door


def test_stalled_caller_loses_no_output(bbs, start_door):
    _, door = stalled_in_nonstop_listing(bbs, start_door)
    time.sleep(2.0)  # a minute of the door's clock without reading
    # Then the caller reads on until the last entry's lines have come.
    expected_lines = LONG_ENTRIES * LONG_ENTRY_LINES
    deadline = time.monotonic() + 60
    while door.raw.count(b"more about it") < expected_lines and time.monotonic() < deadline:
        if not door.pump(0.1):
            break
    raw = bytes(door.raw)
    assert [int(n) for n in re.findall(rb"Entry number (\d+)", raw)] == \
        list(reversed(range(LONG_ENTRIES)))
    assert raw.count(b"more about it") == expected_lines
    assert door.poll() is None  # still online: the wait ended no call


@pytest.mark.parametrize("seconds_left, act, report", [
    (3600, lambda door: door.local_key("alt-h"), "■ Sysop hangup."),
    (120, lambda door: None, "■ Usertime expired"),
    (3600, lambda door: None, "■ User timeout"),
], ids=["sysop-hang-up", "time-limit", "inactivity"])
def test_stalled_caller_is_still_supervised(bbs, start_door, seconds_left, act, report):
    tree, door = stalled_in_nonstop_listing(bbs, start_door, seconds_left)
    act(door)
    # Nothing is read: the end comes while the door waits to send. Ten
    # minutes of the door's clock at the most.
    deadline = time.monotonic() + 600 / STALL_RATE
    while door.poll() is None:
        assert time.monotonic() < deadline, "the stalled call was never ended"
        time.sleep(0.05)
    assert door.returncode == 0
    assert closing_report(door)[2:] == ["■ Closing Comport.", report]
    assert node_status(tree) == 0
