"""lx_velora as a lister over a real socket: a list of many 1000-byte records
shown newest first under its date headers, page by page in each scan mode,
flagging by number, and the flag file after the caller quits."""

import pytest

import fixtures_listing as fl

# Keys that go on with the next page.
CONTINUE_KEYS = ("y", "Y", "\r", " ", "z")


@pytest.fixture
def tree(bbs):
    return bbs.build(fl.description(), today=fl.TODAY.isoformat(), now=fl.NOW)


def start(start_door, tree, *words):
    door = start_door(tree, "lx_velora", fl.NODE, *words, clock=fl.CLOCK)
    return door, fl.Caller(door)


def check_prompt(caller, bars, page, start_row, conference=1):
    """Waits for the prompt; the rows since the last one and the bar must be
    the model's. Returns the bar's row."""
    caller.wait_bar(bars)
    bar_row = caller.cursor_row(tall=True)
    assert caller.rows(start_row, bar_row) == page.rows, f"page before bar {bars}"
    assert caller.row(bar_row, tall=True) == fl.bar_text(page.percent, page.mode, conference)
    return bar_row


def finish(caller, door):
    caller.wait_text("Press a key")
    caller.press("x", "the last key")
    assert door.wait_exit(15) == 0


def test_long_list_is_paged_newest_first_and_flags_by_number(tree, start_door):
    assert tree.read_bytes("C:\\FILES\\CONF1\\DIR2.TXT") == fl.BIG_BYTES
    assert len(fl.BIG_BYTES) // fl.RECORD >= 15  # many whole records and a partial one
    door, caller = start(start_door, tree)
    session = fl.Session([fl.EARLIER_FLAG])
    model = fl.ListModel(fl.BIG, fl.BIG_BYTES, session)
    bars, start_row, flagged, shown = 0, 3, None, []
    for n, page in enumerate(model.pages()):
        bars += 1
        bar_row = check_prompt(caller, bars, page, start_row)
        if n == 0:
            assert caller.rows(0, 3) == fl.BANNER
        shown += page.rows
        # The prompt comes when the page is full: rows 23 or 24 of a 24-line page.
        if not page.end_of_list:
            assert (3 if n == 0 else 1) + len(page.rows) in (23, 24), n
        if flagged is None and session.files_shown >= 55:
            # #03 is the 53rd file now, #50 still the 50th.
            flagged = [session.shown[3], session.shown[50]]
            assert session.file_number == session.files_shown - 50
            caller.press("f", "flag by number")
            caller.wait_cursor_row("Files to flag: (C)lear, Enter=none:")
            assert caller.row(caller.cursor_row()) == "Files to flag: (C)lear, Enter=none:"
            assert caller.row(caller.cursor_row() - 1) == fl.EARLIER_FLAG
            caller.press("3, 50\r", "numbers 03 and 50")
            bars += 1
            caller.wait_bar(bars)
            bar_row = caller.cursor_row(tall=True)
            assert caller.row(bar_row, tall=True) == fl.bar_text(page.percent, page.mode, 1)
            session.flag_words += [name.upper() for name in flagged]
        if page.end_of_list:
            caller.press("Q", "quit at the end of the list")
        else:
            caller.press(CONTINUE_KEYS[n % len(CONTINUE_KEYS)], "next page")
            model.row_count = 1
        start_row = bar_row
    assert page.end_of_list and page.percent == 95  # 18 of 19 records read
    finish(caller, door)
    # The banner once more before the last key.
    y = caller.cursor_row()
    assert [caller.row(r) for r in range(y - 3, y)] == fl.BANNER

    # Newest first, each file once, and the headers' ages growing.
    names = [row[:12].rstrip() for row in shown if row[13:14] == "#"]
    assert names == [e.name for e in reversed(fl.BIG)]
    ages = [int(row[3:7]) if "days old" in row else (0 if "Today" in row else 1)
            for row in shown if row.startswith("[-[")]
    assert ages == sorted(set(ages)) and ages[:3] == [0, 1, 3]
    assert f"{fl.EARLIER_FLAG:<12}{fl.MARK}#" in "\n".join(shown)

    # The flag file holds this visit's names only, with their full paths.
    flags = tree.dump("flags_velora", f"C:\\BBS\\GLOBFLAG.{fl.NODE}")
    assert flags == {"_size": 2 * 258, **{
        str(n): {"path": f"{fl.CONF1_AREA2}\\{name}", "conference": 1, "last": fl.SPARE_BYTE}
        for n, name in enumerate(flagged, start=1)}}
    raw = tree.read_bytes(f"C:\\BBS\\GLOBFLAG.{fl.NODE}")
    path = f"{fl.CONF1_AREA2}\\{flagged[0]}".encode()
    assert raw[0] == len(path) and raw[1:1 + len(path)] == path and raw[256] == 1


@pytest.mark.parametrize("words, mode", [
    (("-ID",), 2),
    (("-sc", "-LN"), 3),
    (("-LN", "-SC"), 1),
], ids=["ID", "sc-LN", "LN-SC"])
def test_scan_mode_from_the_command_line_pages_by_its_rules(tree, start_door, words, mode):
    door, caller = start(start_door, tree, *words)
    model = fl.ListModel(fl.BIG, fl.BIG_BYTES, fl.Session([fl.EARLIER_FLAG]), mode=mode)
    start_row, seen = 3, []
    pages = model.pages()
    for n in range(10):
        seen.append(next(pages))
        start_row = check_prompt(caller, n + 1, seen[-1], start_row)
        caller.press(CONTINUE_KEYS[n % len(CONTINUE_KEYS)], "next page")
        model.row_count = 1
    sizes = [len(page.rows) for page in seen]
    if mode == 3:
        # Before the first entry, then after every line and before every entry.
        assert sizes[0] == 0 and max(sizes) <= 2 and 0 in sizes[1:]
    else:
        assert min(sizes[1:]) >= 18
    caller.wait_bar(11)
    caller.press("n", "quit")
    finish(caller, door)
    # Nothing flagged in this visit: the earlier visit's flag file is gone.
    assert not tree.exists(f"C:\\BBS\\GLOBFLAG.{fl.NODE}")
