"""A whole caller visit to lx_velora over a real socket, the caller's screen
rendered by pyte: the prompt bar as the caller sees it, the scan modes, the
tagging screen, flagging by number, jumps older and newer, conference
changes by digit and arrows, and the flag file after Q."""

import pytest

import fixtures_listing as fl

FLAG_FILE = f"C:\\BBS\\GLOBFLAG.{fl.NODE}"
TAG_BAR = (f"[--Tag-[SPACE]--Select-[{fl.DOWN_TRIANGLE}/{fl.UP_TRIANGLE}]" + "-" * 48 + "]")


@pytest.fixture
def tree(bbs):
    return bbs.build(fl.description(), today=fl.TODAY.isoformat(), now=fl.NOW)


class Visit:
    """Drives the caller through the prompts, checking each page against the
    model of the list being shown."""

    def __init__(self, caller, session):
        self.caller = caller
        self.session = session
        self.bars = 0
        self.conference = 1
        self.new_list(fl.ListModel(fl.BIG, fl.BIG_BYTES, session), 1)

    def new_list(self, model, conference, newest=None):
        """A cleared screen and the banner, then the list from entry `newest`."""
        model.restart()
        self.model, self.conference = model, conference
        self.pages = model.pages(newest)
        self.start_row = 3

    def prompt(self):
        """The next prompt: the rows since the last one and the bar as the model says."""
        page = next(self.pages)
        self.bars += 1
        c = self.caller
        c.wait_bar(self.bars)
        self.bar_row, self.bar_y = c.cursor_row(tall=True), c.cursor_row()
        assert c.rows(self.start_row, self.bar_row) == page.rows, f"page before bar {self.bars}"
        assert c.row(self.bar_y) == fl.bar_text(page.percent, page.mode, self.conference)
        self.page = page
        return page

    def again(self, key, why):
        """A command after which the prompt shows its bar again."""
        self.caller.press(key, why)
        self.bars += 1
        self.caller.wait_bar(self.bars)
        self.bar_row, self.bar_y = self.caller.cursor_row(tall=True), self.caller.cursor_row()
        return self.caller.row(self.bar_y)

    def go_on(self, key, why):
        """A key that goes on with the next page."""
        self.caller.press(key, why)
        self.model.row_count = 1
        self.start_row = self.bar_row

    def flag(self, answer, why):
        """"F" with an answer; returns the flag list the prompt showed first."""
        c = self.caller
        c.press("f", "flag")
        c.wait_cursor_row("Files to flag: (C)lear, Enter=none:")
        assert c.row(c.cursor_row()) == "Files to flag: (C)lear, Enter=none:"
        shown = c.row(c.cursor_row() - 1)
        assert self.again(answer + "\r", why) == fl.bar_text(self.page.percent, self.page.mode,
                                                            self.conference)
        return shown


def file_names(page):
    return [row[:12].rstrip() for row in page.rows if row[13:14] == "#"]


def tag_screen(visit, names):
    """Screen tagging on the current page: moves with the cursor keys (both
    ends wrap), tags entries 2 and 4 with the space bar, leaves with Enter."""
    c = visit.caller
    highlight = fl.pc_colour(14)

    def on(entry):
        y = c.cursor_row()
        return (c.row(y).startswith(names[entry - 1].ljust(12)) and c.colour(y, 0) == highlight
                and c.row(visit.bar_y) == TAG_BAR)

    def press(key, why, entry, marked=False):
        c.press(key, why)
        c.wait(lambda: on(entry) and (c.row(c.cursor_row())[12] == fl.MARK) == marked,
               f"entry {entry} highlighted")

    press("t", "tagging screen", 1)
    assert len(c.row(visit.bar_y)) == 77
    # Only the current name is highlighted; the others keep the name colour.
    first = c.cursor_row()
    for name in names[1:]:
        assert c.colour(c.find_row(name), 0) == fl.pc_colour(2)
    press(fl.UP, "up from the first: the last", len(names))
    assert c.cursor_row() > first
    press(fl.DOWN, "down from the last: the first", 1)
    assert c.colour(c.find_row(names[-1]), 0) == fl.pc_colour(2)
    press(fl.DOWN, "next", 2)
    press(" ", "tag", 2, marked=True)
    press(fl.DOWN, "next", 3)
    press(fl.DOWN, "next", 4)
    press(" ", "tag", 4, marked=True)
    press(fl.UP, "back one", 3)
    bar = visit.again("\r", "leave tagging")
    assert bar == fl.bar_text(visit.page.percent, visit.page.mode, 1)
    for n, name in enumerate(names[:5], start=1):
        y = c.find_row(name)
        assert c.row(y)[12] == (fl.MARK if n in (2, 4) else " "), name
        assert c.colour(y, 0) == fl.pc_colour(2)
    return [names[1], names[3]]


def test_a_whole_caller_visit(tree, start_door):
    assert tree.read_bytes("C:\\FILES\\CONF3\\DIR3.TXT") == fl.SMALL_BYTES
    door = start_door(tree, "lx_velora", fl.NODE, clock=fl.CLOCK)
    caller = fl.Caller(door)
    session = fl.Session([fl.EARLIER_FLAG])
    visit = Visit(caller, session)
    try:
        play(visit, caller, session)
        assert door.wait_exit(15) == 0
    finally:
        print("\nkeys pressed:\n" + caller.key_log())
    flags = tree.dump("flags_velora", FLAG_FILE)
    print("flag file written:")
    for n in range(1, len(flags)):
        print(f"  {flags[str(n)]}")
    assert flags == {"_size": 5 * 258, **visit.expected_flags}


def play(visit, caller, session):
    # The first page and the bar, 77 columns in the configured colours.
    page = visit.prompt()
    bar = caller.row(visit.bar_y)
    assert len(bar) == 77 and fl.DOWN_TRIANGLE in bar and fl.UP_TRIANGLE in bar
    assert caller.row_colours(visit.bar_y, 77) == fl.bar_colours(page.percent, "SC", 1)
    # "M" rewrites the bar on its own row; three times is back to SC.
    above = caller.row(visit.bar_y - 1)
    y = visit.bar_y
    for key, mode in (("M", "ID"), ("m", "LN"), ("M", "SC"), ("M", "ID")):
        assert visit.again(key, f"mode {mode}") == fl.bar_text(page.percent, mode, 1)
        assert visit.bar_y == y and caller.row(y - 1) == above
    visit.model.mode = 2
    visit.go_on("\r", "next page, file_id by file_id")

    visit.prompt()
    assert visit.again("M", "mode LN") == fl.bar_text(visit.page.percent, "LN", 1)
    visit.model.mode = 3
    visit.go_on("y", "next line")
    visit.prompt()
    visit.go_on("y", "next line")
    visit.prompt()
    visit.go_on(" ", "next line")
    visit.prompt()
    assert visit.again("M", "mode SC") == fl.bar_text(visit.page.percent, "SC", 1)
    visit.model.mode = 1
    visit.go_on("\r", "next page, screen by screen")

    # Screen tagging, then flagging by number, on a full page.
    page = visit.prompt()
    tagged = tag_screen(visit, file_names(page))
    numbered = [session.shown[2], session.shown[5]]
    shown = visit.flag("2, 5", "flag #02 and #05")
    assert shown == f"{tagged[1]} {tagged[0]} {fl.EARLIER_FLAG}"
    session.flag_words = [name.upper() for name in tagged[::-1] + [fl.EARLIER_FLAG] + numbered]
    visit.go_on("2", "conference 2 is not listed: next page")

    # A jump older: about one record further back, from the next whole entry.
    page = visit.prompt()
    last_before = file_names(page)[-1]
    first = visit.model.resync_entry(min(page.records_read + 1, visit.model.whole))
    caller.press(fl.DOWN, "jump older")
    visit.new_list(visit.model, 1, first)
    page = visit.prompt()
    assert page.rows[0].startswith("[-[")  # a header again after the jump
    assert caller.rows(0, 3) == fl.BANNER
    skipped = [e.name for e in fl.BIG].index(last_before) - first - 1
    assert skipped >= 5, skipped

    # A jump newer: six records back towards the end of the list.
    first = visit.model.resync_entry(max(page.records_read - 6, 0))
    caller.press(fl.UP, "jump newer")
    visit.new_list(visit.model, 1, first)
    visit.prompt()

    # Conference 3 by its digit: its own list, from its newest entry.
    caller.press("3", "join conference 3")
    visit.new_list(fl.ListModel(fl.SMALL, fl.SMALL_BYTES, session), 3)
    page = visit.prompt()
    assert page.end_of_list and page.rows[1].startswith("BRIDGE.ZIP")
    golf = next(n for n, name in session.shown.items() if name == "GOLF.ARJ")
    visit.flag(str(golf), f"flag #{golf:02d}, GOLF.ARJ")
    session.flag_words.append("GOLF.ARJ")

    # Cursor right: the next listed conference after 3 wraps to 1.
    caller.press(fl.RIGHT, "next conference")
    visit.new_list(fl.ListModel(fl.BIG, fl.BIG_BYTES, session), 1)
    page = visit.prompt()
    marked = [row[:12].rstrip() for row in page.rows if row[12:14] == fl.MARK + "#"]
    assert set(numbered + [fl.EARLIER_FLAG]) <= set(marked)
    # Cursor left from 1: the access file's last conference, 3.
    caller.press(fl.LEFT, "previous conference")
    visit.new_list(fl.ListModel(fl.SMALL, fl.SMALL_BYTES, session), 3)
    page = visit.prompt()
    assert any(row.startswith("GOLF.ARJ    " + fl.MARK) for row in page.rows)
    assert "CLOSED.ZIP" not in "\n".join(caller.screen.display)

    caller.press("q", "quit")
    caller.wait_text("Press a key")
    caller.press("x", "the last key")

    def record(name, directory, conference):
        return {"path": f"{directory}\\{name}", "conference": conference,
                "last": fl.SPARE_BYTE}
    names = [(n, fl.CONF1_AREA2, 1) for n in tagged + numbered] + [("GOLF.ARJ", fl.CONF3_AREA3, 3)]
    visit.expected_flags = {str(n): record(*r) for n, r in enumerate(names, start=1)}
