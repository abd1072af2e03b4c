"""The guide's command lines are the ones run here: each block marked
`<!-- run: NAME -->` in docs/guide.md is read from the guide and run as
the guide says, with the guide's /srv/bbs replaced by a temporary tree and
the programs taken from LX_BUILD_DIR (a build, or an unpacked package's
usr/bin). The guide's troubleshooting table is held against the start-up
failures the tests provoke."""

import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path

import pytest

import lxharness
from test_sysop_messages import CASES
from tmux_pane import Pane, wait_for

GUIDE = lxharness.REPO / "docs" / "guide.md"
GUIDE_TREE = "/srv/bbs"
GUIDE_EXAMPLES = "/usr/share/doc/lx-door/examples"
BLOCK = re.compile(r"<!-- run: ([a-z-]+) -->\n```[a-z]*\n(.*?)```", re.S)


def guide_blocks():
    return dict(BLOCK.findall(GUIDE.read_text(encoding="utf-8")))


def commands(name, tree):
    """The block's lines as one shell command, for a tree at `tree`."""
    text = guide_blocks()[name].replace(GUIDE_TREE, str(tree))
    text = text.replace(GUIDE_EXAMPLES, str(lxharness.REPO / "examples"))
    return " && ".join(line for line in text.splitlines() if line.strip())


def shell_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("LX_")}
    env["PATH"] = f"{lxharness.build_dir()}:{env.get('PATH', '')}"
    return env


def run_block(name, tree):
    return subprocess.run(["bash", "-c", commands(name, tree)], env=shell_env(),
                          capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


@pytest.fixture
def guide_tree(tmp_path):
    tree = tmp_path / "srv-bbs"
    built = run_block("sample-tree", tree)
    assert built.returncode == 0, built.stderr
    return tree


def test_the_guide_marks_the_blocks_the_tests_run():
    assert set(guide_blocks()) == {"sample-tree", "check-velora", "check-corvane", "visit-velora",
                                   "visit-corvane", "file-list"}


@pytest.mark.parametrize("name", ["check-velora", "check-corvane"])
def test_the_guides_check_passes_on_the_sample(guide_tree, name):
    result = run_block(name, guide_tree)
    assert result.returncode == 0, result.stdout
    assert result.stdout.splitlines()[-1] == "All checks passed."


@pytest.mark.parametrize("name", ["visit-velora", "visit-corvane"])
def test_the_guides_local_visit(guide_tree, tmp_path, name):
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    pane = Pane(tmp_path / "tmux.sock")
    pane.start(100, 30)
    try:
        path = shlex.quote(shell_env()["PATH"])
        pane.run(f"export PATH={path} && " + commands(name, guide_tree))
        wait_for("the listing", lambda: pane.shows("More[Y/N/Q]"))
        assert pane.shows("MODEMFIX.ZIP")
        pane.keys("q")
        wait_for("Press a key", lambda: pane.shows("Press a key"))
        pane.keys("Space")
        wait_for("the program's end", lambda: pane.shows_match(r"^rc=\d+$"))
        assert pane.shows("rc=0")
        assert pane.state("alternate_on") == "0"
    finally:
        pane.kill()


def test_the_guides_file_list_example_fits_the_layout(guide_tree):
    """The example replaces the sample's first list; --check holds it
    against the layout."""
    example = guide_blocks()["file-list"]
    (guide_tree / "C" / "FILES" / "CONF1" / "DIR1.TXT").write_bytes(
        example.replace("\n", "\r\n").encode("cp437"))
    result = run_block("check-velora", guide_tree)
    assert result.returncode == 0, result.stdout
    assert any(line.startswith("OK    conference 1 area 1 list") for line in
               result.stdout.splitlines())


def test_troubleshooting_names_every_start_up_failure_the_tests_provoke():
    section = GUIDE.read_text(encoding="utf-8").split("## Troubleshooting by message")[1]
    for case in CASES:
        message = case.stderr[0].split(": ", 1)[1].lstrip("\u25a0 ")
        # The table quotes the message up to its numbers and paths.
        head = re.split(r"[0-9(]", re.sub(r"[A-Z]:\\\S*", "", message))[0].strip()
        assert head in section, f"{case.name}: {head!r} is not in the troubleshooting table"
