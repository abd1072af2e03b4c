"""lx_console --web with real doors: two lx_velora nodes, each with a caller
on a socket and its console on LX_CONSOLE=unix:PATH, watched in headless
Chromium. The page must show both nodes cell for cell as their
LX_SCREEN_DUMP has them (text and colours), and Alt-H typed in the browser
on one node must hang up that node's caller only."""

import os
import shutil
import struct

import pytest

import lxharness
import webconsole

pytestmark = [
    pytest.mark.skipif(shutil.which(webconsole.CHROMIUM) is None, reason="chromium is not installed"),
    pytest.mark.skipif(shutil.which(webconsole.CHROMEDRIVER) is None,
                       reason="chromium-driver is not installed"),
]

CALLERS = {1: "Ada Lovelace", 2: "Grace Hopper"}
FLAG_PROMPT = "Files to flag:"
HANG_UP_TEXT = b"ATZ"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def node_tree(tmp_path, node):
    """The sample BBS as node `node`, a caller (by name) on a serial line."""
    description = lxharness.SAMPLE_BBS.read_text(encoding="utf-8")
    for old, new in (("node = 1", f"node = {node}"),
                     ("user_name = Local Caller", f"user_name = {CALLERS[node]}"),
                     ("port_speed = 0", f"port_speed = 19200\nmodem_hang_up_text = "
                                        f"{HANG_UP_TEXT.decode()}"),
                     ("local_mode = 1", "local_mode = 0")):
        assert old in description
        description = description.replace(old, new, 1)
    return lxharness.BbsTree(tmp_path / f"bbs{node}").build(description)


def start_nodes(tmp_path, start_door, sockets):
    doors = {}
    for node in CALLERS:
        door = start_door(node_tree(tmp_path, node), "lx_velora", str(node),
                          env={"LX_CONSOLE": f"unix:{sockets / f'node{node}.sock'}"})
        door.wait_for_text("More[Y/N/Q]")
        door.send("F")
        door.wait_for_text(FLAG_PROMPT)
        doors[node] = door
    return doors


def page_matches_dump(browser, door, name):
    """True once the page shows the node as its screen dump has it."""
    text, attrs, cursor = door.request_dump()
    shown = webconsole.read_screen(browser, name)
    return shown is not None and (shown[0], shown[1], shown[2]) == (text, attrs, cursor)


def png_size(path):
    data = path.read_bytes()
    assert data.startswith(PNG_SIGNATURE)
    return struct.unpack(">II", data[16:24])


def test_two_doors_in_the_browser_and_alt_h_on_one(tmp_path, start_door):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    sockets = tmp_path / "nodes"
    sockets.mkdir()
    doors = start_nodes(tmp_path, start_door, sockets)
    console = webconsole.WebConsole(sockets, tmp_path)
    browser = webconsole.start_browser(tmp_path / "profile", 1700, 640)
    try:
        browser.get(console.url)
        for node, door in doors.items():
            name = f"node{node}.sock"
            webconsole.wait_for(f"node {node} as its dump has it",
                                lambda: page_matches_dump(browser, door, name))
            summary = webconsole.read_screen(browser, name)[3]
            assert summary.startswith(f"Node {node}  lx_velora  {CALLERS[node]}  "), summary

        # The screenshot shows both nodes whole.
        shot = tmp_path / "web-console.png"
        assert browser.save_screenshot(str(shot))
        width, height = png_size(shot)
        for node in doors:
            box = browser.execute_script(
                "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                "return [r.left, r.top, r.right, r.bottom];",
                f'section.node[data-node="node{node}.sock"]')
            assert 0 <= box[0] and box[2] <= width and 0 <= box[1] and box[3] <= height, box
        if os.environ.get("LX_WEB_CONSOLE_SCREENSHOT"):
            shutil.copyfile(shot, os.environ["LX_WEB_CONSOLE_SCREENSHOT"])

        # Alt-H on node 1, opened large: the sysop hangs up that caller only.
        before = len(doors[2].raw)
        browser.find_element("css selector", 'section.node[data-node="node1.sock"]').click()
        ActionChains(browser).key_down(Keys.ALT).send_keys("h").key_up(Keys.ALT).perform()
        assert doors[1].wait_exit(20) == 0
        assert doors[1].raw.endswith(HANG_UP_TEXT + b"\r\r")
        report = [row.rstrip() for row in doors[1].read_dump()[0] if row.strip()]
        assert report[2:] == ["■ Closing Comport.", "■ Sysop hangup."]
        webconsole.wait_for("node 1 shown as ended", lambda: webconsole.read_screen(
            browser, "node1.sock")[4])
        assert doors[2].poll() is None
        assert HANG_UP_TEXT not in doors[2].raw[before:]
        # Node 2 goes on, drawn as it is.
        doors[2].send("\r")
        webconsole.wait_for("node 2 still drawn as its dump has it",
                            lambda: page_matches_dump(browser, doors[2], "node2.sock"))
        assert not webconsole.read_screen(browser, "node2.sock")[4]
    finally:
        browser.quit()
        console.close()
