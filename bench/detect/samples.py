#!/usr/bin/python3
"""Writes the detection benchmark's samples: prose lines from Debian's Japanese,
Chinese and Korean manual pages, in runs of 1, 3 and 12 lines, each written with iconv
in an encoding its users have, with a list of what each file is.

    samples.py OUTDIR [COUNT] [SEED]

OUTDIR/<group>/<lines>/<n>.txt are the samples; OUTDIR/truth.tsv has one line a sample:
path, group, lines, the encoding it was written in. A group is an encoding and its
text: cp932 and euc-jp (Japanese pages), cp932-kana and euc-jp-kana (the same with
their katakana in half width, as in files from old Windows and mainframe systems), gbk
(Simplified Chinese), big5 (Traditional Chinese), euc-kr (Korean), utf-16 (every
language, with a byte-order mark as iconv writes it) and utf-16le (the same without a
mark). COUNT samples per group and length (300), SEED for the choice (20240501).
"""

import gzip
import os
import random
import re
import subprocess
import sys
import unicodedata

MAN = "/usr/share/man"
LENGTHS = (1, 3, 12)
# Which pages give each language's text.
SOURCES = {
    "ja": [f"{MAN}/ja"],
    "zh_CN": [f"{MAN}/zh_CN"],
    "zh_TW": [f"{MAN}/zh_TW"],
    "ko": [f"{MAN}/ko"],
}
GROUPS = [
    # group, language, encoding, katakana in half width
    ("cp932", "ja", "CP932", False),
    ("cp932-kana", "ja", "CP932", True),
    ("euc-jp", "ja", "EUC-JP", False),
    ("euc-jp-kana", "ja", "EUC-JP", True),
    ("gbk", "zh_CN", "GBK", False),
    ("big5", "zh_TW", "BIG5", False),
    ("euc-kr", "ko", "EUC-KR", False),
    ("utf-16", "all", "UTF-16", False),
    ("utf-16le", "all", "UTF-16LE", False),
]

ESCAPES = re.compile(r"\\(f(\[[^]]*\]|\(..|.)|s[-+]?\d+|\(..|\*(\(..|.)|[-&,/|^e\\ ]|.)")


def is_cjk(c):
    o = ord(c)
    return (0x3000 <= o <= 0x30FF or 0x3400 <= o <= 0x9FFF or 0xAC00 <= o <= 0xD7A3
            or 0xFF00 <= o <= 0xFFEF or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F)


def text_lines(path):
    """The text of a page's source: macro lines left out, escapes taken away."""
    with gzip.open(path, "rb") as f:
        raw = f.read()
    try:
        source = raw.decode("utf-8")
    except UnicodeDecodeError:
        return []
    lines = []
    for line in source.splitlines():
        if line.startswith((".", "'")):
            continue
        line = ESCAPES.sub(lambda m: "-" if m.group(0) == "\\-" else "", line).strip()
        if line:
            lines.append(line)
    return lines


def prose(line):
    """A line of running text: at least 8 characters of the language, and most of it."""
    letters = [c for c in line if not c.isspace()]
    cjk = sum(1 for c in letters if is_cjk(c))
    return cjk >= 8 and cjk >= 0.5 * len(letters)


def runs(language):
    """Runs of consecutive prose lines, page by page."""
    pages = []
    for folder in SOURCES[language]:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if name.endswith(".gz"):
                    pages.append(os.path.join(root, name))
    result = []
    for page in sorted(pages):
        run = []
        for line in text_lines(page):
            if prose(line):
                run.append(line)
            elif run:
                result.append(run)
                run = []
        if run:
            result.append(run)
    return result


# Full-width katakana to half width, from Unicode's own compatibility mappings.
HALF = {}
for code in range(0xFF61, 0xFFA0):
    full = unicodedata.normalize("NFKC", chr(code))
    HALF.setdefault(full, chr(code))
for full, half in list(HALF.items()):
    for mark, halfmark in (("\u3099", "\uff9e"), ("\u309a", "\uff9f")):
        composed = unicodedata.normalize("NFC", full + mark)
        if composed != full + mark and composed not in HALF:
            HALF[composed] = half + halfmark


def half_width_kana(text):
    return "".join(HALF.get(c, c) if "\u30a0" <= c <= "\u30ff" else c for c in text)


def encode(text, encoding):
    done = subprocess.run(["iconv", "-f", "UTF-8", "-t", encoding], input=text.encode("utf-8"),
                          capture_output=True)
    return done.stdout if done.returncode == 0 else None


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20240501
    pools = {language: runs(language) for language in SOURCES}
    pools["all"] = [r for language in ("ja", "zh_CN", "zh_TW", "ko") for r in pools[language]]
    truth = []
    for group, language, encoding, kana in GROUPS:
        random.seed(f"{seed}/{group}")
        for length in LENGTHS:
            candidates = [r for r in pools[language] if len(r) >= length]
            folder = os.path.join(out, group, str(length))
            os.makedirs(folder, exist_ok=True)
            made = 0
            tries = 0
            while made < count and tries < 50 * count:
                tries += 1
                run = random.choice(candidates)
                start = random.randrange(len(run) - length + 1)
                text = "\n".join(run[start:start + length]) + "\n"
                if kana:
                    text = half_width_kana(text)
                    if text == half_width_kana(text) and not any("\uff61" <= c <= "\uff9f" for c in text):
                        continue
                data = encode(text, encoding)
                if data is None:
                    continue
                path = os.path.join(folder, f"{made:04d}.txt")
                with open(path, "wb") as f:
                    f.write(data)
                truth.append((path, group, length, encoding))
                made += 1
    with open(os.path.join(out, "truth.tsv"), "w") as f:
        for row in truth:
            f.write("\t".join(str(x) for x in row) + "\n")
    for language, pool in pools.items():
        print(f"{language}: {len(pool)} runs, {sum(len(r) for r in pool)} prose lines", file=sys.stderr)


if __name__ == "__main__":
    main()
