#!/usr/bin/python3
"""Writes SIZE bytes of real Markdown: Debian's own Markdown files under
/usr/share/doc (plain and gzipped), in sorted order, one after the other and again
from the start until SIZE is reached, each ending in a blank line.

    markdown_text.py SIZE OUT
"""
import gzip
import pathlib
import sys


def documents():
    names = (".md", ".markdown", ".md.gz", ".markdown.gz")
    for path in sorted(pathlib.Path("/usr/share/doc").rglob("*")):
        if not path.name.lower().endswith(names) or not path.is_file():
            continue
        data = path.read_bytes()
        if path.suffix == ".gz":
            data = gzip.decompress(data)
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        yield data.rstrip(b"\n") + b"\n\n"


def main():
    size = int(sys.argv[1])
    every = list(documents())
    if not every:
        sys.exit("no Markdown files under /usr/share/doc")
    written = 0
    with open(sys.argv[2], "wb") as out:
        while written < size:
            for data in every:
                data = data[: size - written]
                out.write(data)
                written += len(data)
                if written >= size:
                    break


if __name__ == "__main__":
    main()
