"""The sysop console: a node started with LX_CONSOLE=unix:PATH and no screen
of its own (LX_SCREEN=none), a caller on a socket, and lx_console attached
from a tmux pane. The pane must show the node's screen cell for cell (text,
colours, cursor) as the node's own LX_SCREEN_DUMP has it, the keys typed in
the pane must act as at the node's keyboard, and consoles come and go
without the node noticing."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import lxharness
from tmux_pane import Pane, wait_for

CONSOLE = lxharness.build_dir() / "lx_console"
COLUMNS, ROWS = 80, 25
PROMPT = "More[Y/N/Q]"
FLAG_PROMPT = "Files to flag:"
# Colour terminals the renderer can use all 16 PC colours on.
TERM = "tmux-256color"

pytestmark = [
    pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed"),
    pytest.mark.skipif(not CONSOLE.exists(), reason=f"{CONSOLE} is not built"),
]


@pytest.fixture
def sockets():
    """A directory for the nodes' sockets, short enough for a socket path."""
    path = Path(tempfile.mkdtemp(prefix="lxc", dir="/tmp"))
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture
def panes(sockets):
    """panes(name) is a new tmux window of 80 x 25, as a terminal a sysop
    attaches from; all go with the test."""
    server = sockets / "tmux"
    made = []

    def make(name="lx"):
        pane = Pane(server, target=name)
        if made:
            pane.start_beside(COLUMNS, ROWS)
        else:
            pane.start(COLUMNS, ROWS)
        made.append(pane)
        return pane

    yield make
    if made:
        made[0].kill()


def online_tree(bbs, node=1, user="Local Caller", long_listing=False):
    """The sample BBS for `node` with a caller on the line."""
    text = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    text = text.replace("node = 1", f"node = {node}", 1)
    text = text.replace("local_mode = 1", "local_mode = 0")
    text = text.replace("port_speed = 0", "port_speed = 19200")
    text = text.replace("user_name = Local Caller", f"user_name = {user}")
    text += ("\n[drop_record C:\\BBS\\NODE{node}\\CVDOOR.{node} "
             "like=C:\\BBS\\NODE{node}\\VLRDOOR.{node}]\nlocal_mode = 0\nconnect_speed = 38400\n")
    if long_listing:
        section = "[text C:\\FILES\\CONF1\\DIR2.TXT]\n"
        start = text.index(section)
        end = text.index("[text C:\\FILES\\CONF2\\CONFDATA.{node}]")
        more = " " * 33 + "more about it " + "-" * 30 + "\n"
        lines = "".join(f"FILE{n:04}.ZIP {1000 + n:8}  {{today}}  Entry number {n}\n" + more * 250
                        for n in range(60))
        text = text[:start] + section + lines + "\n" + text[end:]
    return bbs.build(text)


def start_node(start_door, tree, program, sockets, node=1):
    path = sockets / f"node{node}.sock"
    door = start_door(tree, program, str(node), keyboard=False,
                      env={"LX_CONSOLE": f"unix:{path}"})
    wait_for("the console socket", path.exists)
    return door, path


def attach(pane, path, *options):
    pane.run(f"TERM={TERM} {CONSOLE} {' '.join(options)} {path}")
    wait_for("the console attached", lambda: pane.state("alternate_on") == "1")


def detach(pane):
    pane.keys("C-]")
    wait_for("the console detached", lambda: pane.shows("detached from"))
    wait_for("the shell back", lambda: pane.state("alternate_on") == "0")


def curses_colour(pc):
    """The terminal colour the renderer gives a PC colour: red and blue swap."""
    return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2)


def expected_cells(rows, attrs):
    cells = []
    for text, attr_row in zip(rows, attrs):
        row = []
        for column in range(COLUMNS):
            attribute = int(attr_row[2 * column:2 * column + 2], 16)
            row.append((text[column], curses_colour(attribute & 0x0F),
                        curses_colour((attribute >> 4) & 0x07), bool(attribute & 0x80)))
        cells.append(row)
    return cells


def shown_cells(pane):
    # The renderer makes black its default colours: tmux shows them as such.
    return [[(ch, fg or 0, bg or 0, blink) for ch, fg, bg, blink in row]
            for row in pane.cells(COLUMNS)[:ROWS]]


def differences(expected, shown):
    found = []
    for r, (want, got) in enumerate(zip(expected, shown)):
        for c, (a, b) in enumerate(zip(want, got)):
            if a != b:
                found.append(f"row {r + 1} column {c + 1}: node {a}, console {b}")
    return found


def assert_pane_matches_node(pane, door, timeout=10.0):
    """The node's dump and the pane agree on every cell and on the cursor
    (the console may be a frame behind: asked again until they agree)."""
    deadline = time.monotonic() + timeout
    while True:
        rows, attrs, (cursor_row, cursor_column) = door.request_dump()
        wrong = differences(expected_cells(rows, attrs), shown_cells(pane))
        if not wrong and pane.state("cursor_flag") == "1":
            at = (int(pane.state("cursor_y")) + 1, int(pane.state("cursor_x")) + 1)
            if at != (cursor_row, cursor_column):
                wrong = [f"cursor: node {(cursor_row, cursor_column)}, console {at}"]
        if not wrong:
            return rows
        if time.monotonic() > deadline:
            raise AssertionError("console differs from the node:\n" + "\n".join(wrong[:20]))
        time.sleep(0.1)


def list_nodes(sockets):
    run = subprocess.run([str(CONSOLE), "--list", str(sockets)], capture_output=True, text=True,
                         timeout=30)
    assert run.returncode == 0, run.stderr
    return run.stdout.split("\n")


def node_line(sockets, socket_name):
    return next(line for line in list_nodes(sockets) if line.endswith(socket_name))


def test_velora_console_shows_the_node_and_drives_it(bbs, start_door, sockets, panes):
    tree = online_tree(bbs)
    door, path = start_node(start_door, tree, "lx_velora", sockets)
    door.wait_for_text(PROMPT)
    assert oct(path.stat().st_mode & 0o777) == "0o600"
    pane = panes()
    attach(pane, path)
    first = assert_pane_matches_node(pane, door)
    assert "Local Caller" in first[0]  # the status bar the caller never sees

    # Alt-2 shows the status bar's second page: an Alt key typed at the console.
    # The sysop's keys act in the kit's own waits: the caller is asked which
    # files to flag.
    door.send("F")
    door.wait_for_text(FLAG_PROMPT)
    pane.keys("M-2")
    wait_for("the next status page", lambda: door.request_dump()[0][:2] != first[:2])
    assert_pane_matches_node(pane, door)

    # F1: the line chat, the sysop's words reach the caller.
    pane.keys("F1")
    wait_for("the chat", lambda: "chat" in node_line(sockets, "node1.sock"))
    pane.keys("-l", "hello from the console")
    # The kit puts the chat's colour and speaker text before every key.
    wait_for("the chat text at the caller", lambda: door.pump(0.05) and "hello from the console"
             in "".join(door.caller_lines()).replace("The", ""))
    assert_pane_matches_node(pane, door)
    pane.keys("Escape")
    wait_for("the chat over", lambda: "chat" not in node_line(sockets, "node1.sock"))

    # Detached, the node goes on; attached again, the whole screen is back.
    detach(pane)
    assert door.poll() is None
    attach(pane, path)
    assert_pane_matches_node(pane, door)

    # Alt-H at the next flag question: the sysop hangs up from the console,
    # and the console is told.
    door.send("F")
    wait_for("the flag question again", lambda: door.pump(0.05) and
             door.caller_text().count(FLAG_PROMPT) == 2)
    pane.keys("M-h")
    assert door.wait_exit(15) == 0
    assert "Sysop hangup." in door.dump_text()
    wait_for("the console told", lambda: pane.shows("the program has ended"))
    assert pane.state("alternate_on") == "0"
    assert not path.exists()


def test_a_watching_console_cannot_type(bbs, start_door, sockets, panes):
    tree = online_tree(bbs)
    door, path = start_node(start_door, tree, "lx_velora", sockets)
    door.wait_for_text(PROMPT)
    watcher, driver = panes("watch"), panes("drive")
    attach(watcher, path, "--watch")
    assert_pane_matches_node(watcher, door)
    watcher.keys("M-h")  # would hang up, were it typed at the node
    detach(watcher)
    # A key from a driving console afterwards shows the node took nothing
    # of the watcher's.
    attach(driver, path)
    door.send("F")
    door.wait_for_text(FLAG_PROMPT)
    before = door.request_dump()[0][:2]
    driver.keys("M-2")
    wait_for("the next status page", lambda: door.request_dump()[0][:2] != before)
    assert door.poll() is None
    assert_pane_matches_node(driver, door)


def test_corvane_console_chat_and_status_line(bbs, start_door, sockets, panes):
    tree = online_tree(bbs)
    door, path = start_node(start_door, tree, "lx_corvane", sockets)
    door.wait_for_text(PROMPT)
    pane = panes()
    attach(pane, path)
    rows = assert_pane_matches_node(pane, door)
    assert rows[0].startswith("Local Caller")

    # The sysop's keys act in the kit's own waits: the caller is asked which
    # files to flag.
    door.send("F")
    door.wait_for_text(FLAG_PROMPT)
    pane.keys("F10")  # the status line goes
    wait_for("the status line hidden", lambda: not door.request_dump()[0][0].strip())
    assert_pane_matches_node(pane, door)
    pane.keys("F10")
    wait_for("the status line back",
             lambda: door.request_dump()[0][0].startswith("Local Caller"))
    assert_pane_matches_node(pane, door)

    pane.keys("F1")
    door.wait_for_text("This is Sysop, How can I help you?")
    pane.keys("-l", "hi caller")
    pane.keys("Enter")
    door.wait_for_text("hi caller")
    assert "chat" in node_line(sockets, "node1.sock")
    door.send("exit\r")
    door.wait_for_text("Ending Chat.")
    assert_pane_matches_node(pane, door)
    detach(pane)
    assert door.poll() is None


def test_two_consoles_one_killed_mid_stream(bbs, start_door, sockets, panes):
    tree = online_tree(bbs, long_listing=True)
    door, path = start_node(start_door, tree, "lx_velora", sockets)
    door.wait_for_text(PROMPT)
    first, second = panes("one"), panes("two")
    attach(first, path)
    attach(second, path)
    # Nonstop output: the caller asks for the whole list, and one console is
    # killed while it streams.
    door.send("S")
    wait_for("the stream under way", lambda: door.pump(0.05) and b"Entry number 5" in door.raw)
    os.kill(second.program_pid(), signal.SIGKILL)
    killed_at = len(door.raw)
    wait_for("the node going on", lambda: door.pump(0.05) and len(door.raw) > killed_at + 100_000)
    assert door.poll() is None

    # Once the caller has the whole list, the node waits at its prompt; the
    # console left shows it exactly.
    def quiet():
        before = len(door.raw)
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            door.pump(0.05)
        return len(door.raw) == before
    wait_for("the end of the list", quiet, timeout=60)
    assert_pane_matches_node(first, door, timeout=20)
    assert "node1.sock" in node_line(sockets, "node1.sock")


def test_list_shows_three_nodes_and_a_stale_socket(bbs, start_door, sockets, panes, tmp_path):
    trees = [online_tree(lxharness.BbsTree(tmp_path / f"bbs{n}"), node=n, user=user,
                         long_listing=(n == 3))
             for n, user in [(1, "Ann Prompt"), (2, "Bob Chat"), (3, "Cy Listing")]]
    doors = []
    for n, tree in enumerate(trees, start=1):
        door, path = start_node(start_door, tree, "lx_velora", sockets, node=n)
        doors.append((door, path))
    doors[0][0].wait_for_text(PROMPT)
    doors[1][0].wait_for_text(PROMPT)
    # Node 3's caller asks for everything and stops reading: the node stays
    # in its listing.
    doors[2][0].wait_for_text(PROMPT)
    doors[2][0].send("S")
    doors[1][0].send("F")
    doors[1][0].wait_for_text(FLAG_PROMPT)
    pane = panes()
    attach(pane, doors[1][1])
    pane.keys("F1")

    # A socket left by a killed node: stale, not a node.
    stale = sockets / "node9.sock"
    left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    left.bind(str(stale))
    left.close()

    def listed():
        lines = list_nodes(sockets)
        by_socket = {line.split()[-1]: line for line in lines[1:] if line.strip()}
        return lines, by_socket

    def ready():
        _, by_socket = listed()
        return (" chat " in by_socket.get("node2.sock", "") and
                " listing " in by_socket.get("node3.sock", ""))
    wait_for("the three states", ready, timeout=20)
    lines, by_socket = listed()
    assert lines[0].split() == ["NODE", "PROGRAM", "CALLER", "TIME", "LEFT", "STATE", "IDLE",
                                "SOCKET"]
    expected = {"node1.sock": ("1", "Ann Prompt", "prompt"),
                "node2.sock": ("2", "Bob Chat", "chat"),
                "node3.sock": ("3", "Cy Listing", "listing")}
    for name, (node, caller, state) in expected.items():
        line = by_socket[name]
        assert line.split()[0] == node, line
        assert "lx_velora" in line and caller in line and f" {state} " in line, line
    assert any(line.startswith("node9.sock: stale socket") for line in lines), lines
    # Time left: an hour less what the visit has used, as minutes:seconds.
    minutes = int(by_socket["node1.sock"].split()[4].split(":")[0])
    assert 50 <= minutes <= 60


@pytest.mark.parametrize("value, why", [
    ("unix:/nonexistent-lx-dir/node1.sock", "does not exist"),
    ("tcp:4000", "expected unix:"),
])
def test_a_wrong_setting_ends_the_node_before_anything_else(bbs, start_door, value, why):
    tree = online_tree(bbs)
    door = start_door(tree, "lx_velora", "1", keyboard=False, env={"LX_CONSOLE": value})
    assert door.wait_exit(15) == 1
    assert f"LX_CONSOLE={value}" in door.stderr() and why in door.stderr()
    assert door.raw == b""  # the caller got nothing
    assert not door.dump_path.exists()  # the screen never started


def test_sigterm_removes_the_socket_and_a_stale_one_is_replaced(bbs, start_door, sockets,
                                                               panes):
    tree = online_tree(bbs)
    door, path = start_node(start_door, tree, "lx_velora", sockets)
    door.wait_for_text(PROMPT)
    pane = panes()
    attach(pane, path)
    door.proc.send_signal(signal.SIGTERM)
    assert door.wait_exit(15) == 143
    assert not path.exists()
    wait_for("the console told", lambda: pane.shows("the program has ended"))

    # A socket file left as a killed node leaves it: the next node takes it over.
    left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    left.bind(str(path))
    left.close()
    again = start_door(tree, "lx_velora", "1", keyboard=False,
                       env={"LX_CONSOLE": f"unix:{path}"})
    again.wait_for_text(PROMPT)
    assert "node1.sock" in node_line(sockets, "node1.sock")
    assert " prompt " in node_line(sockets, "node1.sock")
