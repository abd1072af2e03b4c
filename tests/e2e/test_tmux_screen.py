"""The local screen on a real terminal: lx_screen_demo runs in a tmux pane
as the sysop's terminal. The box it draws in video memory must show as
CP437 glyphs in colour, keys must reach it as PC key words, and every way
out (a key, SIGTERM, SIGINT, even a crash) must leave the terminal as it
was: the alternate screen left, the cursor visible, the pane back at the
shell."""

import os
import re
import shutil
import signal
from pathlib import Path

import pytest

from tmux_pane import Pane, wait_for

BUILD_DIR = Path(os.environ.get("LX_BUILD_DIR", "build")).resolve()
DEMO = BUILD_DIR / "lx_screen_demo"

pytestmark = [
    pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed"),
    pytest.mark.skipif(not DEMO.exists(), reason=f"{DEMO} is not built"),
]

BOX_GLYPHS = "╔═╗║╚╝"
SAMPLE_GLYPHS = "☺☻♥░▒▓█─■"


@pytest.fixture
def pane(tmp_path):
    socket = tmp_path / "tmux.sock"
    p = Pane(socket)
    p.start(100, 30, {"LX_SCREEN_DUMP": tmp_path / "screen"})
    try:
        yield p
    finally:
        p.kill()


def start_demo(pane: Pane):
    pane.run(str(DEMO))
    wait_for("the box on the screen", lambda: pane.shows("LX screen demo"))
    assert pane.state("alternate_on") == "1"


def assert_terminal_restored(pane: Pane, exit_code):
    """exit_code None: any (a sanitizer build ends a crash its own way)."""
    ending = r"^rc=\d+$" if exit_code is None else f"^rc={exit_code}$"
    wait_for(f"the program's end ({ending})", lambda: pane.shows_match(ending))
    assert pane.state("alternate_on") == "0"
    assert pane.state("cursor_flag") == "1"
    assert pane.state("pane_current_command") == "bash"
    assert not pane.shows("LX screen demo")


def sgr_numbers(line: str) -> set:
    numbers = set()
    for params in re.findall(r"\x1b\[([0-9;]*)m", line):
        numbers.update(int(p) for p in params.split(";") if p)
    return numbers


def test_box_glyphs_and_colours_are_drawn(pane):
    start_demo(pane)
    text = "\n".join(pane.screen())
    for glyph in BOX_GLYPHS + SAMPLE_GLYPHS:
        assert glyph in text, glyph
    top = next(line for line in pane.screen(escapes=True) if "╔" in line)
    # Attribute 1Eh: bright yellow (93) on blue (44).
    assert {93, 44} <= sgr_numbers(top)
    wait_for("the cursor hidden", lambda: pane.state("cursor_flag") == "0")  # as the demo asks
    pane.keys("q")
    assert_terminal_restored(pane, 0)


def test_keys_arrive_as_pc_key_words(pane):
    start_demo(pane)
    for key, word in [("F1", "3B00"), ("S-F2", "5500"), ("C-F10", "6700"), ("M-F1", "6800"),
                      ("M-h", "2300"), ("M-0", "8100"), ("Up", "4800"), ("PageUp", "4900"),
                      ("Home", "4700"), ("a", "1E61"), ("Enter", "1C0D")]:
        pane.keys(key)
        wait_for(f"{key} as {word}", lambda: pane.shows(f"key {word}"))
    pane.keys("Escape")
    assert_terminal_restored(pane, 0)


@pytest.mark.parametrize("signum, exit_code", [(signal.SIGTERM, 143), (signal.SIGINT, 130)])
def test_a_signal_ends_through_the_exit_chain(pane, tmp_path, signum, exit_code):
    start_demo(pane)
    os.kill(pane.program_pid(), signum)
    assert_terminal_restored(pane, exit_code)
    dump = (tmp_path / "screen").read_text(encoding="utf-8").split("\n")
    assert any("LX screen demo" in line for line in dump)


def test_a_crash_still_restores_the_terminal(pane):
    pane.run("ulimit -c 0; " + str(DEMO))
    wait_for("the box on the screen", lambda: pane.shows("LX screen demo"))
    os.kill(pane.program_pid(), signal.SIGSEGV)
    assert_terminal_restored(pane, None)


def test_user_signal_dumps_the_screen_while_running(pane, tmp_path):
    start_demo(pane)
    dump = tmp_path / "screen"
    os.kill(pane.program_pid(), signal.SIGUSR1)
    wait_for("the dump", dump.exists)
    rows = dump.read_text(encoding="utf-8").split("\n")
    assert len(rows) == 26 and rows[-1] == ""
    assert all(len(row) == 80 for row in rows[:-1])
    box = next(row for row in rows if "╔" in row)
    assert box.startswith(" " * 10 + "╔" + "═" * 58 + "╗")
    attributes = (tmp_path / "screen.attr").read_text().split("\n")
    assert attributes[3][20:24] == "1E1E"
    assert attributes[25].startswith("cursor ")
    pane.keys("q")
    assert_terminal_restored(pane, 0)
