#!/usr/bin/python3
"""The detection benchmark's table: for each sample group and length, how many samples
each detector read right, refused (said it was not sure) and misread (named an
encoding that reads the bytes as other text, or not at all).

    table.py TRUTH.tsv TOOL=ANSWERS.tsv...

ANSWERS.tsv has one line a sample: its path, a tab, the encoding named ("-" or an
empty name when the tool gave none). An answer is right when iconv reads the sample in
it as the same text as in the encoding it was written in (a byte-order mark aside).
Prints a Markdown table, then the misreads of each tool.
"""

import collections
import ctypes
import sys

# What a tool's name means to iconv. Shift_JIS is read as CP932, as Morvik itself
# reads it and nkf does by default: Windows wrote those files.
NAMES = {
    "SHIFT_JIS": "CP932",
    "UNKNOWN": None,
    "BINARY": None,
    "-": None,
    "": None,
}
GROUP_ORDER = ["cp932", "cp932-kana", "euc-jp", "euc-jp-kana", "gbk", "big5", "euc-kr", "utf-16", "utf-16le"]

_libc = ctypes.CDLL(None, use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_decoded = {}


def iconv_decode(data, encoding):
    """data read by the C library's iconv in encoding, or None where it does not decode."""
    cd = _libc.iconv_open(b"UTF-8", encoding.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        return None
    try:
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(4 * len(data) + 16)
        inp = ctypes.c_char_p(ctypes.addressof(source))
        outp = ctypes.c_char_p(ctypes.addressof(target))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(len(target))
        status = _libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if status == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        return target.raw[:len(target) - outleft.value].decode("utf-8")
    finally:
        _libc.iconv_close(cd)


def decode(path, encoding):
    key = (path, encoding)
    if key not in _decoded:
        with open(path, "rb") as f:
            text = iconv_decode(f.read(), encoding)
        if text is not None and text.startswith("\ufeff"):
            text = text[1:]
        _decoded[key] = text
    return _decoded[key]


def verdict(path, truth, answer):
    name = answer.strip().upper().replace(" ", "")
    if name.startswith("X-"):
        name = name[2:]
    encoding = NAMES.get(name, name)
    if encoding is None:
        return "refused"
    if encoding == truth.upper():
        return "right"
    read = decode(path, encoding)
    return "right" if read is not None and read == decode(path, truth) else "misread"


def main():
    truth = {}
    with open(sys.argv[1]) as f:
        for line in f:
            path, group, length, encoding = line.rstrip("\n").split("\t")
            truth[path] = (group, int(length), encoding)
    tools = []
    for argument in sys.argv[2:]:
        tool, answers_path = argument.split("=", 1)
        answers = {}
        with open(answers_path) as f:
            for line in f:
                path, _, answer = line.rstrip("\n").partition("\t")
                answers[path] = answer
        tools.append((tool, answers))

    counts = collections.defaultdict(collections.Counter)
    misreads = collections.defaultdict(collections.Counter)
    for path, (group, length, encoding) in truth.items():
        for tool, answers in tools:
            answer = answers.get(path, "-")
            v = verdict(path, encoding, answer)
            counts[(tool, group, length)][v] += 1
            if v == "misread":
                misreads[tool][(group, answer)] += 1

    groups = sorted({(g, n) for g, n, _ in truth.values()}, key=lambda k: (GROUP_ORDER.index(k[0]), k[1]))
    header = "| group | lines | samples | " + " | ".join(f"{t}: right / refused / misread" for t, _ in tools) + " |"
    print(header)
    print("|" + "---|" * (3 + len(tools)))
    for group, length in groups:
        cells = []
        total = None
        for tool, _ in tools:
            c = counts[(tool, group, length)]
            total = sum(c.values())
            cells.append(f"{100 * c['right'] / total:.1f} % / {100 * c['refused'] / total:.1f} % / {c['misread']}")
        print(f"| {group} | {length} | {total} | " + " | ".join(cells) + " |")
    for tool, _ in tools:
        c = collections.Counter()
        for (t, _, _), v in counts.items():
            if t == tool:
                c.update(v)
        total = sum(c.values())
        print(f"\n{tool}: {c['right']} of {total} right ({100 * c['right'] / total:.2f} %), "
              f"{c['refused']} refused, {c['misread']} misread")
        for (group, answer), n in misreads[tool].most_common(12):
            print(f"  {group} read as {answer or '-'}: {n}")


if __name__ == "__main__":
    main()
