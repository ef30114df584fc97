#!/usr/bin/env python3
"""Times morvik.fold against what Python offers without it, on one text file:

  - the first SIZE characters of the text as one str, through morvik.fold, against
    unicodedata.normalize("NFKC", s), the usual way to fold widths in Python (which
    changes far more than width);
  - 1,000,000 short strings (10 to 40 characters cut from the text) through a prepared
    Converter("fold") in a list comprehension, against the same loop calling s.upper().

Every figure is the best of --runs runs (the machine may be shared and noisy).

    bench_fold.py [--runs N] [--size CHARACTERS] FILE
"""

import argparse
import random
import time
import unicodedata

import morvik


def best(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def report(name, seconds, baseline=None):
    line = f"{name:<52} {seconds:8.3f} s"
    if baseline is not None:
        line += f"   {baseline / seconds:6.1f}x"
    print(line, flush=True)


def short_strings(text, count, rng):
    strings = []
    while len(strings) < count:
        start = rng.randrange(len(text) - 40)
        piece = text[start:start + rng.randint(10, 40)]
        if "\n" not in piece:
            strings.append(piece)
    return strings


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=20_000_000)
    parser.add_argument("file")
    args = parser.parse_args()
    with open(args.file, encoding="utf-8") as f:
        text = f.read(args.size)
    print(f"One str: {len(text) / 1e6:.1f} M characters, {len(text.encode()) / 1e6:.0f} MB of UTF-8")
    nfkc = best(max(1, args.runs // 2), lambda: unicodedata.normalize("NFKC", text))
    report('unicodedata.normalize("NFKC", s)', nfkc)
    report("morvik.fold(s)", best(args.runs, lambda: morvik.fold(text)), nfkc)

    strings = short_strings(text, 1_000_000, random.Random(20261218))
    print(f"1,000,000 short strings, {sum(map(len, strings)) / 1e6:.1f} M characters in all")
    upper = best(args.runs, lambda: [s.upper() for s in strings])
    report("[s.upper() for s in strings]", upper)
    fold = morvik.Converter("fold")
    report("[fold(s) for s in strings], Converter('fold')", best(args.runs, lambda: [fold(s) for s in strings]), upper)


if __name__ == "__main__":
    main()
