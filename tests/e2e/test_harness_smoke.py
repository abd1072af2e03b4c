"""The fixture builder and the harness itself: trees written by lx_bbsgen
read back through its dump, and a stand-in program driven as a door."""

import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import lxharness

TREE = textwrap.dedent("""\
    # a comment line
    [vars]
    node = 3

    [node_config C:\\BBS\\CONFIG.{node}]
    board_name = "  Spaced Board  "
    system_directory = C:\\BBS
    port_speed = 0
    port_base_override = $3F8
    parity = N
    sysop_macro.20 = last macro
    protocol_name.2 = Ymodem

    [drop_record C:\\BBS\\NODE{node}\\VLRDOOR.{node}]
    user_name = Tess Tester
    current_conference = 2
    lines_per_page = 0x18
    bytes_uploaded = 1.5
    conference_directory = C:\\FILES\\CONF2
    command_words = "1 -LN"
    last_call_date = {today-1}
    seconds_left_since = {now}
    local_mode = 1

    [drop_record C:\\BBS\\NODE{node}\\CVDOOR.{node} like=C:\\BBS\\NODE{node}\\VLRDOOR.{node}]
    security_level = 20
    @766:u8 = 200

    [drop_record C:\\BBS\\NODE{node}\\SHORT.{node} size=100]
    user_name = Cut Short

    [strings C:\\BBS\\STRS1.{node} count=150]
    71 = "Press a key "

    [text C:\\FILES\\CONF2\\DIR1.TXT]
    OLD.ZIP          1000  {today-10}  Old file
                                     more about it
    \\#HASH.TXT          1  {today}  a line starting with a hash
    \\

    [text C:\\FILES\\CONF2\\OPEN.TXT noeol lf]
    first
    second

    [flags_velora C:\\BBS\\GLOBFLAG.{node} tail=5]
    C:\\FILES\\A.ZIP 3 7
    C:\\FILES\\B.ZIP

    [flags_corvane C:\\BBS\\FILEFLAG.{node}]
    A.ZIP
    *.TXT

    [dir C:\\BBS\\EMPTY]
""")


@pytest.fixture
def tree(bbs):
    return bbs.build(TREE, today="2024-03-01", now="23:59:10")


def test_node_config_fields(tree):
    config = tree.dump("node_config", "C:\\BBS\\CONFIG.3")
    assert config["_size"] == 10000
    assert config["board_name"] == "  Spaced Board  "
    assert config["system_directory"] == "C:\\BBS"
    assert config["port_speed"] == 0
    assert config["port_base_override"] == "$3F8"
    assert config["parity"] == "N"
    assert config["sysop_macro.20"] == "last macro"
    assert config["protocol_name.2"] == "Ymodem"
    assert config["protocol_name.1"] == ""
    raw = tree.read_bytes("C:\\BBS\\CONFIG.3")
    assert raw[2313 + 66 * 19] == len("last macro")
    assert raw[4028 + 31 * 2 + 1:4028 + 31 * 2 + 7] == b"Ymodem"


def test_drop_record_fields_and_tokens(tree):
    drop = tree.dump("drop_record", "C:\\BBS\\NODE3\\VLRDOOR.3")
    assert drop["_size"] == 1453
    assert drop["user_name"] == "Tess Tester"
    assert drop["current_conference"] == 2
    assert drop["lines_per_page"] == 24
    assert drop["bytes_uploaded"] == 1.5
    assert drop["command_words"] == "1 -LN"
    assert drop["last_call_date"] == "02-29-24"  # leap day before 2024-03-01
    assert drop["seconds_left_since"] == "23:59:10"
    assert drop["local_mode"] == 1
    raw = tree.read_bytes("C:\\BBS\\NODE3\\VLRDOOR.3")
    assert raw[206:210] == (2).to_bytes(4, "little")
    assert raw[766] == len("C:\\FILES\\CONF2")


def test_copied_record_with_a_broken_length_byte(tree):
    drop = tree.dump("drop_record", "C:\\BBS\\NODE3\\CVDOOR.3")
    assert drop["user_name"] == "Tess Tester"  # copied from VLRDOOR.3
    assert drop["security_level"] == 20
    # A length byte above the field's 60 reads as 60.
    assert drop["conference_directory"] == "C:\\FILES\\CONF2".ljust(60, "\0")
    assert tree.read_bytes("C:\\BBS\\NODE3\\CVDOOR.3")[766] == 200


def test_short_record_and_string_table(tree):
    short = tree.dump("drop_record", "C:\\BBS\\NODE3\\SHORT.3", any_size=True)
    assert short["_size"] == 100
    assert short["user_name"] == "Cut Short"
    strings = tree.dump("strings", "C:\\BBS\\STRS1.3")
    assert strings["_size"] == 150 * 256
    assert strings["71"] == "Press a key "
    assert strings["1"] == ""
    assert "151" not in strings


def test_text_files(tree):
    listing = tree.read_bytes("C:\\FILES\\CONF2\\DIR1.TXT")
    assert listing == (b"OLD.ZIP          1000  02-20-24  Old file\r\n"
                       b"                                 more about it\r\n"
                       b"#HASH.TXT          1  03-01-24  a line starting with a hash\r\n"
                       b"\r\n")
    assert tree.read_bytes("C:\\FILES\\CONF2\\OPEN.TXT") == b"first\nsecond"
    assert tree.host("C:\\BBS\\EMPTY").is_dir()


def test_flag_files(tree):
    velora = tree.dump("flags_velora", "C:\\BBS\\GLOBFLAG.3", any_size=True)
    assert velora["_size"] == 2 * 258 + 5
    assert velora["1"] == {"path": "C:\\FILES\\A.ZIP", "conference": 3, "last": 7}
    assert velora["2"] == {"path": "C:\\FILES\\B.ZIP", "conference": 0, "last": 0}
    assert "3" not in velora  # the partial record at the end is not a record
    corvane = tree.dump("flags_corvane", "C:\\BBS\\FILEFLAG.3")
    assert corvane == {"_size": 26, "1": "A.ZIP", "2": "*.TXT"}


def test_case_blind_lookup(tree):
    assert tree.read_bytes("c:\\files\\conf2\\open.txt") == b"first\nsecond"
    assert not tree.exists("C:\\FILES\\NOPE.TXT")


def test_text_dump_reads_like_the_description(tree, bbsgen):
    run = subprocess.run([str(bbsgen), "dump", "node_config",
                          str(tree.host("C:\\BBS\\CONFIG.3"))],
                         capture_output=True, text=True, check=True)
    lines = run.stdout.splitlines()
    assert lines[0] == "size = 10000"
    assert 'board_name = "  Spaced Board  "' in lines
    assert "port_speed = 0" in lines


@pytest.mark.parametrize("description, message", [
    ("[drop_record C:\\X]\nno_such_field = 1\n", ":2: no field named no_such_field"),
    ("[drop_record C:\\X]\nsecurity_level = 256\n", ":2: security_level"),
    ("[drop_record C:\\X]\nconference_access_group = ABCD\n", "longer than"),
    ("[node_config C:\\X]\nsysop_macro.21 = x\n", "index out of range"),
    ("[text C:\\..\\OUT.TXT]\nx\n", "not a DOS path"),
    ("[text NOT-A-DOS-PATH]\nx\n", "not a DOS path"),
])
def test_bad_descriptions_are_refused(tmp_path, bbsgen, description, message):
    run = subprocess.run([str(bbsgen), "build", "--out", str(tmp_path / "t"), "-"],
                         input=description, capture_output=True, text=True)
    assert run.returncode == 1
    assert message in run.stderr
    assert not (tmp_path.parent / "OUT.TXT").exists()


def test_sample_bbs_is_a_local_tree(sample_bbs):
    config = sample_bbs.dump("node_config", "C:\\BBS\\CONFIG.1")
    assert config["port_speed"] == 0
    for drop_file in ("VLRDOOR.1", "CVDOOR.1"):
        drop = sample_bbs.dump("drop_record", "C:\\BBS\\NODE1\\" + drop_file)
        assert drop["local_mode"] == 1
        assert drop["conference_directory"] == "C:\\FILES\\CONF1"
        assert drop["seconds_left_since"] == lxharness.DEFAULT_NOW
    assert sample_bbs.dump("strings", "C:\\BBS\\STRS1.1")["_size"] == 200 * 256
    listing = sample_bbs.read_lines("C:\\FILES\\CONF1\\DIR1.TXT")
    assert listing[-1].startswith("WELCOME.TXT      1200  05-10-24  ")
    cfg = sample_bbs.read_lines("C:\\DOOR\\VLRLX.CFG")
    assert len([line for line in cfg if not line.startswith(";")]) == 15
    conf_lines = sample_bbs.read_lines("C:\\BBS\\CONFcfg.1")
    assert conf_lines[1][13:16] == "  1" and conf_lines[1][19:29] == "Main_Files"
    area_line = sample_bbs.read_lines("C:\\FILES\\CONF1\\CONFDATA.1")[1]
    assert area_line.startswith("CONF_FILEPATH") and area_line[18] == "1"


# A stand-in door: writes a screen to COM1, echoes one caller key and one
# local key, and ends with exit code 3.
STAND_IN = textwrap.dedent("""\
    import os
    com = int(os.environ["LX_COM1"].split(":")[1])
    keys = int(os.environ["LX_KEYBOARD"].split(":")[1])
    os.write(com, b"\\x1b[2J\\x1b[1;1H\\xc9\\xcd\\xcd\\xbb Stand-in door\\r\\n")
    got = os.read(com, 1)
    local = os.read(keys, 3)
    os.write(com, b"\\x1b[5;10Hcaller=" + got + b" local=" + local.replace(b"\\x1b", b"^["))
    raise SystemExit(3)
""")


def test_harness_drives_a_program(sample_bbs, start_door, tmp_path):
    script = tmp_path / "stand_in.py"
    script.write_text(STAND_IN)
    launcher = tmp_path / "stand_in"
    launcher.write_text(f"#!/bin/sh\nexec {sys.executable} {script}\n")
    launcher.chmod(0o755)
    door = start_door(sample_bbs, Path(launcher))
    door.wait_for_text("Stand-in door")
    assert door.caller_lines()[0].startswith("\u2554\u2550\u2550\u2557 Stand-in door")
    door.send("x")
    door.local_key("up")
    assert door.wait_exit() == 3
    assert door.caller_lines()[4][9:].startswith("caller=x local=^[[A")
