"""Fixtures for the whole-program tests: a BBS tree in the test's temporary
directory, and doors started on it that are ended when the test ends."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import lxharness  # noqa: E402

# The host directories of the sample tree and most test trees.
BBS_ENV = {"VELORA": "C:\\BBS", "SYSTEM": "C:\\BBS"}


@pytest.fixture
def bbs(tmp_path):
    """An empty tree; call .build(description) to write it."""
    return lxharness.BbsTree(tmp_path / "bbs")


@pytest.fixture
def sample_bbs(bbs):
    """The tree of examples/sample_bbs.txt, built for the default day and time."""
    return bbs.build(lxharness.SAMPLE_BBS)


@pytest.fixture
def start_door(tmp_path):
    """start_door(tree, program, *args, **options) starts a program on a tree
    (options as lxharness.Door; VELORA and SYSTEM default to C:\\BBS). Every
    door still running at the end of the test is ended."""
    doors = []

    def start(tree, program, *args, env=None, **options):
        merged = dict(BBS_ENV)
        merged.update(env or {})
        door = lxharness.Door(tree, program, args, tmp_path / f"run{len(doors) + 1}",
                              env=merged, **options)
        doors.append(door)
        return door

    yield start
    for door in doors:
        door.close()


@pytest.fixture
def bbsgen():
    """The path of the built lx_bbsgen."""
    return lxharness.program_path("lx_bbsgen")
