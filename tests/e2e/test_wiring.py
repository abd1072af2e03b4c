"""The door wired into a Linux BBS the ways sysops do it, with Debian's telnet
as the caller: a BBS that negotiated telnet and hands the socket over
(telnet-fd:N), inetd with the connection on stdin and stdout (telnet-stdio),
systemd socket activation (telnet-fd and LISTEN_FDS), a UTF-8 caller
(charset=utf8), and the launcher that gives each call a node of its own.
The inetd and systemd runs start the files in examples/wiring/ as they are,
with only their paths pointed at this build and tree."""

import os
import pty
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import time

import pytest

import fixtures_listing as fl
import lxharness

TELNET = shutil.which("telnet")
SOCKET_ACTIVATE = shutil.which("systemd-socket-activate")
LAUNCHER = lxharness.REPO / "tools" / "lx_node"
WIRING = lxharness.REPO / "examples" / "wiring"

IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251
BINARY, ECHO, SGA = 0, 1, 3
NEGOTIATION = re.compile(rb"\xff([\xfb-\xfe])(.)", re.S)
ANSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")

needs_telnet = pytest.mark.skipif(TELNET is None, reason="no telnet client installed")


def online_description():
    """The sample tree with a caller on the line (not local mode)."""
    description = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    description = description.replace("port_speed = 0", "port_speed = 19200")
    return description.replace("local_mode = 1", "local_mode = 0")


def serial_tree(bbs):
    return bbs.build(online_description())


def listing_tree(bbs):
    return bbs.build(fl.description(), today=fl.TODAY.isoformat(), now=fl.NOW)


class TelnetCaller:
    """Debian's telnet on a terminal of its own, connected to `port`; what
    it shows is kept as bytes."""

    def __init__(self, port):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(TELNET, [TELNET, "127.0.0.1", str(port)])
        self.seen = bytearray()

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the client ended: its side of the pty is gone
            return False
        self.seen += data
        return bool(data)

    def wait_for(self, wanted, timeout=15.0):
        """Waits until `wanted` (bytes in the text shown, or a predicate on
        the text)."""
        done = wanted if callable(wanted) else (lambda text: wanted in text)
        deadline = time.monotonic() + timeout
        while not done(self.text()):
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                raise AssertionError(f"the caller never saw {wanted!r}; "
                                     f"last seen {bytes(self.seen[-400:])!r}")

    def text(self):
        """What was shown, without the ANSI sequences that colour it."""
        return ANSI_SEQUENCE.sub(b"", bytes(self.seen))

    def type(self, keys):
        os.write(self.fd, keys)

    def bars(self):
        return len(fl.BAR.findall(bytes(self.seen)))

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


@pytest.fixture
def telnet_caller():
    callers = []

    def start(port):
        callers.append(TelnetCaller(port))
        return callers[-1]

    yield start
    for caller in callers:
        caller.close()


@pytest.fixture
def listener():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        s.listen(4)
        s.settimeout(15)
        yield s


def negotiate_as_a_bbs(conn, timeout=15.0):
    """What a BBS does before it starts a door: echo, go-ahead suppression
    and binary both ways, until the client has agreed to each; anything the
    client asks for besides is refused."""
    conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA,
                        IAC, WILL, BINARY, IAC, DO, BINARY]))
    wanted = {(DO, ECHO), (DO, SGA), (WILL, SGA), (DO, BINARY), (WILL, BINARY)}
    agreed, buffer = set(), b""
    deadline = time.monotonic() + timeout
    while not wanted <= agreed:
        assert time.monotonic() < deadline, f"the client agreed only to {agreed}"
        ready, _, _ = select.select([conn], [], [], 0.5)
        if not ready:
            continue
        buffer += conn.recv(4096)
        for command, option in NEGOTIATION.findall(buffer):
            pair = (command[0], option[0])
            if pair not in agreed and pair not in wanted and pair[0] in (WILL, DO):
                conn.sendall(bytes([IAC, DONT if pair[0] == WILL else WONT, option[0]]))
            agreed.add(pair)


def accept_negotiated(listener, telnet_caller):
    caller = telnet_caller(listener.getsockname()[1])
    conn, _ = listener.accept()
    negotiate_as_a_bbs(conn)
    return caller, conn


def assert_bars(caller, count):
    caller.wait_for(lambda _: caller.bars() >= count)


@needs_telnet
def test_velora_on_a_socket_the_bbs_negotiated(bbs, start_door, listener, telnet_caller):
    tree = listing_tree(bbs)
    caller, conn = accept_negotiated(listener, telnet_caller)
    door = start_door(tree, "lx_velora", fl.NODE, clock=fl.CLOCK, caller=False,
                      pass_fds=[conn.fileno()],
                      env={"LX_COM1": f"telnet-fd:{conn.fileno()}"})
    conn.close()
    assert_bars(caller, 1)
    # Enter moves one page, not two.
    caller.type(b"\r")
    assert_bars(caller, 2)
    caller.type(b"f")
    caller.wait_for(b"Files to flag")
    caller.type(b"3, 12\r")
    assert_bars(caller, 3)
    caller.type(b"q")
    caller.wait_for(b"Press a key")
    caller.type(b" ")
    assert door.wait_exit(15) == 0
    # A doubled Enter would have shown a page more, or cut the answer short.
    assert caller.bars() == 3
    flags = tree.dump("flags_velora", f"C:\\BBS\\GLOBFLAG.{fl.NODE}")
    names = {flags[k]["path"].rsplit("\\", 1)[1] for k in ("1", "2")}
    assert flags["_size"] == 2 * 258 and len(names) == 2
    assert names <= {e.name for e in fl.BIG}


CORVANE_ONLINE = """
[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]
local_mode = 0
connect_speed = 38400
"""


@needs_telnet
def test_corvane_on_a_socket_the_bbs_negotiated(bbs, start_door, listener, telnet_caller):
    tree = bbs.build(lxharness.SAMPLE_BBS.read_text() + CORVANE_ONLINE)
    caller, conn = accept_negotiated(listener, telnet_caller)
    door = start_door(tree, "lx_corvane", "1", caller=False, pass_fds=[conn.fileno()],
                      env={"LX_COM1": f"telnet-fd:{conn.fileno()}"})
    conn.close()
    caller.wait_for(b"More[Y/N/Q]")
    caller.type(b"F")
    caller.wait_for(b"Files to flag")
    caller.type(b"1\r")
    caller.wait_for(lambda text: text.count(b"More[Y/N/Q]") >= 2)
    caller.type(b"q")
    caller.wait_for(b"Press a key")
    caller.type(b" ")
    assert door.wait_exit(15) == 0
    assert tree.read_bytes("C:\\BBS\\FILEFLAG.1") == b"\x0cMODEMFIX.ZIP"
    assert caller.text().count(b"More[Y/N/Q]") == 2


def example_command(text, tree, locks):
    """An example's paths pointed at this build, tree and lock directory."""
    for example, here in (("/usr/local/bin/lx_node", str(LAUNCHER)),
                          ("/usr/local/bin/", str(lxharness.build_dir()) + "/"),
                          ("/srv/bbs/C", str(tree.drive("C"))),
                          ("/run/lx-nodes", str(locks))):
        text = text.replace(example, here)
    return text


def plain_environment():
    """The test's environment without settings of its own, and the clock
    the sample tree was built for (the examples leave the real clock)."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LX_", "LISTEN_", "VELORA", "SYSTEM"))}
    env["LX_CLOCK"] = f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}"
    return env


def visit_sample_velora(caller, door_ended):
    """A whole visit on the sample tree: the first page, one key to quit
    (character mode: no Enter), one key to end."""
    caller.wait_for(b"Pos")
    assert b"Velora LX 3.8" in caller.seen
    caller.type(b"q")
    caller.wait_for(b"Press a key")
    caller.type(b" ")
    assert door_ended() == 0


def wait_exit(proc, timeout=15):
    return proc.wait(timeout=timeout)


@needs_telnet
def test_inetd_runs_the_example_script_on_stdin_and_stdout(bbs, tmp_path, listener,
                                                           telnet_caller):
    tree = serial_tree(bbs)
    script = tmp_path / "lx-door.sh"
    script.write_text(example_command((WIRING / "lx-door.sh").read_text(), tree,
                                      tmp_path / "locks"))
    script.chmod(0o755)
    caller = telnet_caller(listener.getsockname()[1])
    conn, _ = listener.accept()
    # As inetd starts a nowait service: the connection as stdin and stdout.
    with open(tmp_path / "stderr", "wb") as err:
        door = subprocess.Popen([str(script)], stdin=conn, stdout=conn, stderr=err,
                                env=plain_environment())
    conn.close()
    try:
        visit_sample_velora(caller, lambda: wait_exit(door))
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()


def service_settings(tree, locks):
    """Environment=, WorkingDirectory= and ExecStart= of the example unit."""
    env, cwd, command = {}, None, None
    for line in (WIRING / "lx-velora@.service").read_text().splitlines():
        key, _, value = line.partition("=")
        value = example_command(value, tree, locks)
        if key == "Environment":
            name, _, setting = value.partition("=")
            env[name] = setting.replace("\\\\", "\\")
        elif key == "WorkingDirectory":
            cwd = value
        elif key == "ExecStart":
            command = shlex.split(value)
    return env, cwd, command


def wait_until(done, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not done():
        assert time.monotonic() < deadline, f"never {what}"
        time.sleep(0.02)


@needs_telnet
def test_systemd_activation_runs_the_example_unit(bbs, tmp_path, telnet_caller):
    """The unit's command, started per connection with the connection as
    descriptor 3 and LISTEN_FDS/LISTEN_PID naming it: by
    systemd-socket-activate when it is installed, else as it does."""
    tree = serial_tree(bbs)
    env, cwd, command = service_settings(tree, tmp_path / "locks")
    assert env["LX_COM1"] == "telnet-fd" and command[0] == str(LAUNCHER)
    environment = {**plain_environment(), **env}
    log = tmp_path / "activate.stderr"
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with open(log, "wb") as err:
        if SOCKET_ACTIVATE:
            words = [SOCKET_ACTIVATE, "--listen", f"127.0.0.1:{port}", "--accept"]
            for name in list(env) + ["LX_CLOCK"]:
                words += ["-E", name]
            activator = subprocess.Popen(words + command, cwd=cwd, env=environment, stderr=err)
            wait_until(lambda: b"Listening on" in log.read_bytes(), "listening")
            caller = telnet_caller(port)

            def ended():
                wait_until(lambda: b"died with code" in log.read_bytes(), "ended")
                return int(re.search(rb"died with code (\d+)", log.read_bytes()).group(1))
        else:
            with socket.socket() as s:
                s.bind(("127.0.0.1", port))
                s.listen(1)
                caller = telnet_caller(port)
                conn, _ = s.accept()
            shell = 'exec 3<&0 </dev/null; LISTEN_FDS=1 LISTEN_PID=$$ exec "$@"'
            activator = subprocess.Popen(["sh", "-c", shell, "sh"] + command, cwd=cwd,
                                         env=environment, stdin=conn, stderr=err)
            conn.close()

            def ended():
                return activator.wait(timeout=15)
    try:
        visit_sample_velora(caller, ended)
    finally:
        if activator.poll() is None:
            activator.terminate()
            activator.wait(timeout=10)


ACCENTED = "Café crème, Müller's ╔═╗ box"
F3_SPLIT_CHAT = b"\x1bOR"


def accented_tree(bbs):
    """The listing tree with accents and box lines in the newest entry."""
    tree = listing_tree(bbs)
    entries = fl.long_list()
    entries[-1].description = ACCENTED
    tree.host("C:\\FILES\\CONF1\\DIR2.TXT").write_bytes(fl.list_bytes(entries))
    return tree


def cells(screen):
    return [[(c.data, c.fg, c.bg, c.bold) for c in (screen.buffer[y][x] for x in range(80))]
            for y in range(screen.lines)]


def test_a_utf8_caller_sees_what_a_cp437_caller_sees(tmp_path, start_door):
    callers = {}
    for charset in ("cp437", "utf8"):
        tree = accented_tree(lxharness.BbsTree(tmp_path / charset))
        door = start_door(tree, "lx_velora", fl.NODE, clock=fl.CLOCK, charset=charset)
        callers[charset] = (door, fl.Caller(door))
        callers[charset][1].wait_bar(1)
    cp437, utf8 = callers["cp437"][1], callers["utf8"][1]
    assert cells(utf8.screen) == cells(cp437.screen)
    shown = "\n".join(utf8.screen.display)
    assert ACCENTED in shown and fl.MARK + "#" in shown
    assert f"Jump-[{fl.DOWN_TRIANGLE}/{fl.UP_TRIANGLE}]-Mode" in shown
    assert b"\x1e" not in utf8.door.raw and "▲".encode() in utf8.door.raw

    # In a split chat every printable byte the caller types is shown as it
    # came, on both sides; the sysop's screen shows the byte's PC glyph.
    door = callers["utf8"][0]
    utf8.press("f", "the flag prompt, where the sysop's keys act")
    utf8.wait_cursor_row("Files to flag:")
    door.local_key(F3_SPLIT_CHAT)
    utf8.wait(lambda: "Remote Caller" in "\n".join(utf8.screen.display), "the split chat")

    def accents():
        return ("\n".join(utf8.screen.display).count("é"),
                "\n".join(door.request_dump()[0]).count("é"))
    before = accents()
    utf8.press("é".encode(), "an accented letter")
    wait_until(lambda: utf8.sync() and accents() == (before[0] + 1, before[1] + 1),
               "one é more on both screens (byte 130 on the sysop's)")

def two_node_tree(bbs):
    """The sample tree, online, for nodes 1 and 2."""
    description = online_description()
    bbs.build(description.replace("node = 1", "node = 2", 1))
    return bbs.build(description)


def start_on_a_free_node(start_door, tree, locks):
    return start_door(tree, LAUNCHER, "1-2", locks, lxharness.program_path("lx_velora"),
                      "{node}")


def flag_and_leave(door, number):
    door.wait_for_text("Pos[")
    door.send("f")
    door.wait_for_text("Files to flag")
    door.send(f"{number}\r")
    door.send("q")
    door.wait_for_text("Press a key")
    door.send(" ")
    assert door.wait_exit(15) == 0


def flagged(tree, node):
    flags = tree.dump("flags_velora", f"C:\\BBS\\GLOBFLAG.{node}")
    return [flags[k]["path"].rsplit("\\", 1)[1] for k in sorted(flags) if k != "_size"]


def test_two_callers_at_once_get_two_nodes_and_a_crash_frees_its_node(bbs, tmp_path,
                                                                      start_door):
    tree = two_node_tree(bbs)
    locks = tmp_path / "locks"
    first = start_on_a_free_node(start_door, tree, locks)
    first.wait_for_text("Pos[")
    second = start_on_a_free_node(start_door, tree, locks)
    second.wait_for_text("Pos[")
    # Both nodes taken: a third caller is told so.
    third = start_on_a_free_node(start_door, tree, locks)
    assert third.wait_exit(15) == 1
    assert third.stderr().strip() == (f"lx_node: every node from 1 to 2 is in use (locks in "
                                      f"{locks}); widen the FIRST-LAST range")
    flag_and_leave(second, 2)
    flag_and_leave(first, 1)
    assert len(flagged(tree, 1)) == 1 and len(flagged(tree, 2)) == 1
    assert flagged(tree, 1) != flagged(tree, 2)

    # A call that dies frees its node for the next caller.
    crashed = start_on_a_free_node(start_door, tree, locks)
    crashed.wait_for_text("Pos[")
    crashed.proc.send_signal(signal.SIGKILL)
    crashed.proc.wait(timeout=15)
    (tree.host("C:\\BBS\\GLOBFLAG.1")).unlink()
    after = start_on_a_free_node(start_door, tree, locks)
    flag_and_leave(after, 2)
    assert flagged(tree, 1) == flagged(tree, 2)


ANNOUNCED = {
    "telnet-listen:0": re.compile(r"^COM1: waiting for a caller on 127\.0\.0\.1:(\d+)$", re.M),
    "pty": re.compile(r"^COM1: pseudo-terminal (/dev/pts/\d+)$", re.M),
}


@pytest.mark.parametrize("link", list(ANNOUNCED))
def test_the_port_or_pty_taken_is_told_on_stderr_at_once(bbs, start_door, link):
    door = start_door(serial_tree(bbs), "lx_velora", "1", caller=False, env={"LX_COM1": link})
    found = []
    wait_until(lambda: found.extend(ANNOUNCED[link].findall(door.stderr())) or found,
               "the line on stderr")
    with socket.socket() as conn:
        if link == "pty":
            end = os.open(found[0], os.O_RDWR | os.O_NOCTTY)
        else:
            conn.connect(("127.0.0.1", int(found[0])))
            end = conn.fileno()
        seen = b""
        while b"Velora LX 3.8" not in seen:
            ready, _, _ = select.select([end], [], [], 15)
            assert ready, seen
            seen += os.read(end, 65536)
        if link == "pty":
            os.close(end)


@pytest.mark.parametrize("settings, message", [
    ({"LX_COM1": "telnet-fd:77"}, "LX_COM1: descriptor 77 is not open"),
    ({"LX_COM1": "telnet-stdio,charset=latin1"},
     'LX_COM1: unknown charset "latin1" (cp437 or utf8)'),
    ({"LX_COM1": "telnet-fd", "LISTEN_FDS": "1", "LISTEN_PID": "1"},
     "LX_COM1: LISTEN_FDS is for process 1, not this one ({pid}); give the descriptor's "
     "number instead, as fd:N or telnet-fd:N"),
], ids=["closed-descriptor", "charset", "activation-of-another-process"])
def test_a_bad_wiring_setting_is_one_line_and_exit_1(bbs, start_door, settings, message):
    door = start_door(serial_tree(bbs), "lx_velora", "1", caller=False, env=settings)
    assert door.wait_exit(15) == 1
    assert door.stderr() == message.format(pid=door.proc.pid) + "\n"
