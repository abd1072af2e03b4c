"""The sample BBS with a caller on the line, for both programs: lx_velora's
node configuration gets a port speed (and the modem's hang-up text, so a
hang-up shows in what the caller receives), the drop record leaves local
mode and names a connect speed for lx_corvane. A test may replace the
caller's name and location and the file list shown first (DIR2.TXT of
conference 1)."""

import lxharness

HANG_UP_TEXT = b"ATZ"
PROMPT = "More[Y/N/Q]"
PROGRAMS = ("lx_velora", "lx_corvane")
FLAG_FILES = {"lx_velora": "C:\\BBS\\GLOBFLAG.1", "lx_corvane": "C:\\BBS\\FILEFLAG.1"}

FIRST_LIST = "[text C:\\FILES\\CONF1\\DIR2.TXT]\n"
NEXT_SECTION = "[text C:\\FILES\\CONF2\\CONFDATA.{node}]"


def online_tree(bbs, first_list=None, user_name=None, user_location=None,
                seconds_left=3600):
    """Builds the tree; first_list is the text of the list shown first."""
    description = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    description = description.replace(
        "port_speed = 0",
        f"port_speed = 19200\nmodem_hang_up_text = {HANG_UP_TEXT.decode()}")
    description = description.replace("local_mode = 1", "local_mode = 0\nconnect_speed = 38400")
    description = description.replace("seconds_left = 3600", f"seconds_left = {seconds_left}")
    if user_name is not None:
        description = description.replace("user_name = Local Caller",
                                          f"user_name = {quoted(user_name)}")
    if user_location is not None:
        description = description.replace("user_location = Harbour Town",
                                          f"user_location = {quoted(user_location)}")
    if first_list is not None:
        start = description.index(FIRST_LIST) + len(FIRST_LIST)
        end = description.index(NEXT_SECTION)
        description = description[:start] + first_list + "\n" + description[end:]
    return bbs.build(description)


def quoted(text):
    """A record field's value, spaces kept."""
    return '"' + text + '"'


def cells_of(door, text):
    """The caller's screen cells that show `text` (the first place it is)."""
    for row, line in enumerate(door.caller_lines()):
        col = line.find(text)
        if col >= 0:
            return [door.screen.buffer[row][col + i] for i in range(len(text))]
    raise AssertionError(f"{text!r} is not on the caller's screen:\n{door.caller_text()}")
