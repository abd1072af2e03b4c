"""The bytes of a long nonstop listing stay the same, whatever is done to
make the door faster: for each program and port driver, the caller's byte
stream, the sysop's final screen (characters, attributes, cursor), the flag
file and the drop file of one deterministic run are compared with reference
hashes kept in identity_reference.json.

The list is generated from a fixed seed and the clock starts at a fixed
time. When a change is meant to alter what the door shows, regenerate the
references with the old build and the new one side by side:

    LX_BUILD_DIR=build /usr/bin/python3 tests/e2e/test_listing_identity.py --write
"""

import datetime
import hashlib
import json
import random
import re
import select
import sys
import time
from pathlib import Path

import pytest

import lxharness

REFERENCE = Path(__file__).with_name("identity_reference.json")
LIST = "C:\\FILES\\CONF1\\DIR2.TXT"
ENTRIES = 12000
SEED = 1903
TODAY = datetime.date.fromisoformat(lxharness.DEFAULT_TODAY)
LISTING_TIMEOUT_SECONDS = 240.0
# The clock runs a hundred times slower than real time: the whole run stays
# inside the first clock second, so what the door writes of the time (the
# time left in the drop file) cannot depend on how fast the machine is.
CLOCK = f"{lxharness.DEFAULT_TODAY}T{lxharness.DEFAULT_NOW}x0.01"
ANSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")

VELORA = ("lx_velora", ["1"], {"VELORA": "C:\\BBS", "SYSTEM": "C:\\BBS"})
VELORA_FILES = ("C:\\BBS\\NODE1\\VLRDOOR.1", "C:\\BBS\\GLOBFLAG.1")
# Program, arguments, environment; the node's port driver; drop and flag file.
CONFIGURATIONS = {
    "velora-uart": VELORA + (2,) + VELORA_FILES,
    "velora-fossil": VELORA + (1,) + VELORA_FILES,
    "corvane": ("lx_corvane", ["1", "100"], {"SYSTEM": "C:\\BBS"}, 2,
                "C:\\BBS\\NODE1\\CVDOOR.1", "C:\\BBS\\FILEFLAG.1"),
}
# Flagged at the first prompt, before the listing goes on nonstop.
FLAG_KEYS = ("f", "2, 5\r")
FLAG_QUESTION = b"Files to flag"

WORDS = ("archive", "tools", "sysop", "game", "viewer", "editor", "ANSI", "door", "packer",
         "modem", "terminal", "fonts", "docs", "source", "shareware", "version", "menu",
         "network", "mail", "reader", "\x82t\x82", "na\x8bve", "\xb0\xb1\xb2", "50%", "@X0C")


def generated_list():
    """ENTRIES entries, newest first over some years: uneven description
    lengths, some too long for a row, continuation lines, the odd blank line
    and high CP437 bytes."""
    rng = random.Random(SEED)
    lines = []
    age = 0
    for n in range(ENTRIES):
        age += rng.choice((0, 0, 0, 0, 0, 0, 1, 1, 2))
        day = (TODAY - datetime.timedelta(days=age)).strftime("%m-%d-%y")
        name = f"{rng.choice(('A', 'DOS', 'GAM'))}{n:05d}.{rng.choice(('ZIP', 'ARJ', 'TXT'))}"
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 16)))
        lines.append(f"{name:<12}  {rng.randint(1, 9999999):>7}  {day}  {words}")
        for _ in range(rng.choice((0, 0, 0, 1, 2))):
            lines.append(" " * 33 + " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 9))))
        if rng.random() < 0.01:
            lines.append("")
    lines.reverse()   # the list is kept oldest first
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def remote_description(port_driver):
    """The sample BBS with a caller on COM1 instead of local mode."""
    text = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    for pattern, value in ((r"(?m)^port_speed = 0$", "port_speed = 38400"),
                           (r"(?m)^port_driver = \d+$", f"port_driver = {port_driver}"),
                           (r"(?m)^local_mode = 1$", "local_mode = 0"),
                           (r"(?m)^connect_speed_text = Local$", "connect_speed_text = 38400")):
        text, count = re.subn(pattern, value, text)
        assert count, f"the sample description has no line matching {pattern!r}"
    return text


def bar_in(raw):
    return lxharness.PROMPT_BAR_TAIL in ANSI_SEQUENCE.sub(b"", bytes(raw[-4096:])).decode("cp437")


def read_until(door, done, timeout):
    deadline = time.monotonic() + timeout
    while not done():
        assert time.monotonic() < deadline, "the door did not get there in time"
        if not select.select([door.caller], [], [], 0.5)[0]:
            assert door.poll() is None, f"the door ended early: {door.stderr()}"
            continue
        data = door.caller.recv(1 << 20)
        assert data, f"the door closed the line: {door.stderr()}"
        door.raw += data


def digest(data):
    return hashlib.sha256(data).hexdigest()


def run_listing(tmp_path, name):
    """One nonstop listing to the end, quit, and the key at the end: the
    hashes of what it produced."""
    program, args, env, driver, drop, flags = CONFIGURATIONS[name]
    tree = lxharness.BbsTree(tmp_path / "bbs").build(remote_description(driver))
    tree.host(LIST).write_bytes(generated_list())
    door = lxharness.Door(tree, program, args, tmp_path / "run", env=env, clock=CLOCK)
    try:
        read_until(door, lambda: bar_in(door.raw), 60)
        door.send(FLAG_KEYS[0])
        read_until(door, lambda: FLAG_QUESTION in door.raw[-512:], 60)
        asked = len(door.raw)
        door.send(FLAG_KEYS[1])
        read_until(door, lambda: bar_in(door.raw[asked:]), 60)
        first_page = len(door.raw)
        door.send("S")
        read_until(door, lambda: len(door.raw) > first_page + 4096 and bar_in(door.raw),
                   LISTING_TIMEOUT_SECONDS)
        door.send("Q")
        read_until(door, lambda: b"Press a key" in door.raw[-2048:], 60)
        door.send("x")
        assert door.wait_exit(60) == 0, door.stderr()
        # What came after the end is read by wait_exit into door.raw too.
        while select.select([door.caller], [], [], 0.2)[0]:
            data = door.caller.recv(1 << 20)
            if not data:
                break
            door.raw += data
        dump = door.dump_path.read_bytes()
        attributes = Path(str(door.dump_path) + ".attr").read_bytes()
    finally:
        door.close()
    return {
        "caller_bytes": len(door.raw),
        "caller": digest(door.raw),
        "screen": digest(dump),
        "attributes": digest(attributes),
        "flags": digest(tree.read_bytes(flags)) if tree.exists(flags) else None,
        "drop": digest(tree.read_bytes(drop)),
    }


@pytest.mark.parametrize("name", sorted(CONFIGURATIONS))
def test_nonstop_listing_is_byte_for_byte_the_reference(tmp_path, name):
    expected = json.loads(REFERENCE.read_text())[name]
    assert run_listing(tmp_path, name) == expected


if __name__ == "__main__":
    import tempfile
    if sys.argv[1:] != ["--write"]:
        sys.exit(__doc__)
    results = {}
    for configuration in sorted(CONFIGURATIONS):
        with tempfile.TemporaryDirectory(prefix="lx_identity_") as tmp:
            results[configuration] = run_listing(Path(tmp), configuration)
    REFERENCE.write_text(json.dumps(results, indent=2, sort_keys=True) + "\n")
    print(json.dumps(results, indent=2))
