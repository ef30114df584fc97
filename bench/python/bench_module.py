#!/usr/bin/env python3
"""Times the morvik module against what Python offers without it, on one text file:

  - the whole text as one str, both directions, against str.translate with a prepared
    table (and as UTF-8 bytes);
  - 1,000,000 short strings (10 to 40 characters cut from the text) through a prepared
    Converter in a list comprehension, against the same loop calling s.upper();
  - two threads converting two copies of the text at once, against one thread one copy,
    and how far a pure-Python loop on another thread gets during one conversion.

Every figure is the best of --runs runs (the machine may be shared and noisy).

    bench_module.py [--runs N] FILE
"""

import argparse
import random
import threading
import time

import morvik


def best(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def translate_tables():
    full = {c: c + 0xFEE0 for c in range(0x21, 0x7F)}
    full.update({ord(" "): 0x3000, ord("."): 0x3002})
    half = {c + 0xFEE0: c for c in range(0x21, 0x7F)}
    half.update({0x3000: ord(" "), 0x3002: ord(".")})
    return {"full": str.maketrans(full), "half": str.maketrans(half)}


def short_strings(text, count, rng):
    strings = []
    while len(strings) < count:
        start = rng.randrange(len(text) - 40)
        piece = text[start:start + rng.randint(10, 40)]
        if "\n" not in piece:
            strings.append(piece)
    return strings


def report(name, seconds, baseline=None):
    line = f"{name:<52} {seconds:8.3f} s"
    if baseline is not None:
        line += f"   {baseline / seconds:6.1f}x"
    print(line, flush=True)


def whole_text(args, data, text):
    tables = translate_tables()
    print(f"One text: {len(data) / 1e6:.0f} MB of UTF-8, {len(text) / 1e6:.1f} M characters")
    for direction in ("half", "full"):
        converter = morvik.Converter(direction)
        table = tables[direction]
        if converter(text) != text.translate(table):
            raise SystemExit(f"to {direction}: morvik and str.translate disagree")
        translate = best(max(1, args.runs // 2), lambda: text.translate(table))
        report(f"str.translate, to {direction}", translate)
        report(f"morvik Converter('{direction}') on the str", best(args.runs, lambda: converter(text)), translate)
        report(f"morvik Converter('{direction}') on the bytes", best(args.runs, lambda: converter(data)), translate)


def many_short(args, text):
    strings = short_strings(text, 1_000_000, random.Random(20261216))
    print(f"1,000,000 short strings, {sum(map(len, strings)) / 1e6:.1f} M characters in all")
    upper = best(args.runs, lambda: [s.upper() for s in strings])
    report("[s.upper() for s in strings]", upper)
    for direction in ("half", "full"):
        converter = morvik.Converter(direction)
        report(f"[convert(s) for s in strings], to {direction}",
               best(args.runs, lambda: [converter(s) for s in strings]), upper)


def two_threads(args, text):
    converter = morvik.Converter("full")
    texts = [text, "".join([text])[:-1] + text[-1]]  # two str objects of the same content

    def in_threads():
        threads = [threading.Thread(target=converter, args=(t,)) for t in texts]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    one = best(args.runs, lambda: converter(texts[0]))
    report("one thread, one text, to full", one)
    two = best(args.runs, in_threads)
    print(f"{'two threads, two texts, to full':<52} {two:8.3f} s   {two / one:6.2f} times one")

    # Whether the GIL is free during a conversion, whatever else runs on the machine:
    # a pure-Python loop on another thread counts on meanwhile (it would stand still).
    count = [0, False]

    def spin():
        while not count[1]:
            count[0] += 1

    spinner = threading.Thread(target=spin)
    spinner.start()
    time.sleep(0.2)
    before, start = count[0], time.perf_counter()
    converter(texts[0])
    seconds, during = time.perf_counter() - start, count[0] - before
    count[1] = True
    spinner.join()
    print(f"a Python loop on another thread meanwhile: {during / 1e6:.1f} M rounds in {seconds:.3f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("file")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    whole_text(args, data, text)
    many_short(args, text)
    two_threads(args, text)


if __name__ == "__main__":
    main()
