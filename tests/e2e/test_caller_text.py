"""What callers and uploaders wrote is shown, never obeyed: a file list whose
names, descriptions and continuation lines hold every code that acts, and
callers whose names are made of codes, in both programs over a socket."""

import time

import pytest

import lxharness
from online_tree import (FLAG_FILES, HANG_UP_TEXT, PROGRAMS, PROMPT, cells_of,
                         online_tree)

# Every code that acts when the sysop's own texts hold it, in names,
# descriptions and continuation lines, in mixed case, with a code cut at the
# end of a line.
ACTING_LIST = """\
@HANGUP@.ZIP     1200  {today-2}  Old @HangUp@ text @X0Cred@X07 after
                                 @PAUSE@ more @CLS@ still here
@PAUSE@.ZIP      3300  {today-1}  Wait @Delay@ and @pauseon@ on @PAUSEOFF@
                                 jump @GOTOXY:10,5@ stays put
@CLS@.ZIP        4400  {today}  Clear @cls@ not the screen @X0Agreen
@DELAY@.ZIP      5500  {today}  Cut code at the end @HANG
"""

# What the caller's screen must show of each line, and whether the kit keeps
# a code's case (lx_corvane prints every "@" word upper-cased).
SHOWN = {
    "lx_velora": ["@HANGUP@.ZIP", "Old @HangUp@ text red after", "@PAUSE@ more @CLS@ still here",
                  "@PAUSE@.ZIP", "Wait @Delay@ and @pauseon@ on @PAUSEOFF@",
                  "jump @GOTOXY:10,5@ stays put", "@CLS@.ZIP",
                  "Clear @cls@ not the screen green", "@DELAY@.ZIP", "Cut code at the end @HANG"],
    "lx_corvane": ["@HANGUP@.ZIP", "Old @HANGUP@ text red after",
                   "@PAUSE@ more @CLS@ still here", "@PAUSE@.ZIP",
                   "Wait @DELAY@ and @PAUSEON@ on @PAUSEOFF@", "jump @GOTOXY:10,5@ stays put",
                   "@CLS@.ZIP", "Clear @CLS@ not the screen green", "@DELAY@.ZIP",
                   "Cut code at the end @HANG"],
}


@pytest.mark.parametrize("program", PROGRAMS)
def test_codes_in_a_file_list_show_as_text_and_colours_still_colour(bbs, start_door, program):
    tree = online_tree(bbs, first_list=ACTING_LIST)
    door = start_door(tree, program, "1")
    door.wait_for_text(PROMPT)
    # The whole area is on the first page: every line is still on the
    # screen, none cleared, moved or waited on.
    for text in SHOWN[program]:
        assert text in door.caller_text(), f"{text!r} missing:\n{door.caller_text()}"
    red, green = cells_of(door, "red"), cells_of(door, "green")
    assert {c.fg for c in red} == {"red"} and all(c.bold for c in red)
    assert {c.fg for c in green} == {"green"} and all(c.bold for c in green)

    door.send("F")  # the file numbered 01 is flagged by its name as listed
    door.wait_for_text("Files to flag")
    door.send("1\r")
    door.send("Q")  # the end-of-list prompt: the normal end follows
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit(15) == 0
    assert HANG_UP_TEXT not in door.raw
    assert b"@DELAY@.ZIP" in tree.read_bytes(FLAG_FILES[program])


F3 = b"\x1bOR"


def wait_until(door, check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not check():
        assert time.monotonic() < deadline, f"never got there:\n{door.caller_text()}"
        door.pump(0.05)
ESC = b"\x1b"


@pytest.mark.parametrize("name", ["@HANGUP@", "@CLS@JOE"])
def test_velora_split_chat_and_status_bar_show_a_coded_name_as_typed(bbs, start_door, name):
    tree = online_tree(bbs, user_name=name, user_location="@PAUSE@town")
    door = start_door(tree, "lx_velora", "1")
    door.wait_for_text(PROMPT)
    door.send("F")  # the flag prompt's line input: the sysop keys act there
    door.wait_for_text("Files to flag")
    door.local_key(F3)
    door.wait_for_text(name.ljust(13))
    # The name stands under the caller's window, nothing cleared or moved.
    assert door.caller_lines()[21][59:72] == name.ljust(13)
    assert "Files to flag" in door.caller_text()
    rows = door.request_dump()[0]
    assert rows[0].startswith(" User:" + name.ljust(30) + "     Time:")
    assert rows[1].startswith(" Location:" + "@PAUSE@town".ljust(30))
    door.local_key(ESC)  # the sysop ends the chat: it clears the screen
    wait_until(door, lambda: "Files to flag" not in door.caller_text())
    door.wait_for_text(PROMPT)  # the flag prompt took the chat's CR
    door.send("Q")
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit(15) == 0
    assert HANG_UP_TEXT not in door.raw


@pytest.mark.parametrize("name", ["@HANGUP@", "@CLS@JOE"])
def test_corvane_status_line_shows_a_coded_name_as_typed(bbs, start_door, name):
    tree = online_tree(bbs, user_name=name, user_location="@PAUSE@town")
    door = start_door(tree, "lx_corvane", "1")
    door.wait_for_text(PROMPT)
    rows = door.request_dump()[0]
    assert rows[0].startswith(name.ljust(28) + " SecLvl:[")
    assert rows[1].startswith("@PAUSE@town".ljust(28) + " CnfAxs:[")
    door.send("Q")
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit(15) == 0
