"""Helpers for the web console's whole-program tests: lx_console --web on a
directory of node sockets, and headless Chromium (driven by Selenium) as
the sysop's browser, with a fresh profile and no outside network."""

import os
import re
import subprocess
import urllib.error
import urllib.request

import lxharness
import tmux_pane

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
DEADLINE_S = 20.0
ADDRESS_LINE = re.compile(r"Web console: open (http://\S+/\?token=(\w+))")

# The PC's 16 colours as the page draws them.
PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
           "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff",
           "#ffff55", "#ffffff"]


def wait_for(what, predicate, timeout=DEADLINE_S):
    """The pane tests' wait, with a browser's longer deadline."""
    return tmux_pane.wait_for(what, predicate, timeout)


class WebConsole:
    """lx_console --web 127.0.0.1:0 DIR, and the address and token it printed."""

    def __init__(self, directory, workdir, *options):
        self.out_path = os.path.join(workdir, "web_console.out")
        self.err_path = os.path.join(workdir, "web_console.err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(
                [str(lxharness.program_path("lx_console")), "--web", "127.0.0.1:0",
                 str(directory), *options], stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        match = wait_for("the web console's address", self._address)
        self.url, self.token = match.group(1), match.group(2)
        self.base = self.url.split("/?")[0]

    def _address(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"lx_console --web ended: {self.stderr()}")
        with open(self.out_path, encoding="utf-8") as out:
            return ADDRESS_LINE.search(out.read())

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as err:
            return err.read()

    def get(self, path, headers=None):
        """(status, body) of a plain request."""
        request = urllib.request.Request(self.base + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=DEADLINE_S) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)


def start_browser(profile_dir, width=1600, height=1000):
    """Headless Chromium with a fresh profile; the sandbox is only turned off
    when the tests run as root, where Chromium refuses it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile_dir}", f"--window-size={width},{height}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


# Reads a node's screen back from the page: for each row, the text of its
# cells and, per cell, the attribute its drawn colours and blink give.
READ_SCREEN = """
const palette = arguments[1];
const card = document.querySelector(`section.node[data-node="${arguments[0]}"]`);
if (!card) return null;
const hex = (rgb) => {
  const m = rgb.match(/\\d+/g);
  return "#" + m.slice(0, 3).map((v) => Number(v).toString(16).padStart(2, "0")).join("");
};
const rows = [];
for (const row of card.querySelectorAll(".screen .row")) {
  let text = "";
  const attrs = [];
  for (const span of row.children) {
    const style = getComputedStyle(span);
    const fg = palette.indexOf(hex(style.color));
    const bg = palette.indexOf(hex(style.backgroundColor));
    const blink = style.animationName.split(",").map((s) => s.trim()).includes("lx-blink");
    const cells = [...span.textContent];
    for (const _ of cells) attrs.push((blink ? 0x80 : 0) | (bg << 4) | fg);
    text += span.textContent;
  }
  rows.push([text, attrs]);
}
const cursor = card.querySelector(".screen .cursor");
let at = null;
if (cursor) {
  const row = cursor.parentElement;
  const r = [...row.parentElement.children].indexOf(row);
  let c = 0;
  for (const span of row.children) { if (span === cursor) break; c += [...span.textContent].length; }
  at = [r, c];
}
return {rows, cursor: at, summary: card.querySelector(".summary").textContent,
        ended: card.classList.contains("ended")};
"""


def read_screen(driver, node):
    """(text rows, attribute rows as dump-style hex, cursor (row, col) 1-based
    or None, summary line, ended) of a node as the page shows it."""
    shown = driver.execute_script(READ_SCREEN, node, PALETTE)
    if shown is None:
        return None
    text = [row[0] for row in shown["rows"]]
    attrs = ["".join(f"{a:02X}" for a in row[1]) for row in shown["rows"]]
    cursor = tuple(v + 1 for v in shown["cursor"]) if shown["cursor"] else None
    return text, attrs, cursor, shown["summary"], shown["ended"]
