"""Every host file the two programs read, damaged in each way a disk or a
BBS can damage it: missing, empty, cut in half, every seventh byte (and so
the length bytes of strings) set to FFh, a directory in its place, no read
permission (the program runs as an unprivileged user), and random bytes.
Each case ends with its exit code and the sysop's report line, or goes on
to the normal end of a visit, and leaves the flag file and the drop file
holding exactly what they must: never a crash, a hang or a silent loss.

The table runs against any build, the sanitizer build included:
    LX_BUILD_DIR=build-sanitize /usr/bin/python3 -m pytest tests/e2e/test_malformed_host_files.py
"""

import os
import pwd
import random
import re
import shutil
import struct
import tempfile
import time
from pathlib import Path

import pytest

import lxharness

# The sample tree with a caller on COM1 (lx_velora on its built-in UART
# driver), so that both programs visit the way a BBS starts them; lx_corvane
# reads its own drop file.
ONLINE = """
[drop_record C:\\BBS\\NODE1\\CVDOOR.1 like=C:\\BBS\\NODE1\\VLRDOOR.1]
local_mode = 0
connect_speed = 38400
"""
PROGRAMS = {
    "velora": ("lx_velora", ["1"], "C:\\BBS\\NODE1\\VLRDOOR.1", "C:\\BBS\\GLOBFLAG.1"),
    "corvane": ("lx_corvane", ["1"], "C:\\BBS\\NODE1\\CVDOOR.1", "C:\\BBS\\FILEFLAG.1"),
}
ENV = {"VELORA": "C:\\BBS", "SYSTEM": "C:\\BBS"}
SECONDS_LEFT_OFFSET = 368  # a 32-bit number in the drop record
VISIT_SECONDS = 30         # the longest a visit of this table lasts
NOBODY = "nobody"
ANSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")

NODE_CONFIG = "C:\\BBS\\CONFIG.1"
VELORA_DROP = "C:\\BBS\\NODE1\\VLRDOOR.1"
CORVANE_DROP = "C:\\BBS\\NODE1\\CVDOOR.1"
STRINGS = "C:\\BBS\\STRS1.1"
CONFERENCES = "C:\\BBS\\CONFcfg.1"
CONFERENCE_DATA = "C:\\FILES\\CONF1\\CONFDATA.1"
FILE_LIST = "C:\\FILES\\CONF1\\DIR2.TXT"
VELORA_CONFIG = "C:\\DOOR\\VLRLX.CFG"
CORVANE_CONFIG = "C:\\DOOR\\TGLLX.CFG"
EVENTS = "C:\\BBS\\NODE1\\EVENTS.1"
VELORA_FLAGS = "C:\\BBS\\GLOBFLAG.1"
CORVANE_FLAGS = "C:\\BBS\\FILEFLAG.1"

DAMAGES = ("missing", "empty", "truncated", "length255", "directory", "noperm", "garbage")

# What each case ends with: the exit code, a piece of the sysop's first
# report line on stderr (None: the visit reaches its normal end, and the
# report is empty), and the flag file afterwards: "before" as it was,
# "empty" made empty at the start of the lister, "deleted" by the normal
# end of a visit without flags.
NORMAL = (0, None, "before")
NORMAL_DELETES_FLAGS = (0, None, "deleted")
RT = "Runtime error "
NOT_FOUND = RT + "2 (file not found) on "
PAST_END = RT + "100 (a read went past the end of the file, or failed) on "
DENIED = RT + "5 (access denied) on "
NO_DATA_FILE = (2, NOT_FOUND + "\\CONFDATA.1", "empty")
NO_AREA = (0, "No filearea.", "empty")
NO_LIST = (0, "Filelist not found area:", "empty")

CASES = {
    ("velora", NODE_CONFIG): {
        "missing": (1, "C:\\BBS\\CONFIG.1 does not exist!", "before"),
        "directory": (1, "C:\\BBS\\CONFIG.1 does not exist!", "before"),
        # Read as zeros where the record is short or unreadable: no node directory.
        **{d: (1, "\\VLRDOOR.1 does not exist!", "before")
           for d in ("empty", "truncated", "length255", "noperm", "garbage")},
    },
    ("velora", VELORA_DROP): {
        "missing": (1, "C:\\BBS\\NODE1\\VLRDOOR.1 does not exist!", "before"),
        "directory": (1, "C:\\BBS\\NODE1\\VLRDOOR.1 does not exist!", "before"),
        # Zeros: language 0 has no string table.
        **{d: (2, NOT_FOUND + "C:\\BBS\\STRS0.1", "before") for d in ("empty", "truncated", "noperm")},
        "length255": (3, RT + "3 (path not found) on ", "empty"),
        "garbage": (2, NOT_FOUND + "C:\\BBS\\STRS51.1", "before"),
    },
    ("velora", STRINGS): {
        "missing": (2, NOT_FOUND + "C:\\BBS\\STRS1.1", "before"),
        "empty": (100, PAST_END + "C:\\BBS\\STRS1.1", "before"),
        "truncated": (100, PAST_END + "C:\\BBS\\STRS1.1", "before"),
        "length255": NORMAL,
        "directory": (5, DENIED + "C:\\BBS\\STRS1.1", "before"),
        "noperm": (5, DENIED + "C:\\BBS\\STRS1.1", "before"),
        "garbage": NORMAL,
    },
    ("velora", EVENTS): {d: NORMAL for d in DAMAGES},
    ("velora", VELORA_FLAGS): {
        "missing": NORMAL,
        **{d: NORMAL_DELETES_FLAGS for d in ("empty", "truncated", "length255", "garbage")},
        "directory": (5, DENIED + "C:\\BBS\\GLOBFLAG.1", "before"),
        "noperm": (5, DENIED + "C:\\BBS\\GLOBFLAG.1", "before"),
    },
    ("corvane", NODE_CONFIG): {
        "missing": (0, "■ File Not Found: C:\\BBS\\\\CONFIG.1", "before"),
        "directory": (0, "■ File Not Found: C:\\BBS\\\\CONFIG.1", "before"),
        "empty": (100, PAST_END + "C:\\BBS\\\\CONFIG.1", "before"),
        "truncated": (100, PAST_END + "C:\\BBS\\\\CONFIG.1", "before"),
        "noperm": (5, DENIED + "C:\\BBS\\\\CONFIG.1", "before"),
        "length255": (0, "\\CVDOOR.1", "before"),
        "garbage": (0, "\\CVDOOR.1", "before"),
    },
    ("corvane", CORVANE_DROP): {
        "missing": (0, "■ File Not Found: C:\\BBS\\NODE1\\CVDOOR.1", "before"),
        "directory": (0, "■ File Not Found: C:\\BBS\\NODE1\\CVDOOR.1", "before"),
        "empty": (100, PAST_END + "C:\\BBS\\NODE1\\CVDOOR.1", "before"),
        "truncated": (100, PAST_END + "C:\\BBS\\NODE1\\CVDOOR.1", "before"),
        "noperm": (5, DENIED + "C:\\BBS\\NODE1\\CVDOOR.1", "before"),
        "length255": (3, RT + "3 (path not found) on ", "empty"),
        "garbage": (3, RT + "3 (path not found) on ", "empty"),
    },
    ("corvane", CORVANE_FLAGS): {
        "missing": NORMAL,
        **{d: NORMAL_DELETES_FLAGS for d in ("empty", "truncated", "length255", "garbage")},
        "directory": (5, DENIED + "C:\\BBS\\FILEFLAG.1", "before"),
        "noperm": (5, DENIED + "C:\\BBS\\FILEFLAG.1", "before"),
    },
}
# The lister core's files end the same way in both programs.
for program, config in (("velora", VELORA_CONFIG), ("corvane", CORVANE_CONFIG)):
    name = config.rsplit("\\", 1)[1]
    CASES[(program, CONFERENCES)] = {
        "missing": (2, NOT_FOUND + "C:\\BBS\\CONFcfg.1", "empty"),
        **{d: NO_DATA_FILE for d in ("empty", "truncated", "length255", "garbage")},
        "directory": (5, DENIED + "C:\\BBS\\CONFcfg.1", "empty"),
        "noperm": (5, DENIED + "C:\\BBS\\CONFcfg.1", "empty"),
    }
    CASES[(program, CONFERENCE_DATA)] = {
        "missing": (2, NOT_FOUND + CONFERENCE_DATA, "empty"),
        **{d: NO_AREA for d in ("empty", "length255", "garbage")},
        "truncated": NORMAL,  # one area left
        "directory": (5, DENIED + CONFERENCE_DATA, "empty"),
        "noperm": (5, DENIED + CONFERENCE_DATA, "empty"),
    }
    CASES[(program, FILE_LIST)] = {
        **{d: NORMAL for d in ("empty", "truncated", "length255", "garbage")},
        **{d: NO_LIST for d in ("missing", "directory", "noperm")},
    }
    CASES[(program, config)] = {
        **{d: NORMAL for d in ("empty", "truncated", "length255", "garbage")},
        "missing": (0, f"  {name} not found !", "empty"),
        "directory": (0, f"  {name} not found !", "empty"),
        "noperm": (5, DENIED + name, "empty"),
    }


def damage(path, how):
    data = path.read_bytes() if path.is_file() else b""
    if how == "missing":
        path.unlink(missing_ok=True)
    elif how == "empty":
        path.write_bytes(b"")
    elif how == "truncated":
        path.write_bytes(data[:len(data) // 2])
    elif how == "length255":
        damaged = bytearray(data or b"\0" * 300)
        damaged[::7] = b"\xff" * len(damaged[::7])
        path.write_bytes(bytes(damaged))
    elif how == "directory":
        path.unlink(missing_ok=True)
        path.mkdir()
    elif how == "noperm":
        if not path.exists():
            path.write_bytes(b"")
        path.chmod(0)
    elif how == "garbage":
        rng = random.Random(13)
        path.write_bytes(bytes(rng.randrange(256) for _ in range(max(len(data), 2000))))


def state_of(path):
    """A file's bytes, "directory", or None when there is nothing."""
    if path.is_dir():
        return "directory"
    if not path.exists():
        return None
    try:
        return path.read_bytes()
    except PermissionError:
        return "unreadable"


def as_unprivileged(root):
    """The command prefix that runs the program as a user without rights to
    files with no permission bits (root has them all), with the tree handed
    to that user."""
    if os.geteuid() != 0:
        return []
    user = pwd.getpwnam(NOBODY)
    for directory, dirs, files in os.walk(root):
        for name in [directory] + [os.path.join(directory, n) for n in dirs + files]:
            os.chown(name, user.pw_uid, user.pw_gid, follow_symlinks=False)
    return [shutil.which("setpriv"), f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
            "--clear-groups"]


def visit(door, deadline_seconds=VISIT_SECONDS):
    """Plays the caller: quits at each prompt bar, answers each press-a-key
    line, until the program ends."""
    answered = {"More[Y/N/Q]": 0, "Press a key": 0}
    keys = {"More[Y/N/Q]": "Q", "Press a key": "x"}
    deadline = time.monotonic() + deadline_seconds
    while door.poll() is None:
        assert time.monotonic() < deadline, f"still running:\n{door.caller_text()}"
        door.pump(0.05)
        shown = ANSI_SEQUENCE.sub(b"", bytes(door.raw))
        for prompt, seen in answered.items():
            if shown.count(prompt.encode()) > seen:
                answered[prompt] += 1
                door.send(keys[prompt])
    return door.wait_exit(5)


@pytest.fixture(scope="module")
def pristine():
    """The online sample tree, built once; each case works on a copy."""
    with tempfile.TemporaryDirectory() as top:
        tree = lxharness.BbsTree(Path(top) / "bbs")
        description = lxharness.SAMPLE_BBS.read_text().replace(
            "port_speed = 0", "port_speed = 38400").replace("local_mode = 1", "local_mode = 0")
        tree.build(description + ONLINE)
        yield tree.root


@pytest.mark.parametrize("program, host_file, how", [
    (program, host_file, how) for (program, host_file), table in CASES.items() for how in table])
def test_damaged_host_file(pristine, program, host_file, how):
    code, report, flags_after = CASES[(program, host_file)][how]
    executable, args, drop_file, flag_file = PROGRAMS[program]
    with tempfile.TemporaryDirectory() as top:
        os.chmod(top, 0o755)
        tree = lxharness.BbsTree(Path(top) / "bbs")
        shutil.copytree(pristine, tree.root, symlinks=True)
        damage(tree.host(host_file), how)
        drop_before = state_of(tree.host(drop_file))
        flags_before = state_of(tree.host(flag_file))
        prefix = as_unprivileged(top)
        if how == "noperm":
            tree.host(host_file).chmod(0)
        run_dir = Path(top) / "run"
        run_dir.mkdir(mode=0o777)
        os.chmod(run_dir, 0o777)
        if prefix:
            door = lxharness.Door(tree, Path(prefix[0]),
                                  prefix[1:] + [str(lxharness.program_path(executable))] + args,
                                  run_dir, env=ENV)
        else:
            door = lxharness.Door(tree, executable, args, run_dir, env=ENV)
        try:
            exit_code = visit(door)
        finally:
            door.close()
        lines = [line for line in door.stderr().splitlines() if ": warning: " not in line]
        assert exit_code == code, f"{door.stderr()}\n{door.caller_text()}"
        if report is None:
            assert lines == []
        else:
            assert lines and report in lines[0], door.stderr()
        # Sanitizer reports go to stderr too; none may appear.
        assert "Sanitizer" not in door.stderr() and "runtime error:" not in door.stderr()

        flags = state_of(tree.host(flag_file))
        expected_flags = {"before": flags_before, "empty": b"", "deleted": None}[flags_after]
        assert flags == expected_flags
        drop = state_of(tree.host(drop_file))
        if drop != drop_before and isinstance(drop, bytes) and isinstance(drop_before, bytes):
            # Only the normal close of lx_corvane writes the drop file back:
            # the same bytes but the seconds left, less the visit's.
            assert program == "corvane" and report is None
            assert len(drop) == len(drop_before)
            (left,) = struct.unpack_from("<i", drop, SECONDS_LEFT_OFFSET)
            (left_before,) = struct.unpack_from("<i", drop_before, SECONDS_LEFT_OFFSET)
            assert left_before - VISIT_SECONDS <= left <= left_before
            fixed = bytearray(drop)
            struct.pack_into("<i", fixed, SECONDS_LEFT_OFFSET, left_before)
            assert bytes(fixed) == drop_before
        else:
            assert drop == drop_before
