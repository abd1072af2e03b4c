"""lx_console --web in a real browser (headless Chromium): the page draws
what the nodes' video memory holds, glyph and colour for every byte, passes
the sysop's keys to the node opened large and to no other, marks a node
that ends, and lets nobody in without the token or from another site.
The nodes here are stand-ins speaking the console protocol, so every
screen the page must draw can be set up exactly."""

import http.server
import json
import shutil
import threading

import pytest

import lxharness
import webconsole
from standin_node import StandinNode

pytestmark = [
    pytest.mark.skipif(shutil.which(webconsole.CHROMIUM) is None, reason="chromium is not installed"),
    pytest.mark.skipif(shutil.which(webconsole.CHROMEDRIVER) is None,
                       reason="chromium-driver is not installed"),
]

# What the PC's font draws for 00h..1Fh and 7Fh; the rest is code page 437.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


@pytest.fixture
def node_dir(tmp_path):
    directory = tmp_path / "nodes"
    directory.mkdir()
    return directory


@pytest.fixture
def web(node_dir, tmp_path):
    started = []

    def start(*options):
        console = webconsole.WebConsole(node_dir, tmp_path, *options)
        started.append(console)
        return console

    yield start
    for console in started:
        console.close()


@pytest.fixture
def browser(tmp_path):
    driver = webconsole.start_browser(tmp_path / "profile")
    yield driver
    driver.quit()


@pytest.fixture
def standins():
    nodes = []

    def start(*args, **kwargs):
        node = StandinNode(*args, **kwargs)
        nodes.append(node)
        return node

    yield start
    for node in nodes:
        node.close()


def shown(browser, name, predicate=lambda s: True):
    return webconsole.wait_for(
        f"{name} on the page",
        lambda: (lambda s: s if s is not None and predicate(s) else None)(
            webconsole.read_screen(browser, name)))


def every_byte_screen(node):
    """Cell i of the first 256 holds byte i in attribute i: every glyph,
    colour pair and blink bit once."""
    for i in range(256):
        node.cells[i // 80][i % 80] = (i, i)


def test_every_glyph_colour_and_blink_is_drawn_as_the_node_holds_it(node_dir, web, browser,
                                                                    standins):
    blinking = standins(node_dir / "node1.sock", node=1)
    bright = standins(node_dir / "node2.sock", node=2, caller="Grace Hopper", blink=False)
    for node in (blinking, bright):
        every_byte_screen(node)
        node.cursor = (7, 33, True)
    console = web()
    browser.get(console.url)
    for name in ("node1.sock", "node2.sock"):
        text, attrs, cursor, _, ended = shown(browser, name)
        expected = [("".join(glyph(ch) for ch, _ in row), "".join(f"{a:02X}" for _, a in row))
                    for row in blinking.cells]
        assert text == [t for t, _ in expected], name
        # With blink off, bit 7 brightens the background instead: the same
        # byte, drawn another way.
        assert attrs == [a for _, a in expected], name
        assert cursor == (8, 34)
        assert not ended
    blink_cells = browser.execute_script(
        "return document.querySelectorAll('section.node[data-node=\"node2.sock\"] .blink').length")
    assert blink_cells == 0


def test_the_summary_line_and_an_ended_node(node_dir, web, browser, standins):
    node = standins(node_dir / "node1.sock", node=3, caller="Ada Lovelace")
    node.summary = (3, "lx_corvane", "Ada Lovelace", 754, "chat", 9)
    console = web()
    browser.get(console.url)
    *_, summary, ended = shown(browser, "node1.sock")
    assert summary == "Node 3  lx_corvane  Ada Lovelace  12:34  chat  9s"
    assert not ended
    node.end()
    *_, summary, ended = shown(browser, "node1.sock", lambda s: s[4])
    assert summary.startswith("Ended: the program has ended")


def test_nodes_appear_as_their_doors_start(node_dir, web, browser, standins):
    console = web()
    browser.get(console.url)
    webconsole.wait_for("the empty note", lambda: browser.execute_script(
        "return !document.getElementById('no-nodes').hidden"))
    node = standins(node_dir / "node7.sock", node=7)
    shown(browser, "node7.sock")
    # What changes on the node's screen reaches the page as it changes.
    node.put(0, 0, "late", 0x0E)
    node.cursor = (0, 4, True)
    node.send_changes([0])
    text, attrs, cursor, *_ = shown(browser, "node7.sock", lambda s: s[0][0].startswith("late"))
    assert text[0] == "late".ljust(80) and attrs[0] == "0E" * 4 + "07" * 76
    assert cursor == (1, 5)
    assert browser.execute_script("return document.getElementById('no-nodes').hidden")


# Keys as the browser types them, and the PC key words the node must get:
# the same words the node's own keyboard (and lx_console) make of an xterm's keys.
KEY_CASES = [
    ("F1", [], 0x3B00), ("F10", [], 0x4400), ("F1", ["SHIFT"], 0x5400),
    ("F2", ["CONTROL"], 0x5F00), ("F3", ["ALT"], 0x6A00),
    ("h", ["ALT"], 0x2300), ("x", ["ALT"], 0x2D00), ("1", ["ALT"], 0x7800),
    ("ARROW_UP", [], 0x4800), ("PAGE_DOWN", [], 0x5100), ("HOME", [], 0x4700),
    ("ENTER", [], 0x1C0D), ("ESCAPE", [], 0x011B), ("BACKSPACE", [], 0x0E08),
    ("a", [], 0x1E61), ("A", ["SHIFT"], 0x1E41),
]


def test_keys_reach_the_node_opened_large_and_no_other(node_dir, web, browser, standins):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    first = standins(node_dir / "node1.sock", node=1)
    second = standins(node_dir / "node2.sock", node=2)
    console = web()
    browser.get(console.url)
    shown(browser, "node1.sock")
    shown(browser, "node2.sock")
    browser.find_element("css selector", 'section.node[data-node="node2.sock"]').click()
    webconsole.wait_for("the large view", lambda: browser.execute_script(
        "return !document.getElementById('large').hidden"))
    for key, modifiers, _ in KEY_CASES:
        actions = ActionChains(browser)
        for modifier in modifiers:
            actions.key_down(getattr(Keys, modifier))
        actions.send_keys(getattr(Keys, key) if key.isupper() and len(key) > 1 else key)
        for modifier in reversed(modifiers):
            actions.key_up(getattr(Keys, modifier))
        actions.perform()
    expected = [word for _, _, word in KEY_CASES]
    webconsole.wait_for("the keys at node 2", lambda: len(second.keys) >= len(expected))
    assert [f"{k:04X}" for k, _ in second.keys] == [f"{k:04X}" for k in expected]
    assert first.keys == []
    # Ctrl-] leaves the large view; keys then go nowhere.
    ActionChains(browser).key_down(Keys.CONTROL).send_keys("]").key_up(Keys.CONTROL).perform()
    webconsole.wait_for("the grid again", lambda: browser.execute_script(
        "return document.getElementById('large').hidden"))
    ActionChains(browser).send_keys("q").perform()
    browser.find_element("css selector", 'section.node[data-node="node1.sock"]').click()
    ActionChains(browser).send_keys("z").perform()
    webconsole.wait_for("the key at node 1", lambda: first.keys)
    assert [k for k, _ in first.keys] == [0x2C7A]
    assert len(second.keys) == len(expected)


def test_a_watching_console_sends_no_keys(node_dir, web, browser, standins):
    from selenium.webdriver.common.action_chains import ActionChains

    node = standins(node_dir / "node1.sock", node=1)
    console = web("--watch")
    browser.get(console.url)
    shown(browser, "node1.sock")
    assert browser.execute_script("return !document.getElementById('mode').hidden")
    browser.find_element("css selector", 'section.node[data-node="node1.sock"]').click()
    ActionChains(browser).send_keys("abc").perform()
    # The node was attached to watch: the door itself would drop keys too.
    assert node.modes == [1]
    assert node.keys == []


def test_without_the_token_there_is_only_401(node_dir, web, browser, standins):
    standins(node_dir / "node1.sock", node=1, caller="Ada Lovelace")
    console = web()
    for path in ("/", "/console.js", "/console.css", "/fonts/dejavu-sans-mono.woff2", "/ws",
                 "/?token=" + "0" * len(console.token)):
        status, body = console.get(path)
        assert status == 401, path
        assert b"<" not in body and b"Ada" not in body, path
    browser.get(console.base + "/")
    assert "needs its token" in browser.find_element("tag name", "body").text
    assert browser.execute_script("return document.querySelectorAll('section.node').length") == 0


class ForeignSite(http.server.BaseHTTPRequestHandler):
    """Another site on this machine whose page tries the console's WebSocket."""
    target = ""

    def do_GET(self):
        page = f"""<!doctype html><title>waiting</title><script>
        const ws = new WebSocket({json.dumps(self.target)});
        ws.onopen = () => {{ document.title = "open"; }};
        ws.onmessage = (e) => {{ document.title = "message"; }};
        ws.onclose = (e) => {{ if (document.title === "waiting") document.title = "closed " + e.code; }};
        </script>""".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


def test_a_websocket_from_another_origin_is_refused(node_dir, web, browser, standins):
    standins(node_dir / "node1.sock", node=1)
    console = web()
    # The browser holds the console's cookie, as the sysop's would.
    browser.get(console.url)
    shown(browser, "node1.sock")
    socket_url = console.base.replace("http://", "ws://") + "/ws"
    handler = type("Handler", (ForeignSite,), {"target": socket_url})
    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    try:
        browser.get(f"http://127.0.0.1:{site.server_address[1]}/")
        title = webconsole.wait_for("the foreign page's verdict",
                                    lambda: browser.title if browser.title != "waiting" else None)
        assert title == "closed 1006"
    finally:
        site.shutdown()
        site.server_close()
    # The same script on the console's own page gets in.
    browser.get(console.url)
    shown(browser, "node1.sock")
    browser.execute_script(f"""
        const ws = new WebSocket({json.dumps(socket_url)});
        ws.onmessage = () => {{ document.title = "message"; ws.close(); }};""")
    webconsole.wait_for("the own page's socket", lambda: browser.title == "message")
