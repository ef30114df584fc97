#!/usr/bin/python3
"""Times morvik-convert --lsp on a large document, as an editor uses it: opening it
(from the didOpen sent to its diagnostics received) beside morvik-convert --check of
the same file, and one-character edits (from the didChange sent to the diagnostics
received) at places spread over the document. Each in wall-clock time and in the
processor time the server (or --check) used, which a loaded machine skews less.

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


def cpu_seconds(pid):
    """User and system time of a running process, from /proc (in clock ticks)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def timed(client, data, uri):
    start, cpu = time.perf_counter(), cpu_seconds(client.process.pid)
    client.send_raw(data)
    diagnostics = client.diagnostics(uri)
    return time.perf_counter() - start, cpu_seconds(client.process.pid) - cpu, diagnostics


def check_time(program, path, direction, runs=3):
    """The best wall-clock and processor time of --check."""
    walls, cpus = [], []
    for _ in range(runs):
        start = time.perf_counter()
        process = subprocess.Popen([program, "--to-" + direction, "--check", path], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(process.pid, 0)
        process.returncode = 0
        walls.append(time.perf_counter() - start)
        cpus.append(usage.ru_utime + usage.ru_stime)
    return min(walls), min(cpus)


def main():
    program, path = sys.argv[1], sys.argv[2]
    edits = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    direction = sys.argv[4] if len(sys.argv) > 4 else "half"
    with open(path, encoding="utf-8") as file:
        text = file.read()
    uri = "file://" + os.path.abspath(path)
    opens, open_cpus = [], []
    for _ in range(3):
        client = Client()
        client.initialize(["utf-16"], {"direction": direction})
        data = message("textDocument/didOpen",
                       {"textDocument": {"uri": uri, "languageId": "text", "version": 1, "text": text}})
        seconds, cpu, diagnostics = timed(client, data, uri)
        opens.append(seconds)
        open_cpus.append(cpu)
        client.shutdown_and_exit()
    check, check_cpu = check_time(program, path, direction)
    print(f"{len(text.encode('utf-8')) / 1e6:.1f} MB, {len(diagnostics)} diagnostics published")
    print(f"open: {min(opens) * 1e3:.0f} ms, processor {min(open_cpus) * 1e3:.0f} ms (best of 3); "
          f"--check: {check * 1e3:.0f} ms, processor {check_cpu * 1e3:.0f} ms; "
          f"ratio {min(opens) / check:.2f}, processor {min(open_cpus) / check_cpu:.2f}")

    client = Client()
    client.initialize(["utf-16"], {"direction": direction})
    client.send_raw(message("textDocument/didOpen",
                            {"textDocument": {"uri": uri, "languageId": "text", "version": 1, "text": text}}))
    client.diagnostics(uri)
    lines = text.count("\n") + 1
    times, cpu = [], 0.0
    for i in range(edits):
        line = (i * 7919) % lines
        at = {"line": line, "character": 1 if i % 2 == 0 else 0}
        change = {"range": {"start": at, "end": at}, "text": "Ａ"}
        data = message("textDocument/didChange",
                       {"textDocument": {"uri": uri, "version": i + 2}, "contentChanges": [change]})
        seconds, used, _ = timed(client, data, uri)
        times.append(seconds)
        cpu += used
    client.shutdown_and_exit()
    print(f"one-character change: median {statistics.median(times) * 1e3:.1f} ms, "
          f"max {max(times) * 1e3:.1f} ms over {edits} edits; processor {cpu / edits * 1e3:.1f} ms an edit")


if __name__ == "__main__":
    main()
