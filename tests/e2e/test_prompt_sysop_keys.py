"""The sysop's function and Alt keys typed while the lister waits at its
prompt reach the lister as plain keys (the scan code's character), in both
programs, whenever they are typed: with the door idle, the moment the bar
shows, in a burst while pages are still going out, before the first page,
after a sysop chat and after the kit's own line input. Each round of keys
is played several times in one run, and every key must act as the lister's
command every time: none may hang up, end the door, change the time or the
status flags, or start a chat."""

import re
import time

import pytest

from online_tree import HANG_UP_TEXT, PROGRAMS, online_tree

# What the sysop's xterm sends, and what the lister makes of the key at its
# prompt: the scan code as a character (PgUp 73 "I", Alt-H 35 "#", Alt-C 46
# ".", F1 59 ";": any other key, the next page; Alt-X 45 "-": back to the
# newest files; PgDn 81 "Q": the end).
NEXT_PAGE, NEWEST = "next page", "newest"
ROUND = [
    ("PgUp", b"\x1b[5~", NEXT_PAGE),
    ("Alt-H", b"\x1bh", NEXT_PAGE),
    ("Alt-C", b"\x1bc", NEXT_PAGE),
    ("Alt-X", b"\x1bx", NEWEST),
    ("F1", b"\x1bOP", NEXT_PAGE),
    ("Alt-X", b"\x1bx", NEWEST),
]
PG_DN = b"\x1b[6~"
F1 = b"\x1bOP"
ESC = b"\x1b"
ROUNDS = 3
ENTRIES = 100
NEWEST_ENTRY = ENTRIES - 1

# One bar per prompt: its "More" is followed by the next colour. The kit's
# own page pause (on in lx_velora once a chat has run) may stop a page that
# follows a clear screen one line early; the caller answers it.
BAR = b"More\x1b["
KIT_PAGE_PAUSE = b"More (Y/n/ns)?"
FLAG_PROMPT = b"Files to flag"
CHAT_MARK = "zq7"

TIMINGS = ["idle", "at once", "burst", "before start", "after chat", "after line input"]


def long_list():
    return "".join(f"FILE{n:04}.ZIP {10000 + n:8}  {{today}}  Entry number {n}\n"
                   for n in range(ENTRIES))


def shown_entries(door):
    return {int(n) for n in re.findall(r"FILE(\d{4})", door.caller_text())}


def wait_until(door, check, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not check():
        assert door.poll() is None, f"the door ended (exit {door.returncode}) before {what}"
        assert time.monotonic() < deadline, f"never {what}:\n{door.caller_text()}"
        door.pump(0.02)


def wait_for_bars(door, count):
    def there():
        if door.raw.count(KIT_PAGE_PAUSE) > door.pauses_answered:
            door.pauses_answered += 1
            door.send("\r")
        return door.raw.count(BAR) >= count
    wait_until(door, there, f"{count} prompt bars")
    # The bar is out whole once the screen shows it.
    wait_until(door, lambda: "Mode[SC]" in door.caller_text(), "a whole bar")


def check_outcome(door, outcome, before):
    shown = shown_entries(door)
    if outcome == NEWEST:
        assert NEWEST_ENTRY in shown, door.caller_text()
    else:
        assert shown and min(shown) < min(before), (sorted(before), door.caller_text())


def through_the_flag_prompt(door, chat):
    """The caller asks to flag files; the kit's line input takes the
    answer, or the sysop chats there first and the chat's end answers it."""
    prompts = door.raw.count(FLAG_PROMPT)
    bars = door.raw.count(BAR)
    door.send("F")
    wait_until(door, lambda: door.raw.count(FLAG_PROMPT) > prompts, "the flag prompt")
    if chat:
        door.local_key(F1)
        door.local_key(CHAT_MARK)
        # Each side's colour prefix may stand between the typed characters.
        typed = re.compile(".*".join(CHAT_MARK))
        wait_until(door, lambda: typed.search(door.caller_text()), "the chat")
        door.local_key(ESC)
    else:
        door.send("\r")
    wait_for_bars(door, bars + 1)


def status_row(door, program):
    row = door.request_dump(timeout=10)[0][0]
    flags = row[71:79] if program == "lx_velora" else row[60:74]
    minutes = int(row[46:56]) if program == "lx_velora" else int(row[48:59])
    return flags, minutes


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("timing", TIMINGS)
def test_sysop_keys_at_the_prompt_are_the_listers_keys(bbs, start_door, program, timing):
    tree = online_tree(bbs, first_list=long_list())
    door = start_door(tree, program, "1")
    door.pauses_answered = 0
    keys = [step for _ in range(ROUNDS) for step in ROUND]
    bars = 1
    if timing == "before start":
        name, key, outcome = keys.pop(0)
        door.local_key(key)
        bars += 1
        wait_for_bars(door, bars)
        assert NEWEST_ENTRY not in shown_entries(door)  # PgUp: the second page
    else:
        wait_for_bars(door, bars)
    flags, minutes = status_row(door, program)
    assert flags in ("[Ascqf-]", "Flags:[Ascqf-]"), flags

    if timing == "burst":
        # The keys come while the pages they ask for are still going out.
        for _, key, _ in keys:
            door.local_key(key)
        bars += len(keys)
        wait_for_bars(door, bars)
        check_outcome(door, keys[-1][2], set())
    else:
        for name, key, outcome in keys:
            if timing in ("after chat", "after line input"):
                through_the_flag_prompt(door, chat=timing == "after chat")
                bars += 1
            if timing == "idle":
                time.sleep(0.3)
            before = shown_entries(door)
            door.local_key(key)
            bars += 1
            wait_for_bars(door, bars)
            check_outcome(door, outcome, before)

    # Alt-C toggled no flag; PgUp added no time (the real clock may have
    # passed a minute meanwhile).
    flags_now, minutes_now = status_row(door, program)
    assert flags_now == flags
    assert minutes - 2 <= minutes_now <= minutes, (minutes, minutes_now)
    door.local_key(PG_DN)  # "Q": the listing ends and the door with it
    wait_until(door, lambda: "Press a key" in door.caller_text(), "the end")
    door.send(" ")
    assert door.wait_exit(15) == 0
    assert HANG_UP_TEXT not in door.raw
