#!/usr/bin/env python3
"""Writes SIZE bytes of mixed UTF-8 text to OUT: Japanese and Chinese lines with
kanji and kana, ASCII words and numbers, full-width letters and digits, ideographic
spaces and full stops, some accented Latin and emoji, LF and CR LF line breaks.
The same seed always gives the same file."""

import random
import sys

from benchtext import write_drawn


def pieces(rng):
    kanji = lambda n: "".join(chr(rng.randint(0x4E00, 0x9FFF)) for _ in range(n))
    kana = lambda n: "".join(chr(rng.choice((rng.randint(0x3041, 0x3096), rng.randint(0x30A1, 0x30FA)))) for _ in range(n))
    ascii_word = lambda: "".join(chr(rng.randint(0x61, 0x7A)) for _ in range(rng.randint(2, 9)))
    full_word = lambda: "".join(chr(rng.randint(0xFF01, 0xFF5E)) for _ in range(rng.randint(2, 9)))
    return [
        lambda: kanji(rng.randint(1, 6)),
        lambda: kana(rng.randint(1, 8)),
        lambda: "、" if rng.random() < 0.5 else "。",
        lambda: "\u3000",
        lambda: " ".join(ascii_word() for _ in range(rng.randint(1, 6))) + rng.choice((".", ",", "!", "?", ";", "")),
        lambda: str(rng.randint(0, 10**6)),
        lambda: full_word(),
        lambda: "Ｍｏｒｖｉｋ　２０２６．",
        lambda: rng.choice(("café", "naïve", "Ærøskøbing", "Ελλάδα", "Привет")),
        lambda: rng.choice(("\U0001F600", "\U0001F4D6", "\U00020B9F", "\U0002A6B2")),
        lambda: "\t",
    ]


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261216)
    makers = pieces(rng)
    # A pool of distinct lines, long and short, drawn in random order until the size is reached.
    lines = []
    for _ in range(4000):
        length = rng.choice((0, 1, 3, 10, 20, 40, 80, 300))
        text = "".join(rng.choice(makers)() for _ in range(length))
        lines.append((text + rng.choice(("\n", "\n", "\n", "\r\n"))).encode("utf-8"))
    write_drawn(out, size, lines, rng)


if __name__ == "__main__":
    main()
