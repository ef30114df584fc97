"""A small Language Server Protocol client for the tests: JSON-RPC over the pipes of
morvik-convert --lsp, and the positions, edits and expectations the tests compare."""
import json
import os
import select
import subprocess
import time

PROGRAM = os.environ.get("MORVIK_CONVERT", "morvik-convert")
TIMEOUT = 30.0


def frame(body: bytes) -> bytes:
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    def __init__(self, args=("--lsp",)):
        self.process = subprocess.Popen([PROGRAM, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 1
        self.notifications = []

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()

    # Writing.
    def send_raw(self, data: bytes):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message: dict):
        self.send_raw(frame(json.dumps(message, ensure_ascii=False).encode("utf-8")))

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method, params=None):
        """Sends a request and returns its response, keeping the notifications met."""
        request_id = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.response(request_id)

    # Reading.
    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no message from the server")
        ready, _, _ = select.select([self.process.stdout], [], [], remaining)
        if not ready:
            raise TimeoutError("no message from the server")
        data = os.read(self.process.stdout.fileno(), 1 << 20)
        if not data:
            raise EOFError("the server closed its output")
        self.buffer += data

    def read(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        headers, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = None
        for line in headers.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        assert length is not None, headers
        while len(rest) < length:
            self.buffer = headers + b"\r\n\r\n" + rest
            self._fill(deadline)
            headers, rest = self.buffer.split(b"\r\n\r\n", 1)
        self.buffer = rest[length:]
        return json.loads(rest[:length].decode("utf-8"))

    def response(self, request_id, timeout=TIMEOUT):
        while True:
            message = self.read(timeout)
            if "method" in message:
                self.notifications.append(message)
            elif message.get("id") == request_id or request_id is None:
                return message
            else:
                raise AssertionError("unexpected response %r" % message)

    def next_notification(self, method, timeout=TIMEOUT):
        for i, message in enumerate(self.notifications):
            if message["method"] == method:
                return self.notifications.pop(i)
        while True:
            message = self.read(timeout)
            if message.get("method") == method:
                return message
            self.notifications.append(message)

    def diagnostics(self, uri):
        while True:
            message = self.next_notification("textDocument/publishDiagnostics")
            if message["params"]["uri"] == uri:
                return message["params"]["diagnostics"]

    def initialize(self, encodings=None, options=None, process_id=None):
        capabilities = {}
        if encodings is not None:
            capabilities["general"] = {"positionEncodings": encodings}
        params = {"processId": process_id, "rootUri": None, "capabilities": capabilities}
        if options is not None:
            params["initializationOptions"] = options
        response = self.request("initialize", params)
        self.notify("initialized", {})
        return response

    def shutdown_and_exit(self):
        response = self.request("shutdown")
        self.notify("exit")
        return response, self.process.wait(TIMEOUT)


# Positions.
def line_starts(text: str):
    """Where the protocol's lines start: after LF, CR LF or a lone CR."""
    starts = [0]
    i = 0
    while i < len(text):
        if text[i] == "\r" and i + 1 < len(text) and text[i + 1] == "\n":
            i += 2
            starts.append(i)
            continue
        if text[i] in "\r\n":
            starts.append(i + 1)
        i += 1
    return starts


def units(text: str, encoding: str) -> int:
    if encoding == "utf-8":
        return len(text.encode("utf-8"))
    if encoding == "utf-16":
        return len(text.encode("utf-16-le")) // 2
    return len(text)


def position(text: str, index: int, encoding: str):
    starts = line_starts(text)
    line = max(i for i, start in enumerate(starts) if start <= index)
    return {"line": line, "character": units(text[starts[line]:index], encoding)}


def index_of(text: str, pos, encoding: str) -> int:
    """The index a position names, past a line's end or the text's end clamped there."""
    starts = line_starts(text)
    if pos["line"] >= len(starts):
        return len(text)
    start = starts[pos["line"]]
    end = starts[pos["line"] + 1] if pos["line"] + 1 < len(starts) else len(text)
    while end > start and text[end - 1] in "\r\n":
        end -= 1
    count = 0
    i = start
    while i < end:
        size = units(text[i], encoding)
        if count + size > pos["character"]:
            break
        count += size
        i += 1
    return i


def apply_edits(text: str, edits, encoding: str) -> str:
    spans = []
    for edit in edits:
        begin = index_of(text, edit["range"]["start"], encoding)
        end = index_of(text, edit["range"]["end"], encoding)
        spans.append((begin, end, edit["newText"]))
    for begin, end, new in sorted(spans, reverse=True):
        text = text[:begin] + new + text[end:]
    return text


# What morvik-convert itself says.
def check(text: str, args):
    result = subprocess.run([PROGRAM, *args, "--check", "--format=json"], input=text.encode("utf-8"),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    assert result.returncode in (0, 1), result
    return [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]


def convert(text: str, args) -> str:
    result = subprocess.run([PROGRAM, *args], input=text.encode("utf-8"), stdout=subprocess.PIPE, check=True)
    return result.stdout.decode("utf-8")


def expected_diagnostics(text: str, args, encoding: str):
    """--check's findings as the server must publish them: range and message."""
    data = text.encode("utf-8")
    found = []
    for change in check(text, args):
        begin = len(data[:change["byte"]].decode("utf-8"))
        end = begin + len(change["from"])
        codes = " ".join("U+%04X" % ord(c) for c in change["from"])
        found.append(({"start": position(text, begin, encoding), "end": position(text, end, encoding)},
                      "'%s' (%s) -> '%s'" % (change["from"], codes, change["to"])))
    return found


def published(diagnostics):
    return [(d["range"], d["message"]) for d in diagnostics]
