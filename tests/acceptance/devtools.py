"""A DevTools protocol client over loopback: the HTTP target list and one page's websocket, standard library only."""

import base64
import http.client
import json
import os
import pathlib
import socket
import struct
import time


def targets(port, timeout=5):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("GET", "/json/list")
        return json.loads(connection.getresponse().read())
    finally:
        connection.close()


def wait_for_active_port(folder, alive, how, timeout=90):
    """The port the browser bound for --remote-debugging-port=0, from the DevToolsActivePort file it writes into its
    data folder (somewhere under `folder`, which is new for the run). No file means the switch was not taken."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for found in sorted(pathlib.Path(folder).rglob("DevToolsActivePort")):
            try:
                first = found.read_text(encoding="ascii").splitlines()[0].strip()
            except (OSError, IndexError, UnicodeDecodeError):
                continue  # being written
            if first.isdigit() and int(first) > 0:
                return int(first)
        if not alive():
            raise AssertionError("the program ended before its browser reported a DevTools port")
        time.sleep(0.2)
    raise AssertionError("no DevToolsActivePort file under %s within %d s: the browser did not take "
                         "--remote-debugging-port=0 (passed through %s)" % (folder, timeout, how))


def wait_for_page(port, wanted, alive, timeout=90):
    """The first page target whose address satisfies wanted(url); alive() is asked while waiting."""
    deadline = time.monotonic() + timeout
    last = "no answer"
    while time.monotonic() < deadline:
        if not alive():
            raise AssertionError("the program ended before its page appeared on the DevTools port")
        try:
            pages = [t for t in targets(port) if t.get("type") == "page"]
            last = [p.get("url") for p in pages]
            for page in pages:
                if wanted(page.get("url", "")):
                    return page
        except (OSError, ValueError, http.client.HTTPException):
            pass
        time.sleep(0.2)
    raise AssertionError("no page on the DevTools port within %d s (last seen: %s)" % (timeout, last))


class PageSession:
    """One websocket to one page target: commands with ids, events kept in arrival order."""

    def __init__(self, websocket_url, timeout=30):
        rest = websocket_url.split("://", 1)[1]
        address, path = rest.split("/", 1)
        host, port = address.rsplit(":", 1)
        if host not in ("127.0.0.1", "localhost", "[::1]"):
            raise AssertionError("refusing a DevTools address off loopback: " + websocket_url)
        self.timeout = timeout
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=timeout)
        nonce = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, port, nonce)).encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._receive()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise AssertionError("the DevTools websocket was refused: %r" % head[:200])
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def _receive(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("the DevTools websocket closed")
        return chunk

    def _exactly(self, count):
        while len(self.buffer) < count:
            self.buffer += self._receive()
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _send_frame(self, opcode, payload):
        head = bytes([0x80 | opcode])
        if len(payload) < 126:
            head += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _read_message(self):
        message = b""
        while True:
            first, second = self._exactly(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exactly(8))[0]
            mask = self._exactly(4) if second & 0x80 else None
            payload = self._exactly(length)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("the DevTools websocket closed")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if first & 0x80:
                return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        wanted = self.next_id
        self._send_frame(0x1, json.dumps({"id": wanted, "method": method, "params": params}).encode())
        while True:
            message = self._read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise AssertionError("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, predicate, since=0, timeout=30):
        """The first event from the since-th kept one on, or still to come, that satisfies predicate(event)."""
        deadline = time.monotonic() + timeout
        seen = since
        while True:
            for event in self.events[seen:]:
                if predicate(event):
                    return event
            seen = len(self.events)
            if time.monotonic() > deadline:
                raise AssertionError("the awaited DevTools event never came")
            self.sock.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                message = self._read_message()
            except socket.timeout:
                continue
            finally:
                self.sock.settimeout(self.timeout)
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        """The value of a page expression, promises awaited, as JSON."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True,
                           userGesture=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise AssertionError("page script threw: %s" % details.get("exception", {}).get("description", details))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60):
        """Waits until a page expression is truthy and returns its value; page reloads on the way are tolerated."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
                if value:
                    return value
            except AssertionError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError("the page never satisfied: " + expression)
            time.sleep(0.1)
