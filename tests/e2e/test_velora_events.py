"""lx_velora's timed events during a call under a fast clock: the node's
events file is in use from the start of the call, also across midnight; a
"TYPE" event shows its display file to the caller and a "LOGOFF" event
shows the logoff notice and ends the call with the kit's close."""

import lxharness

HANG_UP_TEXT = b"ATZ"
RATE = 20
START = "23:59:30"
EVENTS_HEADER = "; time  keywords  parameter\n"
EVENTS = "00:01 TYPE NEWS\n00:02 LOGOFF\n"
DISPLAY_FILES = """
[text C:\\BBS\\TEXT\\NEWS.ANS]
Midnight news for @USERNAME@

[text C:\\BBS\\TEXT\\LOGOFF.ANS]
Forced off by the event
"""


def events_tree(bbs, events=EVENTS, start=START):
    """The sample BBS with the caller on a serial line, two events after
    midnight and their display files."""
    description = lxharness.serial_description(modem_hang_up_text=HANG_UP_TEXT.decode())
    assert EVENTS_HEADER in description
    description = description.replace(EVENTS_HEADER, EVENTS_HEADER + events)
    return bbs.build(description + DISPLAY_FILES, now=start)


def test_due_events_show_a_file_and_force_a_logoff(bbs, start_door):
    tree = events_tree(bbs)
    door = start_door(tree, "lx_velora", "1",
                      clock=f"{lxharness.DEFAULT_TODAY}T{START}x{RATE}")
    # The caller sits at the listing's prompt while the minutes go by.
    door.wait_for_text(lxharness.PROMPT_BAR)
    door.wait_for_text("Midnight news for", timeout=20)
    assert door.wait_exit(20) == 0
    raw = bytes(door.raw)
    assert raw.index(b"Midnight news for") < raw.index(b"Forced off by the event")
    assert HANG_UP_TEXT + b"\r\r" in raw
    report = [row.rstrip() for row in door.read_dump()[0] if row.strip()]
    assert report[2:] == ["■ Closing Comport.", "■ Forced logoff"]


def test_an_event_comes_in_a_call_that_never_crosses_midnight(bbs, start_door):
    start = "12:00:30"
    tree = events_tree(bbs, events="12:01 LOGOFF\n", start=start)
    door = start_door(tree, "lx_velora", "1",
                      clock=f"{lxharness.DEFAULT_TODAY}T{start}x{RATE}")
    door.wait_for_text(lxharness.PROMPT_BAR)
    assert door.wait_exit(20) == 0
    assert b"Forced off by the event" in bytes(door.raw)
    report = [row.rstrip() for row in door.read_dump()[0] if row.strip()]
    assert report[-1] == "■ Forced logoff"
