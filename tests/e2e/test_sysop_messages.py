"""What a sysop sees of a door that cannot start: every start-up failure of
both programs writes its message, and what to fix, to stderr once the
terminal is back, with no sysop screen (LX_SCREEN=none) and on a real one
(a tmux pane); the exit code stays the program's own."""

import os
import shlex
import shutil
import signal

import pytest

import lxharness
from tmux_pane import Pane, wait_for

CONFIG = "C:\\BBS\\CONFIG.1"
VELORA_DROP = "C:\\BBS\\NODE1\\VLRDOOR.1"
CORVANE_DROP = "C:\\BBS\\NODE1\\CVDOOR.1"
DOOR_DIR = "C:\\DOOR"
DEFAULT_LIST = "C:\\FILES\\CONF1\\DIR2.TXT"


class Case:
    def __init__(self, name, program, args=("1",), env=None, delete=(), truncate=(),
                 exit_code=0, stderr=(), press_key_at=None):
        """`env` changes the door's variables (None removes one); `delete` and
        `truncate` (DOS path, size) break the sample tree; `stderr` holds
        texts each of which one stderr line must contain; `press_key_at` is
        a text the door shows before it waits for a key."""
        self.name, self.program, self.args = name, program, list(args)
        self.env = env or {}
        self.delete, self.truncate = delete, truncate
        self.exit_code, self.stderr, self.press_key_at = exit_code, stderr, press_key_at


CASES = [
    Case("velora-no-home", "lx_velora", env={"VELORA": None}, exit_code=1,
         stderr=["lx_velora: Set enviromentstring (e.g. SET VELORA=C:\\VELORA)",
                 "lx_velora: set VELORA to the BBS's home directory"]),
    Case("velora-no-drive", "lx_velora", env={"LX_DRIVE_C": None}, exit_code=1,
         stderr=["lx_velora: C:\\BBS\\CONFIG.1 does not exist!",
                 "drive C: is not mapped: set LX_DRIVE_C"]),
    Case("velora-no-drop-record", "lx_velora", delete=[VELORA_DROP], exit_code=1,
         stderr=["lx_velora: C:\\BBS\\NODE1\\VLRDOOR.1 does not exist!",
                 "the drop record is C:\\BBS\\NODE1\\VLRDOOR.1 (host path "]),
    Case("velora-short-config", "lx_velora", truncate=[(CONFIG, 100)], exit_code=1,
         stderr=["lx_velora: warning: C:\\BBS\\CONFIG.1 (host path ",
                 "a whole record is 10000 bytes", "\\VLRDOOR.1 does not exist!"]),
    Case("velora-bad-node", "lx_velora", args=["abc"], exit_code=1,
         stderr=["lx_velora: Nodenumber expected on Commandline [1-225]",
                 "give the node number (1 to 225)"]),
    Case("velora-no-config", "lx_velora", delete=["C:\\DOOR\\VLRLX.CFG"],
         stderr=["lx_velora:   VLRLX.CFG not found !",
                 "VLRLX.CFG belongs in the directory the door is started in"]),
    Case("velora-no-list", "lx_velora", delete=[DEFAULT_LIST], press_key_at="Filelist not found",
         stderr=["lx_velora: Filelist not found area:",
                 "the file list is C:\\FILES\\CONF1\\DIR2.TXT (host path "]),
    Case("corvane-no-system", "lx_corvane", env={"SYSTEM": None},
         stderr=["lx_corvane: \u25a0 You Must have enviroment SYSTEM set",
                 "lx_corvane: \u25a0 Example: SET SYSTEM=C:\\BBS\\",
                 "set SYSTEM to the BBS directory"]),
    Case("corvane-no-drive", "lx_corvane", env={"LX_DRIVE_C": None},
         stderr=["lx_corvane: \u25a0 File Not Found: C:\\BBS\\\\CONFIG.1",
                 "drive C: is not mapped: set LX_DRIVE_C"]),
    Case("corvane-no-drop-file", "lx_corvane", delete=[CORVANE_DROP],
         stderr=["lx_corvane: \u25a0 File Not Found: C:\\BBS\\NODE1\\CVDOOR.1",
                 "the drop file is C:\\BBS\\NODE1\\CVDOOR.1 (host path "]),
    Case("corvane-short-drop-file", "lx_corvane", truncate=[(CORVANE_DROP, 1000)], exit_code=100,
         stderr=["lx_corvane: Runtime error 100 (a read went past the end of the file, or failed)",
                 "on C:\\BBS\\NODE1\\CVDOOR.1 (host path "]),
    Case("corvane-bad-node", "lx_corvane", args=["256"],
         stderr=["lx_corvane: \u25a0 Invalid Node Number!", "give the node number (1 to 255)"]),
    Case("corvane-no-config", "lx_corvane", delete=["C:\\DOOR\\TGLLX.CFG"],
         stderr=["lx_corvane:   TGLLX.CFG not found !"]),
    Case("corvane-no-list", "lx_corvane", delete=[DEFAULT_LIST], press_key_at="Filelist not found",
         stderr=["lx_corvane: Filelist not found area:", "the file list is "]),
]


def broken_tree(bbs, case):
    tree = bbs.build(lxharness.SAMPLE_BBS)
    for path in case.delete:
        tree.host(path).unlink()
    for path, size in case.truncate:
        with open(tree.host(path), "r+b") as f:
            f.truncate(size)
    return tree


def assert_reported(lines, case):
    for text in case.stderr:
        assert any(text in line for line in lines), f"no stderr line holds {text!r}:\n" + \
            "\n".join(lines)


@pytest.mark.parametrize("case", CASES, ids=[c.name for c in CASES])
def test_failure_reaches_stderr_without_a_sysop_screen(bbs, start_door, case):
    door = start_door(broken_tree(bbs, case), case.program, *case.args, caller=False,
                      env=case.env)
    if case.press_key_at:
        # With no screen to draw over, the line is on stderr at once.
        wait_for(case.press_key_at, lambda: case.press_key_at in door.stderr())
        door.local_key(" ")
    assert door.wait_exit() == case.exit_code
    assert_reported(door.stderr().splitlines(), case)


@pytest.fixture
def pane(tmp_path):
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    p = Pane(tmp_path / "tmux.sock")
    # Wide enough for the longest line not to wrap twice; -J joins it anyway.
    p.start(240, 30)
    try:
        yield p
    finally:
        p.kill()


def command_line(tree, case):
    """The door's command in the pane: the sample tree's settings as the
    harness gives them, the case's changes, the sysop's terminal as screen
    and keyboard, stderr on that same terminal."""
    env = {"LX_DRIVE_C": str(tree.drive("C")), "VELORA": "C:\\BBS", "SYSTEM": "C:\\BBS",
           "LX_CLOCK": f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}"}
    env.update(case.env)
    unset = [f"-u {name}" for name, value in env.items() if value is None]
    settings = [shlex.quote(f"{name}={value}") for name, value in env.items() if value is not None]
    program = shlex.quote(str(lxharness.program_path(case.program)))
    door_dir = shlex.quote(str(tree.host(DOOR_DIR)))
    return " ".join(["cd", door_dir, "&&", "env"] + unset + settings + [program] + case.args)


@pytest.mark.parametrize("case", CASES, ids=[c.name for c in CASES])
def test_failure_reaches_stderr_after_the_terminal_is_restored(bbs, pane, case):
    tree = broken_tree(bbs, case)
    pane.run(command_line(tree, case))
    if case.press_key_at:
        wait_for(case.press_key_at, lambda: pane.shows(case.press_key_at))
        pane.keys("Space")
    wait_for("the program's end", lambda: pane.shows_match(r"^rc=\d+$"))
    assert pane.shows(f"rc={case.exit_code}")
    assert pane.state("alternate_on") == "0"
    assert pane.state("cursor_flag") == "1"
    assert_reported(pane.screen(joined=True), case)


def serial_tree(bbs):
    """The sample tree with a caller expected on COM1 at 19200 bit/s."""
    return bbs.build(lxharness.serial_description())


@pytest.mark.parametrize("program, tree, env, warning", [
    ("lx_velora", "sample", {"SYSTEM": None},
     "lx_velora: warning: SYSTEM is not set: the flag file goes to the door's current directory"),
    ("lx_velora", "serial", {},
     "lx_velora: warning: the node configuration names COM1 and the call is not local, "
     "but LX_COM1 is not set"),
    ("lx_corvane", "serial", {},
     "lx_corvane: warning: the node configuration names COM1 and the call is not local, "
     "but LX_COM1 is not set"),
], ids=["no-system", "velora-no-link", "corvane-no-link"])
def test_warnings_at_start(bbs, start_door, program, tree, env, warning):
    tree = serial_tree(bbs) if tree == "serial" else bbs.build(lxharness.SAMPLE_BBS)
    door = start_door(tree, program, "1", caller=False, env=env)
    wait_for(warning, lambda: warning in door.stderr())
    door.close()
    assert sum(line.startswith(warning) for line in door.stderr().splitlines()) == 1


@pytest.mark.parametrize("columns, rows, term, warning", [
    (240, 30, "no-such-terminal", "terminal type 'no-such-terminal' is not known"),
    (60, 30, "xterm", "the sysop's terminal has 60x30 cells and the screen needs 80x25"),
], ids=["unknown-term", "too-small"])
def test_an_unusable_sysop_terminal_is_said_once_and_the_door_runs(bbs, tmp_path, columns, rows,
                                                                   term, warning):
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    tree = bbs.build(lxharness.SAMPLE_BBS)
    pane = Pane(tmp_path / "tmux.sock")
    pane.start(columns, rows)
    try:
        err = tmp_path / "stderr"
        dump = tmp_path / "screen"
        case = Case("local", "lx_velora", env={"TERM": term, "LX_SCREEN_DUMP": dump})
        pane.run(command_line(tree, case) + " 2>" + shlex.quote(str(err)))
        wait_for(warning, lambda: err.exists() and warning in err.read_text())
        # The door runs on without a screen: its listing reaches the dump.
        def listing_dumped():
            os.kill(pane.program_pid(), signal.SIGUSR1)
            return dump.exists() and lxharness.PROMPT_BAR in dump.read_text(encoding="utf-8")
        wait_for("the listing in the screen dump", listing_dumped)
        assert pane.state("alternate_on") == "0"
        os.kill(pane.program_pid(), signal.SIGTERM)
        wait_for("the program's end", lambda: pane.shows_match(r"^rc=\d+$"))
        assert pane.shows("rc=143")
        assert sum(warning in line for line in err.read_text().splitlines()) == 1
    finally:
        pane.kill()
