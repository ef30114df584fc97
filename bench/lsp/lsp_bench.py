#!/usr/bin/python3
"""Times morvik-convert --lsp on a large document, as an editor uses it: opening it
(from the didOpen sent to its diagnostics received) beside morvik-convert --check of
the same file, and one-character edits (from the didChange sent to the diagnostics
received) at places spread over the document.

    lsp_bench.py PROGRAM TEXTFILE [EDITS] [DIRECTION]
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "lsp"))
os.environ.setdefault("MORVIK_CONVERT", sys.argv[1])
from lspclient import Client, frame  # noqa: E402


def message(method, params):
    return frame(json.dumps({"jsonrpc": "2.0", "method": method, "params": params},
                            ensure_ascii=False).encode("utf-8"))


def timed(client, data, uri):
    start = time.perf_counter()
    client.send_raw(data)
    diagnostics = client.diagnostics(uri)
    return time.perf_counter() - start, diagnostics


def check_time(program, path, direction, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program, "--to-" + direction, "--check", path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    program, path = sys.argv[1], sys.argv[2]
    edits = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    direction = sys.argv[4] if len(sys.argv) > 4 else "half"
    with open(path, encoding="utf-8") as file:
        text = file.read()
    uri = "file://" + os.path.abspath(path)
    opens = []
    for _ in range(3):
        client = Client()
        client.initialize(["utf-16"], {"direction": direction})
        data = message("textDocument/didOpen",
                       {"textDocument": {"uri": uri, "languageId": "text", "version": 1, "text": text}})
        seconds, diagnostics = timed(client, data, uri)
        opens.append(seconds)
        client.shutdown_and_exit()
    check = check_time(program, path, direction)
    print(f"{len(text.encode('utf-8')) / 1e6:.1f} MB, {len(diagnostics)} diagnostics published")
    print(f"open: {min(opens) * 1e3:.0f} ms (best of 3); --check: {check * 1e3:.0f} ms (best of 3); "
          f"ratio {min(opens) / check:.2f}")

    client = Client()
    client.initialize(["utf-16"], {"direction": direction})
    client.send_raw(message("textDocument/didOpen",
                            {"textDocument": {"uri": uri, "languageId": "text", "version": 1, "text": text}}))
    client.diagnostics(uri)
    lines = text.count("\n") + 1
    times = []
    for i in range(edits):
        line = (i * 7919) % lines
        at = {"line": line, "character": 1 if i % 2 == 0 else 0}
        change = {"range": {"start": at, "end": at}, "text": "Ａ"}
        data = message("textDocument/didChange",
                       {"textDocument": {"uri": uri, "version": i + 2}, "contentChanges": [change]})
        seconds, _ = timed(client, data, uri)
        times.append(seconds)
    client.shutdown_and_exit()
    print(f"one-character change: median {statistics.median(times) * 1e3:.1f} ms, "
          f"max {max(times) * 1e3:.1f} ms over {edits} edits")


if __name__ == "__main__":
    main()
