"""What the whole-process benchmarks share: the sample BBS with a caller on
COM1, how each program is started on it, and what /proc tells about a
running process.

The programs run through the end-to-end harness (tests/e2e/lxharness.py);
call use_build_dir() before harness() so that it finds the build.
"""

import os
import re
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
LINE_SPEED = 38400
ANSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
# The list the door shows first on the sample tree: conference 1's default
# area is the last of its first run of CONF_FILEPATH lines, area 2.
FIRST_LIST = "C:\\FILES\\CONF1\\DIR2.TXT"

# How each program is started on the sample tree: its arguments (node, and
# for lx_corvane the private list's security level) and environment.
PROGRAMS = {
    "velora": ("lx_velora", ["1"], {"VELORA": "C:\\BBS", "SYSTEM": "C:\\BBS"}),
    "corvane": ("lx_corvane", ["1", "100"], {"SYSTEM": "C:\\BBS"}),
}
# The node configuration's port driver for lx_velora (lx_corvane has its own).
VELORA_DRIVERS = {"fossil": 1, "uart": 2}


def use_build_dir(build_dir):
    """The build directory (argument, else LX_BUILD_DIR, else build/),
    made known to the harness."""
    build = Path(build_dir or os.environ.get("LX_BUILD_DIR", str(REPO / "build"))).resolve()
    os.environ["LX_BUILD_DIR"] = str(build)
    return build


def harness():
    sys.path.insert(0, str(REPO / "tests" / "e2e"))
    import lxharness  # noqa: E402  (found through the path set above)
    return lxharness


def remote_description(port_driver, first_list_lines=None):
    """The sample BBS with a caller on COM1 at LINE_SPEED instead of local
    mode; first_list_lines (text lines) replace the first file list."""
    text = (REPO / "examples" / "sample_bbs.txt").read_text(encoding="utf-8")
    replacements = [
        (r"(?m)^port_speed = 0$", f"port_speed = {LINE_SPEED}"),
        (r"(?m)^port_driver = \d+$", f"port_driver = {port_driver}"),
        (r"(?m)^local_mode = 1$", "local_mode = 0"),
        (r"(?m)^connect_speed_text = Local$", f"connect_speed_text = {LINE_SPEED}"),
    ]
    for pattern, value in replacements:
        text, count = re.subn(pattern, value, text)
        if count == 0:
            raise RuntimeError(f"the sample description has no line matching {pattern!r}")
    if first_list_lines is not None:
        header = f"[text {FIRST_LIST}]\n"
        start = text.index(header) + len(header)
        end = text.index("\n\n", start)
        text = text[:start] + "\n".join(first_list_lines) + text[end:]
    return text


def file_lines(count, first=0, days_back=60):
    """File-list lines in the sample's form, dated from days_back days ago
    towards today."""
    return [f"FILE{n:04d}.ZIP  {1000 + n:7d}  {{today-{days_back - n * days_back // count}}}"
            f"  Sample file {n}" for n in range(first, first + count)]


def visible_text(raw):
    """The caller's bytes without ANSI sequences, as CP437 text."""
    return ANSI_SEQUENCE.sub(b"", bytes(raw)).decode("cp437")


def prompt_bar_in(raw):
    """True when the bytes end with the lister's prompt bar."""
    return harness().PROMPT_BAR_TAIL in visible_text(raw)


def cpu_seconds(pid):
    """utime + stime of the process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        # The command name may hold spaces; the fields after it are fixed.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_ns(pid):
    """Nanoseconds on a CPU summed over the process's threads (finer than
    the tick-counted stat fields)."""
    return sum(int((task / "schedstat").read_text().split()[0])
               for task in Path(f"/proc/{pid}/task").iterdir())


def io_counts(pid):
    """/proc/<pid>/io as a dict (rchar, syscr, read_bytes, ...)."""
    with open(f"/proc/{pid}/io", encoding="ascii") as io:
        return {k: int(v) for k, v in (line.split(":") for line in io)}


def memory_kb(pid):
    """Peak and current resident memory in KiB (VmHWM, VmRSS)."""
    values = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0])
    return values
