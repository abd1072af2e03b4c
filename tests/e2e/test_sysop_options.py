"""The sysop's options of the programs: --help and --version (only as the
whole first argument), and --check NODE on the sample BBS and on broken
trees."""

import os
import subprocess

import pytest

import lxharness

DOOR_DIR = "C:\\DOOR"
PROGRAMS = ["lx_velora", "lx_corvane"]


def run(tree, program, *args, env=None):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("LX_")}
    environment.update({"LX_DRIVE_C": str(tree.drive("C")), "VELORA": "C:\\BBS",
                        "SYSTEM": "C:\\BBS", "LX_SCREEN": "none", "LX_KEYBOARD": "none"})
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return subprocess.run([str(lxharness.program_path(program)), *args], env=environment,
                          cwd=str(tree.host(DOOR_DIR)), capture_output=True, text=True,
                          timeout=60, stdin=subprocess.DEVNULL)


def snapshot(root):
    """Every file below root with its bytes and modification time."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[path] = (f.read(), os.stat(path).st_mtime_ns)
    return files


@pytest.mark.parametrize("program", PROGRAMS + ["lx_bbsgen"])
def test_help_and_version(sample_bbs, program):
    help_run = run(sample_bbs, program, "--help")
    assert help_run.returncode == 0
    assert help_run.stdout.startswith(f"Usage: {program} ") or \
        help_run.stdout.startswith("usage: lx_bbsgen ")
    version = run(sample_bbs, program, "--version")
    assert version.returncode == 0
    assert version.stdout.split() == [program, "1.0.0"]


@pytest.mark.parametrize("program", PROGRAMS)
def test_help_names_the_node_word_settings_exit_codes_and_the_guide(sample_bbs, program):
    text = run(sample_bbs, program, "--help").stdout
    for part in ["NODE is the node number", "LX_DRIVE_<L>", "LX_COM<n>", "LX_FOSSIL=on|off",
                 "Exit codes:", "  143 ", "The guide: /", f"{program}(1)"]:
        assert part in text, part


@pytest.mark.parametrize("program, word, exit_code, message", [
    ("lx_velora", "--helpx", 1, "lx_velora: Nodenumber expected on Commandline [1-225]"),
    ("lx_velora", "-help", 1, "lx_velora: Nodenumber expected on Commandline [1-225]"),
    ("lx_corvane", "--Help", 0, "lx_corvane: \u25a0 Invalid Node Number!"),
    ("lx_corvane", "--version=1", 0, "lx_corvane: \u25a0 Invalid Node Number!"),
])
def test_a_word_that_is_not_exactly_an_option_is_the_node_word(sample_bbs, program, word,
                                                                exit_code, message):
    result = run(sample_bbs, program, word)
    assert result.returncode == exit_code
    assert result.stdout == ""
    assert message in result.stderr.splitlines()


@pytest.mark.parametrize("program", PROGRAMS)
def test_an_option_after_the_node_word_is_left_to_the_door(sample_bbs, start_door, program):
    door = start_door(sample_bbs, program, "1", "--help", caller=False)
    door.wait_until_signals_are_caught()
    door.request_dump()  # the door is up and serving its screen
    door.close()
    assert door.returncode == 143
    assert "Usage" not in door.stdout()


@pytest.mark.parametrize("program", PROGRAMS)
def test_check_passes_on_the_sample_bbs_and_changes_nothing(sample_bbs, program):
    before = snapshot(sample_bbs.root)
    result = run(sample_bbs, program, "--check", "1")
    lines = result.stdout.splitlines()
    assert result.returncode == 0, result.stdout
    assert lines[-1] == "All checks passed."
    assert all(line.startswith("OK    ") for line in lines[:-1]), result.stdout
    for item in ["machine settings", "drive C:", "node configuration C:\\BBS\\CONFIG.1",
                 "drop record", "door configuration", "conference configuration",
                 "conference 1 area 2 list C:\\FILES\\CONF1\\DIR2.TXT", "flag directory"]:
        assert any(item in line for line in lines), item
    assert snapshot(sample_bbs.root) == before


def truncate(size):
    def act(path):
        with open(path, "r+b") as f:
            f.truncate(size)
    return act


def replace_line(old, new):
    def act(path):
        text = path.read_bytes().replace(old.encode(), new.encode())
        path.write_bytes(text)
    return act


# program, what to break (DOS path, action) or env, the FAIL line's item, its fix.
BROKEN = [
    ("lx_velora", None, {"VELORA": None}, "VELORA (the BBS home directory)",
     "not set; set VELORA to it as a DOS path"),
    ("lx_corvane", None, {"SYSTEM": None}, "SYSTEM (the BBS directory)",
     "not set; set SYSTEM to it as a DOS path"),
    ("lx_velora", None, {"LX_FOSSIL": "no"}, "machine settings",
     "LX_FOSSIL=no: expected on"),
    ("lx_velora", None, {"LX_DRIVE_D": "/no/such/directory"}, "drive mapping",
     "LX_DRIVE_D=/no/such/directory: not a directory"),
    ("lx_velora", ("C:\\BBS\\CONFIG.1", truncate(9999)), {}, "node configuration C:\\BBS\\CONFIG.1",
     "9999 bytes, and this record is 10000"),
    ("lx_corvane", ("C:\\BBS\\NODE1\\CVDOOR.1", os.unlink), {}, "drop record C:\\BBS\\NODE1\\CVDOOR.1",
     "file not found; the BBS writes it"),
    ("lx_velora", ("C:\\BBS\\STRS1.1", truncate(256)), {}, "string table C:\\BBS\\STRS1.1",
     "the door needs at least 150 texts"),
    ("lx_corvane", ("C:\\DOOR\\TGLLX.CFG", os.unlink), {}, "door configuration TGLLX.CFG",
     "it belongs in the directory the door is started in"),
    ("lx_velora", ("C:\\FILES\\CONF1\\DIR1.TXT",
                   replace_line("EDITOR.ZIP      91822", "EDITOR.ZIP     91822 ")), {},
     "conference 1 area 1 list C:\\FILES\\CONF1\\DIR1.TXT",
     "line 3 (EDITOR.ZIP     91822 "),
    ("lx_velora", ("C:\\FILES\\CONF2\\DIR1.TXT", os.unlink), {},
     "conference 2 area 1 list C:\\FILES\\CONF2\\DIR1.TXT", "file not found"),
    ("lx_corvane", ("C:\\FILES\\CONF2\\CONFDATA.1", truncate(0)), {},
     "conference 2 data C:\\FILES\\CONF2\\CONFDATA.1", "names no file area"),
    ("lx_corvane", ("C:\\BBS\\INFO\\A.NFO", os.unlink), {}, "conference access file",
     "file not found"),
    ("lx_velora", ("C:\\BBS\\NODE1", lambda p: os.chmod(p, 0o555)), {}, "node directory",
     "is not writable for this user"),
]


@pytest.mark.parametrize("program, damage, env, item, fix", BROKEN,
                         ids=[f"{b[0]}-{b[3].split(' ')[0]}-{i}" for i, b in enumerate(BROKEN)])
def test_check_names_the_item_and_the_fix(sample_bbs, program, damage, env, item, fix):
    if damage and damage[0] == "C:\\BBS\\NODE1" and os.geteuid() == 0:
        pytest.skip("root may write anywhere")
    if damage:
        dos_path, act = damage
        act(sample_bbs.host(dos_path))
    result = run(sample_bbs, program, "--check", "1", env=env)
    os.chmod(sample_bbs.host("C:\\BBS\\NODE1"), 0o755)
    assert result.returncode == 1, result.stdout
    assert result.stdout.splitlines()[-1] == "Some checks failed."
    failed = [line for line in result.stdout.splitlines() if line.startswith("FAIL  ")]
    assert any(item in line and fix in line for line in failed), result.stdout


def test_check_takes_exactly_one_node_word(sample_bbs):
    result = run(sample_bbs, "lx_velora", "--check")
    assert result.returncode == 2
    assert "--check takes the node number" in result.stderr


@pytest.mark.parametrize("kind, dos_path, refused", [
    ("node_config", "C:\\BBS\\NODE1\\CVDOOR.1", "1453 bytes, and a node_config is 10000"),
    ("drop_record", "C:\\BBS\\CONFIG.1", "10000 bytes, and a drop_record is 1453"),
    ("strings", "C:\\BBS\\NODE1\\CVDOOR.1", "not a whole number of strings records of 256"),
    ("drop_record", "C:\\BBS\\NODE1\\CVDOOR.1", None),
    ("node_config", "C:\\BBS\\NODE1\\CVDOOR.1 --any-size", None),
])
def test_dump_refuses_a_file_whose_size_does_not_fit_the_kind(sample_bbs, kind, dos_path,
                                                              refused):
    path, *options = dos_path.split(" ")
    result = subprocess.run([str(lxharness.program_path("lx_bbsgen")), "dump", *options, kind,
                             str(sample_bbs.host(path))], capture_output=True, text=True,
                            timeout=60)
    if refused is None:
        assert result.returncode == 0 and "size = 1453" in result.stdout
    else:
        assert result.returncode == 1
        assert result.stdout == ""
        assert refused in result.stderr
