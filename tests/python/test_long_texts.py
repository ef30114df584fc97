"""Long texts: directives at and across every size the module and the library cut a
text into, and Ctrl-C during a long conversion. morvik-convert is the reference.
Needs MORVIK_CONVERT and the module on PYTHONPATH."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import unittest

import morvik

CONVERT = os.environ["MORVIK_CONVERT"]

# The sizes a text is cut at: the character filter's piece (bytes), the module's
# pieces of a str (characters), the library's chunks and the module's pieces of bytes.
PIECE_SIZES = [4096, 256 * 1024, 1024 * 1024]

# (direction, a line of the block, so that the str is stored in one, two or four
# bytes a character)
SHAPES = [
    ("half", "中文，ｘ\n"),
    ("half", "😀ｘ，\n"),
    ("full", "x, y.\n"),
]


def padding(characters):
    """ASCII lines, so that character and byte offsets agree up to the directive."""
    lines, rest = divmod(characters, 4)
    return "p,q\n" * lines + "r" * rest + ("\n" if rest else "")


def texts_at(size, line):
    """(name, text) rows whose directives stand at and across size."""
    rows = []
    for delta in (-1, 0, 1):
        disable = "# morvik-disable\n"
        block = padding(size + delta - len(disable) - 1) + disable + line * (size // len(line) + 10) \
            + "# morvik-enable\n" + line
        rows.append((f"a block from {delta:+} of {size}", block))
        directive = "# morvik-disable-next-line\n"
        next_line = padding(size + delta - len(directive) - 1) + directive + line + line
        rows.append((f"a next-line directive ending at {delta:+} of {size}", next_line))
        across = padding(size + delta - len(directive) - 10) + directive + line.strip() * 10 + "\n" + line
        rows.append((f"the line after a next-line directive across {delta:+} of {size}", across))
    long_line = line.strip() * (size // len(line.strip()) + 10) + " # morvik-disable-line\n" + line
    rows.append((f"a directive at the end of a line longer than {size}", long_line))
    return rows


# morvik-convert sees a line longer than its chunk in pieces of what each read gives,
# so for such a line the module's paths are held to each other, not to the program.
CHUNK = 1024 * 1024


def cli(args, data):
    result = subprocess.run([CONVERT, *args], input=data, capture_output=True, check=False)
    assert result.returncode in (0, 1), result.stderr
    return result.stdout


class DirectivesInLongTexts(unittest.TestCase):
    def test_the_issue_example(self):
        text = "# morvik-disable\n" + "中文，ｘ\n" * 100000 + "# morvik-enable\n"
        self.assertEqual(morvik.check(text, "half"), [])
        self.assertEqual(morvik.to_half(text), text)
        self.assertEqual(morvik.to_half(text.encode()), text.encode())

    def test_every_path_gives_what_morvik_convert_gives(self):
        for options, args in [({}, []), ({"protect": "numbers"}, ["--protect=numbers"])]:
            for size in PIECE_SIZES:
                for direction, line in SHAPES:
                    for name, text in texts_at(size, line):
                        with self.subTest(name, direction=direction, line=line, options=options):
                            data = text.encode()
                            converter = morvik.Converter(direction, **options)
                            function = morvik.to_half if direction == "half" else morvik.to_full
                            longest_line = max(len(line) for line in data.split(b"\n"))
                            expected = cli([f"--to-{direction}", *args], data) if longest_line < CHUNK \
                                else converter(data)
                            self.assertTrue(function(text, **options) == expected.decode(), "str")
                            self.assertTrue(function(data, **options) == expected, "bytes")
                            self.assertTrue(converter(text) == expected.decode(), "Converter, str")
                            changed = expected.decode()
                            # (Making a million Change tuples takes long: the smaller sizes.)
                            if len(changed) == len(text) and longest_line < CHUNK and size < CHUNK:
                                differences = sum(a != b for a, b in zip(text, changed))
                                self.assertEqual(len(converter.check(text)), differences, "check")


class NoCliffOnLongLines(unittest.TestCase):
    """A text of one line takes no more memory than the same with line breaks: the
    result, and pieces of a fixed size besides."""

    PROGRAM = textwrap.dedent("""
        import resource, sys
        import morvik
        kind, options, lines = sys.argv[1], eval(sys.argv[2]), sys.argv[3] == "lines"
        unit = {"one byte": "x", "two bytes": "ｘ", "four bytes": "😀ｘ"}[kind]
        n = 40_000_000 // len(unit)
        text = (unit * 99 + "\\n") * (n // 100) if lines else unit * n
        if options.pop("bytes", False):
            text = text.encode()
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        result = morvik.to_full(text, **options)
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print((after - before) * 1024, sys.getsizeof(result))
        """)

    def test_one_line_costs_what_many_lines_cost(self):
        for kind in ("one byte", "two bytes", "four bytes"):
            for options in ({}, {"protect": "numbers"}, {"bytes": True}):
                with self.subTest(kind, options=options):
                    grown = {}
                    for layout in ("one line", "lines"):
                        result = subprocess.run([sys.executable, "-c", self.PROGRAM, kind, repr(options),
                                                 "lines" if layout == "lines" else "line"],
                                                capture_output=True, text=True, timeout=600)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        peak, size = map(int, result.stdout.split())
                        grown[layout] = peak
                        # The result, and no more than a few dozen MB of pieces besides.
                        self.assertLess(peak, size + 48 * 2**20, layout)
                    self.assertLess(grown["one line"], grown["lines"] + 48 * 2**20)


class Interrupts(unittest.TestCase):
    def test_ctrl_c_stops_a_long_conversion(self):
        # In a process of its own, so that a conversion that did not stop ends with
        # the child, not with this test. Each case runs for several seconds unstopped.
        program = textwrap.dedent("""
            import os, signal, sys, threading, time
            import morvik
            case = sys.argv[1]
            texts = {
                "str, same length": ("ｘ" * 50_000_000, {}),
                "str of one byte a character": ("x" * 100_000_000, {}),
                "str, through the streams": ("ｘ1.5 " * 20_000_000, {"protect": "numbers"}),
                "bytes": (("ｘ1.5 " * 20_000_000).encode(), {"protect": "numbers"}),
            }
            text, options = texts[case]
            threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
            started = time.monotonic()
            try:
                for _ in range(50):
                    morvik.to_half(text, **options)
            except KeyboardInterrupt:
                print(f"{time.monotonic() - started:.1f}")
                sys.exit(0)
            sys.exit(1)
            """)
        for case in ["str, same length", "str of one byte a character", "str, through the streams", "bytes"]:
            with self.subTest(case):
                result = subprocess.run([sys.executable, "-c", program, case], capture_output=True, text=True,
                                        timeout=600)
                self.assertEqual(result.returncode, 0, result.stderr)
                # Stopped within a couple of pieces: far less than 50 conversions.
                self.assertLess(float(result.stdout), 5.0)


if __name__ == "__main__":
    unittest.main()
