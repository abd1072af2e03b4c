"""A caller at the lister's prompt under a clock 60 times as fast (a clock
minute is a second): the sysop's bar counts the minutes left down minute by
minute, a caller who leaves no key is let go after the inactivity limit,
and one who presses a key now and then (or whose sysop does) stays."""

import time

import pytest

import lxharness
from online_tree import PROGRAMS, PROMPT, online_tree

RATE = 60
CLOCK = f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x{RATE}"
REAL_SECONDS_PER_CLOCK_MINUTE = 60 / RATE


def minutes_left(door, program):
    """The minutes left as the sysop's bar (or status line) shows them now."""
    row = door.request_dump(timeout=10)[0][0]
    if program == "lx_velora":
        assert row[36:46] == "     Time:", row
        return int(row[46:56])
    assert row[42:48] == "Left: ", row
    return int(row[48:59])


@pytest.mark.parametrize("program", PROGRAMS)
def test_bar_time_follows_the_clock_minute_by_minute(bbs, start_door, program):
    door = start_door(online_tree(bbs), program, "1", clock=CLOCK)
    door.wait_for_text(PROMPT)
    def sample():
        asked = time.monotonic()
        return asked, minutes_left(door, program), time.monotonic()

    samples = [sample()]
    while samples[0][1] - samples[-1][1] < 3:
        assert time.monotonic() - samples[0][0] < 60, f"the time stood still: {samples}"
        time.sleep(0.1)
        samples.append(sample())
    for (asked, m0, _), (_, m1, answered) in zip(samples, samples[1:]):
        # Never up, and never more than the clock minutes that can have
        # passed between asking for the one and getting the other.
        clock_minutes = (answered - asked) / REAL_SECONDS_PER_CLOCK_MINUTE
        assert 0 <= m0 - m1 <= int(clock_minutes) + 1, samples


@pytest.mark.parametrize("program", PROGRAMS)
def test_silent_caller_at_the_prompt_is_let_go(bbs, start_door, program):
    tree = online_tree(bbs)
    # The clock starts at a minute's start: the prompt comes at once and the
    # wait is five whole minutes, with one either side for the program's
    # start and the test's looking.
    spawned = time.monotonic()
    door = start_door(tree, program, "1", clock=f"{lxharness.DEFAULT_TODAY}T12:01:00x{RATE}")
    door.wait_for_text(PROMPT)
    assert door.wait_exit(60) == 0
    waited = (time.monotonic() - spawned) / REAL_SECONDS_PER_CLOCK_MINUTE
    assert 4 <= waited <= 6, f"ended after {waited:.2f} clock minutes"
    if program == "lx_velora":
        assert "■ User timeout" in door.dump_text()
    else:
        # The drop file keeps the visit's own count of it.
        used = 3600 - tree.dump("drop_record", "C:\\BBS\\NODE1\\CVDOOR.1")["seconds_left"]
        assert 4 * 60 <= used <= 6 * 60, used


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("side", ["caller", "sysop"])
def test_a_key_every_three_minutes_keeps_the_call(bbs, start_door, program, side):
    door = start_door(online_tree(bbs), program, "1", clock=CLOCK)
    door.wait_for_text(PROMPT)
    start = minutes_left(door, program)
    started = time.monotonic()
    keys = 0
    while time.monotonic() - started < 10 * REAL_SECONDS_PER_CLOCK_MINUTE:
        if time.monotonic() - started >= (keys + 1) * 3 * REAL_SECONDS_PER_CLOCK_MINUTE:
            # "M" changes the scan mode and shows the prompt again.
            door.send("M") if side == "caller" else door.local_key("M")
            keys += 1
        assert door.poll() is None, f"the call ended after {keys} keys"
        door.pump(0.05)
    assert keys == 3
    assert start - minutes_left(door, program) >= 9
    door.send("Q")
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit(15) == 0
