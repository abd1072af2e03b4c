"""A stand-in node for the web console's tests: serves a screen over the
console protocol (docs/console-protocol.md) on a Unix socket, as a door with
LX_CONSOLE=unix:PATH does, and keeps the keys consoles send it. Lets the
web console be tested on screens the test chooses, glyphs and colours of
every kind included."""

import os
import socket
import struct
import threading

HELLO, WELCOME, CELLS, CURSOR, DISPLAY, SUMMARY, KEYS, BELL, BYE = range(1, 10)
MAGIC = b"LXCP"
VERSION = 1
MAX_RUN_CELLS = 255


def frame(kind, payload=b""):
    return struct.pack("<BH", kind, len(payload)) + payload


def text(value):
    data = value.encode("cp437") if isinstance(value, str) else bytes(value)
    return bytes([len(data)]) + data


def cells_frames(rows, cells):
    """Cells frames covering rows × 80 cells given as (ch, attribute) per cell."""
    frames = []
    for row in range(rows):
        line = cells[row]
        for start in range(0, len(line), MAX_RUN_CELLS):
            part = line[start:start + MAX_RUN_CELLS]
            body = bytes([row, start, len(part)]) + b"".join(bytes([c, a]) for c, a in part)
            frames.append(frame(CELLS, body))
    return frames


class StandinNode:
    """One node: a screen of rows × 80 (ch, attribute) cells, a cursor and a
    summary, served to every console that attaches."""

    def __init__(self, path, node=1, caller="Ada Lovelace", rows=25, blink=True):
        self.path = str(path)
        self.rows = rows
        self.cells = [[(0x20, 0x07)] * 80 for _ in range(rows)]
        self.cursor = (0, 0, True)
        self.blink = blink
        self.summary = (node, "lx_velora", caller, 3540, "listing", 4)
        self.keys = []  # (key word, attach mode of the console that sent it)
        self.modes = []  # the attach mode of every console that greeted
        self._clients = []
        self._lock = threading.Lock()
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.path)
        os.chmod(self.path, 0o600)
        self._listener.listen(8)
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def put(self, row, col, data, attribute):
        for i, ch in enumerate(data.encode("cp437") if isinstance(data, str) else data):
            self.cells[row][col + i] = (ch, attribute)

    def _summary_frame(self):
        node, program, caller, left, state, idle = self.summary
        return frame(SUMMARY, struct.pack("<H", node) + text(program) + text(caller) +
                     struct.pack("<i", left) + text(state) + struct.pack("<i", idle))

    def _screen_frames(self):
        row, col, visible = self.cursor
        return ([frame(DISPLAY, bytes([int(self.blink), 1]))] +
                cells_frames(self.rows, self.cells) +
                [frame(CURSOR, bytes([row, col, int(visible)])), self._summary_frame()])

    def send_changes(self, rows):
        """Sends the given rows again to every console (after put)."""
        body = b"".join(cells_frames(self.rows, self.cells)[r] for r in rows)
        self._broadcast(body + frame(CURSOR, bytes([self.cursor[0], self.cursor[1],
                                                   int(self.cursor[2])])))

    def _broadcast(self, data):
        with self._lock:
            clients = list(self._clients)
        for client in clients:
            try:
                client.sendall(data)
            except OSError:
                pass

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _read_frame(self, client, buffer):
        while True:
            if len(buffer) >= 3:
                kind, size = struct.unpack("<BH", buffer[:3])
                if len(buffer) >= 3 + size:
                    payload = bytes(buffer[3:3 + size])
                    del buffer[:3 + size]
                    return kind, payload
            data = client.recv(65536)
            if not data:
                return None, None
            buffer += data

    def _serve(self, client):
        buffer = bytearray()
        kind, payload = self._read_frame(client, buffer)
        if kind != HELLO or payload[:4] != MAGIC or payload[4] != VERSION:
            client.close()
            return
        mode = payload[5]
        with self._lock:
            self.modes.append(mode)
        client.sendall(frame(WELCOME, MAGIC + bytes([VERSION, self.rows, 80])) +
                       b"".join(self._screen_frames()))
        with self._lock:
            self._clients.append(client)
        while True:
            kind, payload = self._read_frame(client, buffer)
            if kind is None or kind == BYE:
                break
            if kind == KEYS:
                with self._lock:
                    self.keys += [(k, mode) for k in
                                  struct.unpack(f"<{len(payload) // 2}H", payload)]
        with self._lock:
            self._clients.remove(client)
        client.close()

    def end(self, reason="the program has ended"):
        """The program ends: Bye to every console, the socket removed."""
        self._broadcast(frame(BYE, text(reason)))
        self.close()

    def close(self):
        with self._lock:
            clients = list(self._clients)
        for client in clients:
            try:
                client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._listener.close()
        if os.path.exists(self.path):
            os.unlink(self.path)
