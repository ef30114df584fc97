#!/usr/bin/env python3
"""Writes SIZE bytes of mostly-CJK prose as UTF-8 to OUT: Chinese sentences of common
characters with full-width commas, colons, semicolons, question and exclamation
marks, ideographic commas and full stops, quotation brackets, and now and then a
number or a Latin word between spaces; paragraphs end with LF. The same seed always
gives the same file."""

import random
import sys

from benchtext import write_drawn

# Common characters, so that the text has the byte pattern of real prose (mostly
# E4-E9 lead bytes) rather than of the whole CJK block.
COMMON = (
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心"
    "多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将"
    "外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被"
    "走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员"
)
PUNCTUATION = "，，，，，、、。。。：；？！"
LATIN = ("AI", "GDP", "CPU", "iPhone", "Linux", "Unicode", "UTF-8", "OK", "USB")


def sentence(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        words = "".join(rng.choice(COMMON) for _ in range(rng.randint(4, 16)))
        if rng.random() < 0.08:
            words += " " + (str(rng.randint(1, 9999)) if rng.random() < 0.5 else rng.choice(LATIN)) + " "
            words += "".join(rng.choice(COMMON) for _ in range(rng.randint(2, 8)))
        parts.append(words)
    text = rng.choice(PUNCTUATION[:7]).join(parts)
    if rng.random() < 0.1:
        text = "「" + text + "」"
    return text + rng.choice(PUNCTUATION[7:])


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261216)
    # A pool of distinct paragraphs, drawn in random order until the size is reached.
    paragraphs = ["".join(sentence(rng) for _ in range(rng.randint(1, 8))).encode("utf-8") + b"\n" for _ in range(3000)]
    write_drawn(out, size, paragraphs, rng)


if __name__ == "__main__":
    main()
