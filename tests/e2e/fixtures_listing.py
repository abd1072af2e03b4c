"""Shared pieces of the listing tests: a BBS tree with a long file list and
two listed conferences, the caller's terminal as an ANSI BBS terminal draws
it, and a model of what the lister shows page by page.

The model follows the lister's rules for rows, date headers, numbers, marks
and paging, so a test can compare every page the caller gets with the page
it must be."""

import codecs
import datetime
import random
import re
import time
from dataclasses import dataclass, field
from fractions import Fraction

import pyte

import lxharness

TODAY = datetime.date(2024, 3, 1)  # the day after a 29 February
NOW = "10:00:00"
CLOCK = f"{TODAY.isoformat()}T{NOW}"
NODE = "1"
LINES_PER_PAGE = 24
RECORD = 1000
VISIBLE_COLUMNS = 78  # of a stored list line

CONF1_AREA2 = "C:\\FILES\\CONF1\\AREA2"
CONF3_AREA3 = "C:\\FILES\\CONF3\\AREA3"

# What the caller's keys send.
DOWN = lxharness.CURSOR_DOWN
UP = lxharness.CURSOR_UP
RIGHT = lxharness.CURSOR_RIGHT
LEFT = lxharness.CURSOR_LEFT

DOWN_TRIANGLE = "\u25bc"  # byte 31 in code page 437
UP_TRIANGLE = "\u25b2"  # byte 30
MARK = "\u25a0"  # byte 254


def mdy(day):
    return day.strftime("%m-%d-%y")


@dataclass
class Entry:
    name: str
    size: int
    day: datetime.date
    description: str
    more: list = field(default_factory=list)  # continuation texts
    start: int = 0  # byte offset of the first line in its list

    def lines(self):
        first = f"{self.name:<12}  {self.size:>7}  {mdy(self.day)}  {self.description}"
        return [first] + [" " * 33 + text for text in self.more]


def list_bytes(entries):
    """The list file as a BBS writes it (CR LF), setting each entry's start."""
    out = bytearray()
    for entry in entries:
        entry.start = len(out)
        for line in entry.lines():
            out += line.encode("cp437") + b"\r\n"
    return bytes(out)


WORDS = ("utility", "archive", "tools", "for", "the", "sysop", "game", "viewer", "editor",
         "ANSI", "door", "packer", "modem", "terminal", "fonts", "with", "docs", "source",
         "shareware", "version", "fast", "small", "menu", "network", "mail", "reader")


def long_list(count=200, seed=7):
    """`count` entries, oldest first, dated back from today in uneven steps,
    a quarter of them with continuation lines; the newest are dated today,
    yesterday and three days ago."""
    rng = random.Random(seed)
    ages = [0, 0, 0, 1, 1, 3, 3, 4, 7]
    while len(ages) < count:
        ages.append(ages[-1] + rng.choice((0, 0, 1, 1, 2, 3, 5, 8)))
    ages.reverse()
    entries = []
    for i, age in enumerate(ages, start=1):
        stem = ("A", "DOS", "UTILS", "GAMES", "X")[i % 5]
        ext = ("ZIP", "ARJ", "TXT", "LZH")[i % 4]
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 7)))
        more = []
        if i % 4 == 1:
            more = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6)))
                    for _ in range(rng.randint(1, 3))]
        entries.append(Entry(f"{stem}{i:03d}.{ext}", rng.randint(100, 9999999),
                             TODAY - datetime.timedelta(days=age), words.capitalize(), more))
    return entries


def small_list():
    """Conference 3's list: one record, shown on one page."""
    days = (40, 12, 12, 5, 2, 1, 0)
    names = ("CHESS.ZIP", "TETRIS.ZIP", "MAZE.ZIP", "GOLF.ARJ", "POKER.ZIP", "SNAKE.ZIP",
             "BRIDGE.ZIP")
    entries = [Entry(name, 1000 * (n + 1), TODAY - datetime.timedelta(days=d), f"Game {name}")
               for n, (name, d) in enumerate(zip(names, days))]
    entries[3].more = ["eighteen holes", "and a club house"]
    return entries


BIG = long_list()
BIG_BYTES = list_bytes(BIG)
SMALL = small_list()
SMALL_BYTES = list_bytes(SMALL)
# A name from an earlier visit's flag file, among the newest of the long list.
EARLIER_FLAG = BIG[-4].name
# The last byte of that file's record, which the door writes back unchanged.
SPARE_BYTE = 7


BANNER = [
    ".--[ Velora LX 3.8 ]" + "-" * 37 + "[ Marlow/Tangle ]--.",
    "| " + "LX reverse file lister - The Reverse Lounge".ljust(72) + "  |",
    "`" + "-" * 75 + "'",
]

# Colour 1 .. colour 14 of the door's configuration.
COLOURS = ["@X0E", "@X0A", "@X0B", "@X03", "@X0F", "@X07", "@X0D", "@X09", "@X0C", "@X02", "@X06",
           "@X0C", "@X05", "@X0E"]


def description():
    """The tree: conference 1 (areas 1 and 2, the long list in area 2),
    conference 2 (not in the caller's access file) and conference 3
    (areas 1 and 3, the small list in area 3); lines per page 24."""
    def text_section(path, data):
        lines = data.decode("cp437").split("\r\n")[:-1]
        return f"[text {path}]\n" + "\n".join(lines) + "\n"

    return "\n".join([
        f"[vars]\nnode = {NODE}\n",
        "[node_config C:\\BBS\\CONFIG.{node}]",
        "board_name = The Reverse Lounge",
        "system_directory = C:\\BBS",
        "node_directory = C:\\BBS\\NODE{node}",
        "info_directory = C:\\BBS\\INFO",
        "capture_directory = C:\\BBS\\LOGS",
        "language_directory.1 = C:\\BBS\\TEXT",
        "port_driver = 2", "port_number = 1", "port_speed = 19200",
        "parity = N", "data_bits = 8", "stop_bits = 1", "screen_25_lines = 1", "",
        "[drop_record C:\\BBS\\NODE{node}\\VLRDOOR.{node}]",
        "user_name = Remote Caller",
        "conference_access_group = A",
        "current_conference = 1",
        f"lines_per_page = {LINES_PER_PAGE}",
        "security_level = 100",
        "seconds_left = 3600",
        "seconds_left_since = {now}",
        "language_number = 1",
        "terminal_mode = ANS",
        "local_mode = 0",
        "conference_directory = C:\\FILES\\CONF1",
        'command_words = ""',
        "bbs_node_number = {node}", "",
        "[strings C:\\BBS\\STRS1.{node}]", "",
        "[text C:\\BBS\\CONFcfg.{node}]",
        "; conference number   name        directory",
        "CONFERENCE     1   Main C:\\FILES\\CONF1",
        "CONFERENCE     2   Closed C:\\FILES\\CONF2",
        "CONFERENCE     3   Games C:\\FILES\\CONF3", "",
        "[text C:\\BBS\\INFO\\A.NFO]",
        "; group A may join these",
        "CONFERENCE 1",
        "MENU 2",
        "CONFERENCE 3", "",
        "[text C:\\BBS\\NODE{node}\\EVENTS.{node}]", "; none", "",
        "[dir C:\\BBS\\LOGS]", "[dir C:\\BBS\\TEXT]", "",
        "[text C:\\FILES\\CONF1\\CONFDATA.{node}]",
        "CONF_FILEPATH     1 C:\\FILES\\CONF1\\AREA1",
        f"CONF_FILEPATH     2 {CONF1_AREA2}", "",
        "[text C:\\FILES\\CONF1\\DIR1.TXT]",
        f"OLDAREA.ZIP      1000  {mdy(TODAY)}  Not the newest area", "",
        text_section("C:\\FILES\\CONF1\\DIR2.TXT", BIG_BYTES),
        "[text C:\\FILES\\CONF2\\CONFDATA.{node}]",
        "CONF_FILEPATH     1 C:\\FILES\\CONF2\\AREA1", "",
        "[text C:\\FILES\\CONF2\\DIR1.TXT]",
        f"CLOSED.ZIP       1000  {mdy(TODAY)}  Not for group A", "",
        "[text C:\\FILES\\CONF3\\CONFDATA.{node}]",
        "CONF_FILEPATH     1 C:\\FILES\\CONF3\\AREA1",
        f"CONF_FILEPATH     3 {CONF3_AREA3}", "",
        text_section("C:\\FILES\\CONF3\\DIR3.TXT", SMALL_BYTES),
        "[flags_velora C:\\BBS\\GLOBFLAG.{node}]",
        f"{CONF1_AREA2}\\{EARLIER_FLAG} 1 {SPARE_BYTE}", "",
        "[text C:\\DOOR\\VLRLX.CFG]",
        "; banner, then colour 1 .. colour 14",
        "@X0FLX reverse file lister @X07- @X0BThe Reverse Lounge",
    ] + COLOURS) + "\n"


# The terminal.

class AnsiBbsScreen(pyte.Screen):
    """A caller's ANSI BBS terminal: clearing the screen also homes the cursor."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


# Code page 437 draws these control bytes as glyphs; the door sends them as text.
GLYPHS = str.maketrans({"\x1e": UP_TRIANGLE, "\x1f": DOWN_TRIANGLE})

BAR = re.compile(rb"Pos[^\r\n]*?\x1b\[78D")


def bar_pieces(percent, mode, conference):
    """The prompt bar as (colour number, text) pieces."""
    return [(13, "["), (12, "-"), (6, "More"), (13, "["), (7, "Y"), (13, "/"), (7, "N"),
            (13, "/"), (7, "Q"), (13, "]"), (12, "-"), (6, "NS"), (12, "-"), (13, "["), (7, "S"),
            (13, "]"), (12, "-"), (13, "["), (7, "F"), (13, "]"), (6, "lag"), (12, "-"),
            (13, "["), (7, "T"), (13, "]"), (6, "ag"), (12, "-"), (6, "Jump"), (12, "-"),
            (13, "["), (7, DOWN_TRIANGLE), (13, "/"), (7, UP_TRIANGLE), (13, "]"), (12, "-"),
            (6, "Mode"), (12, "-"), (13, "["), (7, "M"), (13, "]"), (12, "-"), (6, "Pos"),
            (13, "["), (11, f"{percent:>2}%"), (13, "]"), (12, "-"), (6, "Mode"), (13, "["),
            (11, mode), (13, "]"), (13, "["), (11, f"{conference:03d}"), (13, "]"), (13, "]")]


def bar_text(percent, mode, conference):
    return "".join(text for _, text in bar_pieces(percent, mode, conference))


def bar_colours(percent, mode, conference):
    """The PC colours (foreground, background) of the bar's cells."""
    return [pc_colour(n) for n, text in bar_pieces(percent, mode, conference) for _ in text]


def pc_colour(number):
    """(foreground, background) of configuration colour `number` (1..14)."""
    attribute = int(COLOURS[number - 1][2:], 16)
    return attribute & 0x0F, (attribute >> 4) & 0x07


class Caller:
    """The caller at a door: a 25-row terminal (what the caller sees) and a
    tall one that keeps every row written since the last clear, both fed from
    the bytes the caller received; the keys pressed are logged."""

    def __init__(self, door, tall_rows=4000):
        self.door = door
        self.screen = AnsiBbsScreen(lxharness.SCREEN_COLUMNS, lxharness.SCREEN_ROWS)
        self.tall = AnsiBbsScreen(lxharness.SCREEN_COLUMNS, tall_rows)
        self._streams = [pyte.Stream(self.screen), pyte.Stream(self.tall)]
        self._fed = 0
        self._decoder = codecs.getincrementaldecoder(
            "utf-8" if door.charset == "utf8" else "cp437")()
        self.keys = []

    def sync(self, timeout=0.05):
        alive = self.door.pump(timeout)
        data = bytes(self.door.raw[self._fed:])
        if data:
            self._fed += len(data)
            text = self._decoder.decode(data)
            if self.door.charset != "utf8":
                text = text.translate(GLYPHS)
            for stream in self._streams:
                stream.feed(text)
        return alive

    def wait(self, done, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                raise TimeoutError(f"caller never saw {what}:\n" + "\n".join(self.screen.display))
            if not self.sync() and self.door.poll() is not None:
                self.sync(0)
                if not done():
                    raise RuntimeError(f"program ended (exit {self.door.returncode}) before "
                                       f"{what}:\n" + "\n".join(self.screen.display))
        self.sync(0.02)

    def bars(self):
        return len(BAR.findall(bytes(self.door.raw)))

    def wait_bar(self, count):
        """Waits for the count-th prompt bar since the start."""
        self.wait(lambda: self.bars() >= count, f"prompt bar {count}")

    def wait_text(self, text):
        self.wait(lambda: text in "\n".join(self.screen.display), repr(text))

    def wait_cursor_row(self, prefix):
        """Waits until the row with the cursor starts with `prefix`."""
        self.wait(lambda: self.row(self.cursor_row()).startswith(prefix), repr(prefix))

    def press(self, key, why=""):
        self.keys.append((key, why))
        self.door.send(key)

    # What the screens show.

    def row(self, y, tall=False):
        screen = self.tall if tall else self.screen
        return "".join(screen.buffer[y][x].data for x in range(screen.columns)).rstrip()

    def rows(self, start, stop):
        return [self.row(y, tall=True) for y in range(start, stop)]

    def cursor_row(self, tall=False):
        return (self.tall if tall else self.screen).cursor.y

    def colour(self, y, x):
        """(PC foreground 0..15, background 0..7) of a cell of the 25-row screen."""
        names = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
        cell = self.screen.buffer[y][x]
        fg = 7 if cell.fg == "default" else names.index(cell.fg)
        bg = 0 if cell.bg == "default" else names.index(cell.bg)
        return fg + (8 if cell.bold else 0), bg

    def row_colours(self, y, width):
        return [self.colour(y, x) for x in range(width)]

    def find_row(self, prefix):
        """The 25-row screen's row that starts with `prefix` (the lowest one)."""
        rows = [y for y in range(self.screen.lines) if self.row(y).startswith(prefix)]
        assert rows, f"no row starts with {prefix!r}:\n" + "\n".join(self.screen.display)
        return rows[-1]

    def key_log(self):
        def shown(key):
            names = {DOWN: "<down>", UP: "<up>", RIGHT: "<right>", LEFT: "<left>", "\r": "<enter>",
                     " ": "<space>"}
            return names.get(key, repr(key))
        return "\n".join(f"  {shown(k):10} {why}" for k, why in self.keys)


# The model.

def header_row(day_text, age):
    if age == 0:
        words, dashes = " Today ", 48
    elif age == 1:
        words, dashes = " Yesterday ", 44
    else:
        words, dashes = f"{age:>4} days old ", 41
    return f"[-[{words}]" + "-" * dashes + f"[Date: {day_text}]-]"


def file_row(line, number, marked):
    return (line[:12] + (MARK if marked else " ") + f"#{number:02d} " + line[14:21] +
            line[22:32] + line[33:])


class Session:
    """What lasts across lists: the file numbers, the flag words, the names
    shown by number."""

    def __init__(self, flag_words=()):
        self.file_number = 0
        self.files_shown = 0
        self.flag_words = [w.upper() for w in flag_words]
        self.shown = {}

    def flagged(self, name):
        return name[:12].ljust(12).upper() in [w[:12].ljust(12) for w in self.flag_words]


@dataclass
class Page:
    rows: list  # the rows written since the last prompt ended
    percent: int
    mode: str
    records_read: int  # while the prompt is shown
    end_of_list: bool = False


MODE_NAMES = {1: "SC", 2: "ID", 3: "LN"}


class ListModel:
    """One list as the lister pages through it, newest entry first.

    `pages()` yields a Page at every prompt; between yields a test may set
    `mode` and `row_count` as the prompt's command does (a command that goes
    on with the next page sets row_count to 1)."""

    def __init__(self, entries, data, session, mode=1, lines=LINES_PER_PAGE):
        self.entries = entries
        self.whole = len(data) // RECORD
        self.session = session
        self.mode = mode
        self.lines = lines
        self.row_count = 3
        self.previous_date = ""
        self.current = []

    def percent(self, record):
        return round(Fraction((self.whole - record) * 100, self.whole + 1))

    def record_of(self, entry):
        """The record being read when the entry is complete: the one that
        holds the line end before its first line."""
        return (entry.start - 1) // RECORD if entry.start > 0 else 0

    def _prompt(self, record, end_of_list=False):
        page = Page(self.current, self.percent(record), MODE_NAMES[self.mode],
                    self.whole - record + 1, end_of_list)
        self.current = []
        self.row_count += 1  # the bar
        return page

    def _write(self, line, first):
        line = line[:VISIBLE_COLUMNS]  # the cleaning cut
        rows = []
        if first:
            s = self.session
            s.files_shown += 1
            s.file_number = s.file_number % 50 + 1
            s.shown[s.file_number] = line[:12].rstrip()
            day = line[23:31]
            digits = day[0:2] + day[3:5] + day[6:8]
            if digits != self.previous_date and day[0].isdigit():
                year, month, date = int(day[6:8]) + 2000, int(day[0:2]), int(day[3:5])
                rows.append(header_row(day, (TODAY - datetime.date(year, month, date)).days))
                self.previous_date = digits
            rows.append(file_row(line, s.file_number, s.flagged(line[:12])))
        else:
            rows.append(" " + line)
        self.row_count += len(rows)
        self.current += [r.rstrip() for r in rows]

    def _before(self, lines, record):
        if self.mode == 3:
            return True
        if self.mode == 1:
            # The partial newest record allows one row more.
            full = self.lines - 1 if record == self.whole else self.lines - 2
            return full < self.row_count
        return self.row_count + lines > self.lines

    def _after(self):
        if self.mode == 3:
            return True
        if self.mode == 1:
            return self.lines - 2 < self.row_count
        return self.lines < self.row_count

    def pages(self, newest=None):
        """Pages from the entry with index `newest` (the list's newest entry
        when None) towards the start of the list, then the end-of-list prompt."""
        top = len(self.entries) - 1 if newest is None else newest
        for index in range(top, -1, -1):
            entry = self.entries[index]
            record = self.record_of(entry)
            lines = entry.lines()
            if index > 0 and self._before(len(lines), record):
                yield self._prompt(record)
            for n, line in enumerate(lines):
                if not self.row_count < self.lines:
                    break
                self._write(line, n == 0)
                if self._after():
                    yield self._prompt(record)
        yield self._prompt(0, end_of_list=True)

    def restart(self):
        """After a clear screen: the banner's rows, and a header is due again."""
        self.row_count = 3
        self.previous_date = ""

    def resync_entry(self, records_read):
        """The index of the first entry shown when reading goes on with
        `records_read` records read: the newest entry when none is read;
        otherwise lines are dropped from the end of the next record back to
        the first line of an entry, and that entry is dropped too."""
        if records_read == 0:
            return len(self.entries) - 1
        record = self.whole - records_read
        end = RECORD * (record + 1) - 1
        cut = max(i for i, e in enumerate(self.entries) if 0 < e.start <= end)
        return cut - 1
