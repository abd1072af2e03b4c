// The web console's page: draws every node's screen from the cells the
// server sends, opens one large on a click, and there passes the sysop's
// keys on as the bytes an xterm sends for them (the server decodes them as
// the node's own keyboard does).
"use strict";

(() => {
  const nodes = new Map();  // socket name -> node
  let socket = null;
  let watchOnly = true;
  let largeName = null;

  const $ = (id) => document.getElementById(id);
  const grid = $("grid");

  // The colours a cell's attribute byte gives: foreground bits 3..0,
  // background bits 6..4, and bit 7 blink (or, with blink off, the
  // background's bright bit).
  function cellClasses(attribute, blinkOn) {
    const fg = attribute & 0x0f;
    const bg = blinkOn ? (attribute >> 4) & 0x07 : (attribute >> 4) & 0x0f;
    let classes = "f" + fg + " b" + bg;
    if (blinkOn && (attribute & 0x80)) classes += " blink";
    return classes;
  }

  function newNode(name) {
    const card = document.createElement("section");
    card.className = "node";
    card.dataset.node = name;
    card.title = "Open this node large";
    const holder = document.createElement("div");
    holder.className = "node-screen-holder";
    const screen = document.createElement("div");
    screen.className = "screen";
    const label = document.createElement("div");
    label.className = "ended-label";
    label.textContent = "ENDED";
    const summary = document.createElement("div");
    summary.className = "summary";
    holder.append(screen, label);
    card.append(holder, summary);
    card.addEventListener("click", () => openLarge(name));
    const node = {
      name, card, screen, summary, rows: 0, cols: 0, glyphs: [], attrs: [],
      cursor: [0, 0, false], blink: true, visible: true, info: null, ended: null, large: null,
    };
    nodes.set(name, node);
    placeCard(node);
    return node;
  }

  // Cards in socket name order, so node 2 stays after node 1.
  function placeCard(node) {
    const after = [...grid.children].find((c) => c.dataset.node > node.name);
    grid.insertBefore(node.card, after || null);
  }

  function resetScreen(node, rows, cols) {
    node.rows = rows;
    node.cols = cols;
    node.glyphs = Array.from({ length: rows }, () => new Array(cols).fill(" "));
    node.attrs = Array.from({ length: rows }, () => new Array(cols).fill(0x07));
    node.ended = null;
    for (const screen of screens(node)) buildRows(screen, rows);
  }

  function screens(node) {
    return node.large ? [node.screen, node.large] : [node.screen];
  }

  function buildRows(screen, rows) {
    screen.replaceChildren();
    screen.style.setProperty("--rows", rows);
    for (let r = 0; r < rows; r++) {
      const row = document.createElement("div");
      row.className = "row";
      screen.append(row);
    }
  }

  // One row as runs of cells of one attribute; the cursor's cell stands
  // alone so it can carry the cursor.
  function drawRow(node, screen, r) {
    const row = screen.children[r];
    if (!row) return;
    const glyphs = node.glyphs[r];
    const attrs = node.attrs[r];
    const [cr, cc, cursorShown] = node.cursor;
    const cursorCol = cursorShown && cr === r && !node.ended ? cc : -1;
    const parts = [];
    let c = 0;
    while (c < node.cols) {
      const start = c;
      const attribute = attrs[c];
      c++;
      if (start !== cursorCol) {
        while (c < node.cols && attrs[c] === attribute && c !== cursorCol) c++;
      }
      const span = document.createElement("span");
      span.className = cellClasses(attribute, node.blink) + (start === cursorCol ? " cursor" : "");
      span.textContent = glyphs.slice(start, c).join("");
      parts.push(span);
    }
    row.replaceChildren(...parts);
  }

  function drawRows(node, rows) {
    for (const screen of screens(node)) {
      screen.classList.toggle("off", !node.visible);
      for (const r of rows) drawRow(node, screen, r);
    }
  }

  function allRows(node) {
    return Array.from({ length: node.rows }, (_, r) => r);
  }

  // The node's line of lx_console --list: node, program, caller, time
  // left, state and seconds since the caller's last key; "-" where the
  // node does not know.
  function minutesAndSeconds(seconds) {
    if (seconds < 0) return "-";
    return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
  }

  function summaryText(node) {
    const s = node.info;
    let text = s ? ["Node " + s.node, s.program || "-", s.caller || "-", minutesAndSeconds(s.timeLeft),
                    s.state || "-", s.idle < 0 ? "-" : s.idle + "s"].join("  ")
                 : node.name;
    if (node.ended !== null) text = "Ended: " + (node.ended || "the node closed its console") + "  |  " + text;
    return text;
  }

  function showSummary(node) {
    node.summary.textContent = summaryText(node);
    node.card.classList.toggle("ended", node.ended !== null);
    if (node.large) {
      $("large-summary").textContent = summaryText(node);
      $("large").classList.toggle("ended", node.ended !== null);
      $("large-title").textContent = node.info ? "Node " + node.info.node : node.name;
    }
  }

  function applyUpdate(name, change) {
    const node = nodes.get(name) || newNode(name);
    const rows = new Set();
    if ("rows" in change) {
      resetScreen(node, change.rows, change.cols);
      allRows(node).forEach((r) => rows.add(r));
    }
    for (const [r, c, text, attrs] of change.runs || []) {
      const glyphs = [...text];
      for (let i = 0; i < attrs.length && c + i < node.cols; i++) {
        node.glyphs[r][c + i] = glyphs[i] ?? " ";
        node.attrs[r][c + i] = attrs[i];
      }
      rows.add(r);
    }
    if (change.cursor) {
      rows.add(node.cursor[0]);
      node.cursor = change.cursor;
      rows.add(node.cursor[0]);
    }
    if (change.display) {
      node.blink = change.display.blink;
      node.visible = change.display.visible;
      allRows(node).forEach((r) => rows.add(r));
    }
    if (change.summary) node.info = change.summary;
    if ("ended" in change) {
      node.ended = change.ended;
      rows.add(node.cursor[0]);
    }
    drawRows(node, [...rows].filter((r) => r < node.rows));
    showSummary(node);
  }

  function removeNode(name) {
    const node = nodes.get(name);
    if (!node) return;
    node.card.remove();
    nodes.delete(name);
    // An enlarged node that has gone stays on show until the sysop closes it.
  }

  function showNoNodes() {
    $("no-nodes").hidden = nodes.size > 0;
  }

  function openLarge(name) {
    const node = nodes.get(name);
    if (!node) return;
    closeLarge();
    largeName = name;
    const screen = document.createElement("div");
    screen.className = "screen";
    node.large = screen;
    $("large-screen-holder").replaceChildren(screen);
    const label = document.createElement("div");
    label.className = "ended-label";
    label.textContent = "ENDED";
    $("large-screen-holder").append(label);
    buildRows(screen, node.rows);
    drawRows(node, allRows(node));
    $("large-hint").textContent = watchOnly
      ? "Watching only: keys are not sent."
      : "Your keys go to this node (F-keys and Alt-keys included). Ctrl-] closes.";
    $("large").hidden = false;
    showSummary(node);
  }

  function closeLarge() {
    const node = largeName !== null ? nodes.get(largeName) : null;
    if (node) node.large = null;
    largeName = null;
    $("large").hidden = true;
    $("large").classList.remove("ended");
    $("large-screen-holder").replaceChildren();
  }

  // The xterm sequence of a key, or null for keys the node has no use for.
  const CSI = "\x1b[";
  const FUNCTION_TILDE = { F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21, F11: 23, F12: 24 };
  const FUNCTION_SS3 = { F1: "P", F2: "Q", F3: "R", F4: "S" };
  const CURSOR_FINAL = { ArrowUp: "A", ArrowDown: "B", ArrowRight: "C", ArrowLeft: "D", Home: "H", End: "F" };
  const EDIT_TILDE = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6 };

  function keySequence(e) {
    const modifier = 1 + (e.shiftKey ? 1 : 0) + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0);
    const k = e.key;
    if (k in FUNCTION_SS3) {
      return modifier === 1 ? "\x1bO" + FUNCTION_SS3[k] : CSI + "1;" + modifier + FUNCTION_SS3[k];
    }
    if (k in FUNCTION_TILDE) {
      return CSI + FUNCTION_TILDE[k] + (modifier === 1 ? "" : ";" + modifier) + "~";
    }
    if (k in CURSOR_FINAL) {
      return modifier === 1 ? CSI + CURSOR_FINAL[k] : CSI + "1;" + modifier + CURSOR_FINAL[k];
    }
    if (k in EDIT_TILDE) return CSI + EDIT_TILDE[k] + (modifier === 1 ? "" : ";" + modifier) + "~";
    const alt = e.altKey ? "\x1b" : "";
    if (k === "Enter") return alt + "\r";
    if (k === "Escape") return "\x1b";
    if (k === "Backspace") return alt + "\x7f";
    if (k === "Tab") return e.shiftKey ? CSI + "Z" : alt + "\t";
    if ([...k].length !== 1) return null;  // Shift, Control, dead keys, ...
    // With Alt (or Ctrl) held, some layouts change e.key: the key's own
    // letter or digit is what the sysop meant.
    let ch = k;
    const code = e.code || "";
    if ((e.altKey || e.ctrlKey) && /^Key[A-Z]$/.test(code)) {
      ch = e.shiftKey ? code.slice(3) : code.slice(3).toLowerCase();
    } else if ((e.altKey || e.ctrlKey) && /^Digit[0-9]$/.test(code) && !e.shiftKey) {
      ch = code.slice(5);
    }
    if (e.ctrlKey && !e.altKey) {
      const upper = ch.toUpperCase();
      if (upper >= "@" && upper <= "_" && upper.length === 1) {
        return String.fromCharCode(upper.charCodeAt(0) - 0x40);
      }
      return null;
    }
    return alt + ch;
  }

  function onKey(e) {
    if (largeName === null) return;
    // Ctrl-]: leave the large view (lx_console's detach key).
    if (e.ctrlKey && !e.altKey && (e.key === "]" || e.code === "BracketRight")) {
      e.preventDefault();
      closeLarge();
      return;
    }
    if (watchOnly) return;
    const sequence = keySequence(e);
    if (sequence === null) return;
    e.preventDefault();
    e.stopPropagation();
    const node = nodes.get(largeName);
    if (!node || node.ended !== null || !socket || socket.readyState !== WebSocket.OPEN) return;
    socket.send(JSON.stringify({ t: "keys", node: largeName, data: sequence }));
  }

  function setLinkState(text, down) {
    $("link-state").textContent = text;
    $("link-state").classList.toggle("down", down);
  }

  function connect() {
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    socket = new WebSocket(scheme + location.host + "/ws");
    socket.onopen = () => setLinkState("Live", false);
    socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.t === "hello") {
        watchOnly = message.watch;
        $("mode").hidden = !watchOnly;
        showNoNodes();
      } else if (message.t === "update") {
        for (const [name, change] of Object.entries(message.nodes)) applyUpdate(name, change);
        for (const name of message.gone || []) removeNode(name);
        showNoNodes();
      }
    };
    socket.onclose = () => {
      setLinkState("Connection to lx_console lost: reload the page when it runs again", true);
      for (const node of nodes.values()) {
        if (node.ended === null) {
          node.ended = "connection to lx_console lost";
          drawRows(node, [node.cursor[0]]);
          showSummary(node);
        }
      }
    };
  }

  // The token is kept in a cookie by now: take it out of the address bar.
  if (location.search) history.replaceState(null, "", location.pathname);
  $("large-close").addEventListener("click", closeLarge);
  window.addEventListener("keydown", onKey, true);
  connect();
})();
