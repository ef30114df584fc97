#!/usr/bin/python3
"""Markdown keeps its structure through morvik-convert --syntax=markdown.

Each Markdown file under the given folders (Debian's own, under /usr/share/doc) is
rewritten to full width and back to half width; an independent CommonMark parser
(markdown-it, with GitHub's tables and strikethrough) must find the same blocks and
inline elements in all three, and the same code, HTML, link destinations and titles.
Text converts; which text changed is not compared, only that it is still text where it
was text.

    markdown_structure.py [--largest=BYTES] [--most=FILES] [--syntax=text] MORVIK-CONVERT FOLDER...

--syntax=text converts as plain text instead, which must change some structure: the
comparison's own check.
"""
import gzip
import pathlib
import subprocess
import sys

from markdown_it import MarkdownIt

PARSER = MarkdownIt("commonmark").enable(["table", "strikethrough"])
SUFFIXES = (".md", ".markdown", ".md.gz", ".markdown.gz")
KEPT = {"code_inline", "code_block", "fence", "html_block", "html_inline"}


def shape(tokens):
    """The structure of a token stream: kinds, nesting, and everything but text."""
    out = []
    for token in tokens:
        if token.type == "inline":
            out.append(("inline", tuple(shape(token.children or []))))
            continue
        if token.type == "text":
            # Neighbouring texts are one text, however the parser cut them.
            if out and out[-1] == ("text",):
                continue
            out.append(("text",))
            continue
        entry = [token.type, token.tag, token.nesting, token.markup if token.type != "text" else ""]
        if token.type in KEPT:
            entry.append(token.content)
        if token.type == "fence":
            entry.append(token.info)
        for name in ("href", "src", "title", "style"):
            if token.attrGet(name) is not None:
                entry.append((name, token.attrGet(name)))
        out.append(tuple(entry))
    return out


def read(path):
    data = path.read_bytes()
    if path.suffix == ".gz":
        data = gzip.decompress(data)
    return data


def convert(program, direction, data, syntax):
    result = subprocess.run([program, direction, "--syntax=" + syntax], input=data, capture_output=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{direction} failed with {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"at {i}: {x!r}\n    became {y!r}"
    return f"lengths {len(a)} and {len(b)}"


def main():
    arguments = sys.argv[1:]
    largest = None
    syntax = "markdown"
    most = None
    while arguments and arguments[0].startswith("--"):
        name, _, value = arguments.pop(0).partition("=")
        if name == "--largest":
            largest = int(value)
        elif name == "--syntax":
            syntax = value
        elif name == "--most":
            most = int(value)
    program = arguments[0]
    files = sorted(
        p for folder in arguments[1:] for p in pathlib.Path(folder).rglob("*")
        if p.name.lower().endswith(SUFFIXES) and p.is_file() and not p.is_symlink()
        and (largest is None or p.stat().st_size <= largest)
    )[:most]
    failures = 0
    checked = 0
    converted = 0
    for path in files:
        data = read(path)
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        checked += 1
        original = shape(PARSER.parse(text))
        full = convert(program, "--to-full", data, syntax)
        back = convert(program, "--to-half", full, syntax)
        converted += full != data
        for name, result in (("to full width", full), ("and back", back)):
            after = shape(PARSER.parse(result.decode("utf-8")))
            if after != original:
                failures += 1
                print(f"{path}: the structure changed {name}: {first_difference(original, after)}")
    print(f"{checked} files, {converted} of them converted, {failures} structures changed")
    if checked == 0 or converted == 0:
        print("no Markdown files to compare")
        return 1
    if syntax == "text":
        return 0 if failures else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
