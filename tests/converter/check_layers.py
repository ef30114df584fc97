#!/usr/bin/env python3
"""Holds the conversion library's rooms to their floors.

Each file of src/converter/ may include only files of its own floor or a lower one,
and there is no circle of includes. From the bottom: options.h (the value types),
rules/, engine/, encodings/ and syntax/ (beside each other), then the face (convert.h
and its source).

    check_layers.py SRC/converter
"""
import pathlib
import re
import sys

FLOORS = {
    "options": 0,
    "rules": 1,
    "engine": 2,
    "encodings": 3,
    "syntax": 3,
    "convert": 4,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def floor_name(relative: pathlib.PurePosixPath) -> str:
    if len(relative.parts) > 1:
        return relative.parts[0]
    return relative.stem


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    files = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp"))
    problems = []
    graph = {}
    for path in files:
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        floor = floor_name(relative)
        if floor not in FLOORS:
            problems.append(f"{relative}: in no known room; add its room to {__file__}")
            continue
        graph[str(relative)] = []
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not (root / name).exists():
                continue  # the width kernel below the library, or a generated header
            target = floor_name(pathlib.PurePosixPath(name))
            if FLOORS.get(target, 99) > FLOORS[floor]:
                problems.append(f"{relative}: includes {name}, a floor above its own")
            graph[str(relative)].append(name)

    # A circle of includes within a floor.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                problems.append("circle of includes: " + " -> ".join(trail + [node, nxt]))
            elif nxt not in state:
                visit(nxt, trail + [node])
        state[node] = "done"

    for node in graph:
        if node not in state:
            visit(node, [])

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
