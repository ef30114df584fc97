"""The morvik module against morvik-convert, which is the reference for every result,
change report and error message. Needs MORVIK_CONVERT (the program) and the module on
PYTHONPATH; MORVIK_ASAN=1 under the address sanitizer."""

import ast
import concurrent.futures
import json
import os
import pickle
import pydoc
import random
import subprocess
import sys
import textwrap
import unittest
from pathlib import Path

import morvik

CONVERT = os.environ["MORVIK_CONVERT"]
UNDER_ASAN = os.environ.get("MORVIK_ASAN") == "1"


def cli(args, data=b"", check=True):
    result = subprocess.run([CONVERT, *args], input=data, capture_output=True)
    if check and result.returncode not in (0, 1):
        raise AssertionError(f"morvik-convert {args} failed: {result.stderr!r}")
    return result


def cli_error(args):
    """The sentence morvik-convert prints for a usage error."""
    result = cli(args, check=False)
    assert result.returncode == 2, result
    first = result.stderr.decode().splitlines()[0]
    return first.removeprefix("morvik-convert: ")


def mixed_text(rng, length, alphabet):
    """Text biased towards what converts: ASCII and its full-width forms, numbers with
    separators, URLs, ideographic space and full stop, CJK, line breaks."""
    pieces = ["1.5", "3,000", "１．５", "www.x.org", "http://a.b/c(d).", "a.b@c.de", "。", "．", "\u3000",
              " ", "\r\n", "\n", "漢字", "かな"]
    widest = max(alphabet)
    pieces = [piece for piece in pieces if max(piece) <= widest]
    out = []
    while len(out) < length:
        if rng.random() < 0.2:
            out.append(rng.choice(pieces))
        else:
            out.append(rng.choice(alphabet))
    return "".join(out)


ASCII = [chr(c) for c in range(0x20, 0x7F)]
LATIN1 = ASCII + ["é", "ß", "\xa0", "ÿ"]
BMP = LATIN1 + [chr(c) for c in range(0xFF01, 0xFF5F)] + ["。", "、", "漢", "\u3000", "\uffff", "\u2029"]
ASTRAL = BMP + ["\U0001F600", "\U00020B9F", "\U0010FFFF"]
# Half-width katakana and their marks, signs and Hangul: what a fold widens.
KANA = BMP + [chr(c) for c in range(0xFF61, 0xFFA0)] + ["ﾞ", "ﾟ", "ｶﾞ", "ﾊﾟ", "￥", "￨", "ﾡ", "ガ"]

# Keyword options and the same as morvik-convert's arguments.
OPTION_SETS = [
    ({}, []),
    ({"only": ["letters", "digits"]}, ["--only=letters,digits"]),
    ({"only": "punct,space"}, ["--only=punct,space"]),
    ({"exclude": ("punct",)}, ["--except=punct"]),
    ({"keep": "()Ａ"}, ["--keep=()Ａ"]),
    ({"protect": "numbers"}, ["--protect=numbers"]),
    ({"protect": ["urls", "numbers"], "only": "letters,punct"}, ["--protect=urls,numbers", "--only=letters,punct"]),
]


class ConversionsAgainstTheCommandLine(unittest.TestCase):
    """Every kind of str storage and bytes, with each set of options, in both directions."""

    def test_same_result_as_morvik_convert(self):
        rng = random.Random(20261216)
        texts = {name: mixed_text(rng, 3000, alphabet)
                 for name, alphabet in [("ascii", ASCII), ("latin-1", LATIN1), ("bmp", BMP), ("astral", ASTRAL)]}
        # Long enough that the GIL is released on the way; then long enough to be
        # converted in pieces, with line breaks and without.
        texts["long astral"] = mixed_text(rng, 40000, ASTRAL)
        texts["pieces, latin-1"] = mixed_text(rng, 1_200_000, LATIN1)
        texts["pieces, bmp"] = mixed_text(rng, 600_000, BMP)
        texts["pieces, astral"] = mixed_text(rng, 600_000, ASTRAL)
        texts["one long line"] = mixed_text(rng, 600_000, ASTRAL).replace("\n", " ")
        texts["kana"] = mixed_text(rng, 3000, KANA)
        texts["pieces, kana"] = mixed_text(rng, 300_000, KANA)
        # A directive in a long text, which one pass over the whole text does not see.
        texts["pieces, bmp, a directive"] = (mixed_text(rng, 300_000, BMP) + "\n# morvik-disable-next-line\nＡ. a\n"
                                             + mixed_text(rng, 300_000, BMP))
        # Each storage of a str: one, two and four bytes a character.
        self.assertEqual(max(texts["ascii"] + texts["latin-1"] + texts["pieces, latin-1"]), "ÿ")
        self.assertLess(max(texts["bmp"] + texts["pieces, bmp"]), "\U00010000")
        functions = {"half": morvik.to_half, "full": morvik.to_full, "fold": morvik.fold}
        for direction in ("half", "full", "fold"):
            option_sets = OPTION_SETS + ([({"period": "fullwidth"}, ["--period=fullwidth"])] if direction == "full" else [])
            for options, args in option_sets:
                converter = morvik.Converter(direction, **options)
                for name, text in texts.items():
                    with self.subTest(direction=direction, options=options, text=name):
                        option = "--fold" if direction == "fold" else f"--to-{direction}"
                        expected = cli([option, *args], text.encode()).stdout
                        self.assertEqual(converter(text).encode(), expected)
                        self.assertEqual(converter(text.encode()), expected)
                        self.assertEqual(functions[direction](text, **options).encode(), expected)


class Conversions(unittest.TestCase):
    def test_examples(self):
        rows = [
            ("full-width to ASCII", morvik.to_half, "ＡＢＣ　１２３，ｘ。", {}, "ABC 123,x."),
            ("ASCII to full width", morvik.to_full, "Hello, world 123.", {}, "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１２３。"),
            ("only, as a list", morvik.to_half, "Ａ１，", {"only": ["letters", "digits"]}, "A1，"),
            ("only, as a string", morvik.to_half, "Ａ１，", {"only": "letters,digits"}, "A1，"),
            ("exclude", morvik.to_full, "Hi, 5.", {"exclude": "punct"}, "Ｈｉ,　５."),
            ("an empty exclude list excludes nothing", morvik.to_full, "a,", {"exclude": []}, "ａ，"),
            ("keep", morvik.to_half, "（ａ）", {"keep": "()"}, "（a）"),
            ("period fullwidth", morvik.to_full, "a.", {"period": "fullwidth"}, "ａ．"),
            ("period ideographic, given", morvik.to_full, "a.", {"period": "ideographic"}, "ａ。"),
            ("protect numbers", morvik.to_full, "直径1.5cm", {"protect": "numbers"}, "直径１．５ｃｍ"),
            ("protect urls", morvik.to_full, "see www.x.org.", {"protect": ["urls"]}, "ｓｅｅ　www.x.org。"),
            ("None is no option", morvik.to_half, "Ａ，", {"only": None, "exclude": None, "add": None}, "A,"),
            ("fold", morvik.fold, "ＡＢＣ１２３ｶﾞｲﾄﾞ", {}, "ABC123ガイド"),
            ("fold keeps the full stops", morvik.fold, "ﾃﾞｰﾀ。Done.｡", {}, "データ。Done.。"),
            ("fold, only kana", morvik.fold, "Ａｶﾞ", {"only": "kana"}, "Ａガ"),
            ("fold, a kept katakana keeps its mark", morvik.fold, "ｶﾞｷﾞ", {"keep": "ｶ"}, "ｶﾞギ"),
        ]
        for name, function, text, options, expected in rows:
            with self.subTest(name):
                self.assertEqual(function(text, **options), expected)
                self.assertEqual(function(text.encode(), **options), expected.encode())

    def test_edge_texts_pass_through_or_convert_exactly(self):
        # (name, text, what to_full gives); every str is compared with one built the
        # ordinary way, so a result stored in the wrong kind would not be equal.
        rows = [
            ("empty", "", ""),
            ("only U+10FFFF", "\U0010FFFF" * 1000, "\U0010FFFF" * 1000),
            ("lone high surrogate", "a\ud800b", "ａ\ud800ｂ"),
            ("lone low surrogate at the end", "a\udfff", "ａ\udfff"),
            ("two lone surrogates that would make a pair", "\ud83d\ude00.", "\ud83d\ude00。"),
            ("a pair the wrong way round", "\ude00\ud83d", "\ude00\ud83d"),
            ("lone surrogates beside four-byte characters", "\U0001F600\ud800\udc00 \udc00a",
             "\U0001F600\ud800\udc00\u3000\udc00ａ"),
            ("lone surrogates in a long text", "x\ud800" * 20000, "ｘ\ud800" * 20000),
            ("a long text whose result needs two bytes a character where it had one",
             "ab.\n" * 100_000, "ａｂ。\n" * 100_000),
            ("a long text with four-byte characters and lone surrogates", "x\ud800\U0001F600" * 100_000,
             "ｘ\ud800\U0001F600" * 100_000),
            ("Latin-1 only", "café ÿ", "ｃａｆé\u3000ÿ"),
            ("U+FFFF and paragraph separators", "\uffff\u2029a", "\uffff\u2029ａ"),
        ]
        for name, text, expected in rows:
            with self.subTest(name):
                result = morvik.to_full(text)
                self.assertEqual(result, expected)
                self.assertEqual(morvik.to_half(expected), morvik.to_half(text))
                self.assertEqual(morvik.Converter("full", protect="numbers")(text), expected)
        # A str must be stored in the narrowest form: one that could be narrower is not
        # equal to the same text built the ordinary way.
        narrowing = [
            ("full width to ASCII", "ＡＢ\u3000\n" * 100_000, "AB \n" * 100_000),
            ("full width to Latin-1", "Ａé\n" * 100_000, "Aé\n" * 100_000),
        ]
        for name, text, expected in narrowing:
            with self.subTest(name):
                self.assertEqual(morvik.to_half(text), expected)

    def test_invalid_utf8_passes_through_as_in_morvik_convert(self):
        # (Not starting with \xff\xfe, which morvik-convert would take for UTF-16's mark.)
        data = b"x\xff\xfe\xc0\x80 \xed\xa0\x80\xef\xbc\xa1\xf4\x90\x80\x80 \xe3\x80\n\x80\xef\xbd"
        for direction in ("half", "full"):
            with self.subTest(direction):
                self.assertEqual(morvik.Converter(direction)(data), cli([f"--to-{direction}"], data).stdout)
        self.assertEqual(morvik.to_half(data), b"x\xff\xfe\xc0\x80 \xed\xa0\x80A\xf4\x90\x80\x80 \xe3\x80\n\x80\xef\xbd")

    def test_large_texts(self):
        if os.environ.get("MORVIK_LARGE_TESTS") != "1":
            self.skipTest("a gigabyte of text runs as a test of its own (MORVIK_LARGE_TESTS=1)")
        if UNDER_ASAN:
            self.skipTest("a gigabyte under the address sanitizer is too slow and too large")
        # A piece of odd length, so that pieces end inside characters but for breaks.
        piece = ("ＡＢ　１．２，かな😀 ab\n" * 40000 + "Ｘ").encode()
        count = (1 << 30) // len(piece) + 1
        data = piece * count
        self.assertGreater(len(data), 1 << 30)
        self.assertTrue(morvik.to_half(data) == morvik.to_half(piece) * count)
        del data
        count = (1 << 28) // 5 + 1  # a str of over 1 GiB: four bytes a character
        self.assertTrue(morvik.to_half("ａ😀 ｂ\n" * count) == "a😀 b\n" * count)
        self.assertTrue(morvik.to_full("a😀 b" * count) == "ａ😀\u3000ｂ" * count)


class Checks(unittest.TestCase):
    def expected(self, direction, data):
        lines = cli([f"--to-{direction}", "--check", "--format=json"], data).stdout.decode().splitlines()
        return [(c["line"], c["column"], c["from"], c["to"]) for c in map(json.loads, lines)]

    def test_same_changes_as_morvik_convert(self):
        rng = random.Random(7)
        text = mixed_text(rng, 5000, ASTRAL)
        data = b"f\xef\xbc\x88x\xef\xbc\x89\r\n\xff\xef\xbd\x81\xf0\x9f\x98\x80 a.b\n\xed\xa0\x80\xef\xbd\x82"
        for direction in ("half", "full"):
            for name, given, raw in [("str", text, text.encode()), ("bytes", data, data)]:
                with self.subTest(direction=direction, text=name):
                    changes = morvik.check(given, direction)
                    self.assertEqual(changes, self.expected(direction, raw))
                    self.assertEqual(morvik.Converter(direction).check(given), changes)

    def test_changes_are_named_tuples(self):
        change = morvik.check("ｘ\n\ud800（", "half", only="punct")
        self.assertEqual(change, [(2, 2, "（", "(")])
        self.assertIsInstance(change[0], tuple)
        self.assertIs(type(change[0]), morvik.Change)
        self.assertEqual(morvik.Change._fields, ("line", "column", "from_", "to"))
        self.assertEqual((change[0].line, change[0].column, change[0].from_, change[0].to), (2, 2, "（", "("))
        self.assertEqual(repr(change[0]), "Change(line=2, column=2, from_='（', to='(')")
        self.assertEqual(morvik.check("", "full"), [])


OPTIONS = "only, exclude, add, keep, period, protect, unicode, syntax"
HALF_OPTIONS = "only, exclude, add, keep, protect, unicode, syntax"


class Errors(unittest.TestCase):
    def test_bad_values_raise_value_error_naming_the_keyword(self):
        # (name, call, the message, morvik-convert's arguments for the same value)
        rows = [
            ("unknown class", lambda: morvik.to_half("x", only="vowels"),
             "unknown class 'vowels' in keyword 'only'; the classes are letters, digits, punct and space, and kana, "
             "symbols and hangul", ["--to-half", "--only=vowels"]),
            ("unknown class in a list", lambda: morvik.to_full("x", exclude=["letters", "dots"]),
             "unknown class 'dots' in keyword 'exclude'; the classes are letters, digits, punct and space, and "
             "kana, symbols and hangul", ["--to-full", "--except=letters,dots"]),
            ("unknown protection", lambda: morvik.Converter("full", protect="dates"),
             "unknown protection 'dates' in keyword 'protect'; use numbers and urls", ["--to-full", "--protect=dates"]),
            ("unknown period", lambda: morvik.to_full("x", period="roman"),
             "keyword 'period' takes ideographic or fullwidth, not 'roman'", ["--to-full", "--period=roman"]),
            ("period towards half width", lambda: morvik.Converter("half", period="fullwidth"),
             "keyword 'period' works only with to_full", ["--to-half", "--period=fullwidth"]),
            ("period with unicode", lambda: morvik.Converter("full", period="fullwidth", unicode=True),
             "keyword 'unicode' cannot be combined with 'period'", ["--to-full", "--period=fullwidth", "--unicode"]),
            ("period with a fold", lambda: morvik.Converter("fold", period="fullwidth"),
             "keyword 'period' works only with to_full", ["--fold", "--period=fullwidth"]),
            ("keep with a lone surrogate", lambda: morvik.to_half("x", keep="\ud800"),
             "keyword 'keep' needs characters in valid UTF-8", ["--to-half", b"--keep=\xed\xa0\x80"]),
            ("check with a bad class", lambda: morvik.check("x", "half", only="x"),
             "unknown class 'x' in keyword 'only'; the classes are letters, digits, punct and space, and kana, "
             "symbols and hangul", ["--to-half", "--only=x"]),
        ]
        for name, call, message, args in rows:
            with self.subTest(name):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertEqual(str(raised.exception), message)
                self.assertNotIn("--", str(raised.exception))
                # The same value is refused by morvik-convert too.
                self.assertTrue(cli_error(args))

    def test_only_names_no_class(self):
        for value in ([], (), "", " , "):
            with self.subTest(value=value):
                with self.assertRaisesRegex(ValueError, r"^only names no class: give one or more of letters"):
                    morvik.to_full("x", only=value)

    def test_class_lists_with_spaces_after_commas(self):
        rows = [
            ({"only": "letters, digits"}, ["--only=letters, digits"]),
            ({"only": " letters ,digits "}, ["--only= letters ,digits "]),
            ({"exclude": "punct, space"}, ["--except=punct, space"]),
            ({"protect": "numbers, urls"}, ["--protect=numbers, urls"]),
        ]
        text = "Ａ１，　ｗｗｗ．ｘ．ｏｒｇ 1.5"
        for options, args in rows:
            with self.subTest(options=options):
                expected = cli(["--to-half", *args], text.encode()).stdout.decode()
                self.assertEqual(morvik.to_half(text, **options), expected)
                self.assertEqual(morvik.to_half(text, **{k: v.replace(" ", "") for k, v in options.items()}),
                                 expected)

    def test_bad_direction(self):
        for call in (lambda: morvik.Converter("sideways"), lambda: morvik.check("x", "HALF")):
            with self.assertRaisesRegex(ValueError, r"^direction must be 'half', 'full' or 'fold', not '"):
                call()

    def test_unknown_keywords_name_the_accepted_ones(self):
        rows = [
            ("to_half", lambda: morvik.to_half("x", kana=True),
             f"to_half() got an unexpected keyword argument 'kana'; it takes {HALF_OPTIONS}"),
            ("to_half takes no period", lambda: morvik.to_half("x", period="fullwidth"),
             f"to_half() got an unexpected keyword argument 'period'; it takes {HALF_OPTIONS}"),
            ("to_full", lambda: morvik.to_full("x", colour="red"),
             f"to_full() got an unexpected keyword argument 'colour'; it takes {OPTIONS}"),
            ("check", lambda: morvik.check("x", "half", periods="x"),
             f"check() got an unexpected keyword argument 'periods'; it takes {OPTIONS}"),
            ("Converter", lambda: morvik.Converter("half", kana=True),
             f"Converter() got an unexpected keyword argument 'kana'; it takes {OPTIONS}"),
            ("Converter.check", lambda: morvik.Converter("half").check("x", only="letters"),
             "Converter.check() got an unexpected keyword argument 'only'; it takes only the text"),
        ]
        for name, call, message in rows:
            with self.subTest(name):
                with self.assertRaises(TypeError) as raised:
                    call()
                self.assertEqual(str(raised.exception), message)

    def test_wrong_types_raise_type_error(self):
        rows = [
            ("text an int", lambda: morvik.to_half(5), "text must be str or bytes, not int"),
            ("text a bytearray", lambda: morvik.Converter("full")(bytearray(b"a")), "not bytearray"),
            ("check of None", lambda: morvik.check(None, "half"), "not NoneType"),
            ("class list an int", lambda: morvik.to_half("x", only=5), "only must be a str or a list of str"),
            ("class list of ints", lambda: morvik.to_half("x", protect=[1]), "protect must be a str or a list"),
            ("keep as bytes", lambda: morvik.to_half("x", keep=b"()"), "keep must be a str, not bytes"),
            ("unicode not a bool", lambda: morvik.to_full("x", unicode="yes"), "unicode must be a bool"),
            ("direction not a str", lambda: morvik.Converter(1), "direction must be a str"),
            ("options given by position", lambda: morvik.to_half("x", "letters"),
             "to_half() takes 1 positional argument but 2 were given"),
            ("no text", lambda: morvik.to_full(), "to_full() missing required argument: 'text'"),
            ("no direction", lambda: morvik.Converter(only="letters"),
             "Converter() missing required argument: 'direction'"),
            ("text twice", lambda: morvik.to_half("x", text="y"), "to_half() got multiple values for argument 'text'"),
            ("text given by keyword", lambda: morvik.Converter("half")(text="x"), "one positional argument"),
            ("a Converter never set up", lambda: morvik.Converter.__new__(morvik.Converter)("x"), "not set up"),
        ]
        for name, call, message in rows:
            with self.subTest(name):
                with self.assertRaises(TypeError) as raised:
                    call()
                self.assertIn(message, str(raised.exception))


class Converters(unittest.TestCase):
    def test_repr_pickle_and_direction(self):
        converter = morvik.Converter("full", only=["letters"], period="fullwidth")
        self.assertEqual(repr(converter), "morvik.Converter('full', only=['letters'], period='fullwidth')")
        self.assertEqual(converter.direction, "full")
        copy = pickle.loads(pickle.dumps(converter))
        self.assertEqual(repr(copy), repr(converter))
        self.assertEqual(copy("a.1"), converter.convert("a.1"))
        self.assertEqual(copy("a.1"), "ａ.1")
        fold = pickle.loads(pickle.dumps(morvik.Converter("fold", exclude="letters")))
        self.assertEqual((repr(fold), fold.direction), ("morvik.Converter('fold', exclude='letters')", "fold"))
        self.assertEqual(fold("Ａ１ｶﾞ"), "Ａ1ガ")

    def test_a_subclass_converts_as_its_base(self):
        class Shouting(morvik.Converter):
            pass

        self.assertEqual(Shouting("half")("ＡＢ"), "AB")
        self.assertEqual(Shouting("full").convert("ab"), "ａｂ")

    def test_many_threads_at_once_give_the_single_thread_results(self):
        rng = random.Random(3)
        # Long texts, so that the GIL is released while they convert.
        texts = [mixed_text(rng, 50000, alphabet) for alphabet in (LATIN1, BMP, ASTRAL)]
        texts += [text.encode() for text in texts]
        converters = [morvik.Converter("full"), morvik.Converter("half", protect="numbers")]
        expected = [[converter(text) for text in texts] for converter in converters]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = {(c, t, round_): pool.submit(converters[c], texts[t])
                       for c in range(len(converters)) for t in range(len(texts)) for round_ in range(4)}
            for (c, t, _), future in futures.items():
                self.assertEqual(future.result(), expected[c][t])


class ClassesFromTheKanaOptions(unittest.TestCase):
    """add= and unicode=True are passed to the library's parser as --add and --unicode;
    these tests run once the library knows them."""

    def skip_unless_known(self, option, call):
        try:
            call()
        except ValueError as error:
            if str(error) == f"unknown option '{option}'":
                self.skipTest(f"the library's parser does not take {option} yet")
            raise

    def test_add(self):
        self.skip_unless_known("--add", lambda: morvik.Converter("full", add="kana"))
        text = "ｶﾞｲﾄﾞﾌﾞｯｸ a."
        self.assertEqual(morvik.to_full(text, add="kana").encode(), cli(["--to-full", "--add=kana"], text.encode()).stdout)
        self.assertEqual(morvik.to_full(text, add=["kana"]), morvik.to_full(text, add="kana"))
        self.assertEqual(morvik.to_full("ｶﾞｲﾄﾞﾌﾞｯｸ", only="kana"), "ガイドブック")
        self.assertEqual(morvik.check("xｶﾞ", "full", add="kana")[1], (1, 2, "ｶﾞ", "ガ"))

    def test_unicode(self):
        self.skip_unless_known("--unicode", lambda: morvik.Converter("full", unicode=True))
        text = "ｶﾞ a. ．。"
        for direction, function in (("full", morvik.to_full), ("half", morvik.to_half)):
            with self.subTest(direction):
                self.assertEqual(function(text, unicode=True).encode(),
                                 cli([f"--to-{direction}", "--unicode"], text.encode()).stdout)


class Markdown(unittest.TestCase):
    DOCUMENT = "# Title\n\nSee `code`, [the docs](http://a.b/c) and **this**.\n\n```\nx = 1\n```\n"

    def test_same_as_morvik_convert(self):
        for direction, function in (("full", morvik.to_full), ("half", morvik.to_half)):
            text = self.DOCUMENT if direction == "full" else morvik.to_full(self.DOCUMENT, syntax="markdown")
            with self.subTest(direction):
                expected = cli([f"--to-{direction}", "--syntax=markdown"], text.encode()).stdout
                self.assertEqual(function(text, syntax="markdown").encode(), expected)
                self.assertEqual(function(text.encode(), syntax="markdown"), expected)
                self.assertEqual(morvik.Converter(direction, syntax="markdown")(text).encode(), expected)

    def test_converts_text_only(self):
        self.assertEqual(morvik.to_full("# Hi `a`\n", syntax="markdown"), "# Ｈｉ　`a`\n")
        self.assertEqual(morvik.to_half("＊重要＊\n", syntax="markdown"), "＊重要＊\n")
        self.assertEqual(morvik.check("# Ａ\n", "half", syntax="markdown"), [(1, 3, "Ａ", "A")])

    def test_a_long_document_is_one_document(self):
        # Longer than the pieces that plain text is converted in: a fence opened in
        # the first piece still holds the last line.
        text = "```\n" + "a\n" * 300000 + "```\nb\n"
        self.assertEqual(morvik.to_full(text, syntax="markdown"), text[:-2] + "ｂ\n")
        self.assertEqual(morvik.to_full(text.encode(), syntax="markdown"), (text[:-2] + "ｂ\n").encode())

    def test_bad_syntax(self):
        with self.assertRaises(ValueError) as raised:
            morvik.to_full("a", syntax="rst")
        self.assertEqual(str(raised.exception), "keyword 'syntax' takes text, markdown or auto, not 'rst'")
        cli_error(["--to-full", "--syntax=rst"])  # refused by morvik-convert too


class OutOfMemory(unittest.TestCase):
    def test_memory_error_and_the_module_goes_on(self):
        # In a child with its address space limited. Under the sanitizer, whose shadow
        # memory rules out such a limit, a cap on single allocations instead; there a
        # failing C++ new ends the process (the sanitizer's new never throws), so only
        # the results that Python allocates can fail.
        script = textwrap.dedent("""
            import os, resource, morvik
            under_asan = os.environ.get("MORVIK_ASAN") == "1"
            lines = ("a" * 999 + "\\n") * (56 << 10)
            data = lines.encode()
            line = "a" * (48 << 20)
            full = "\\uff41" * (16 << 20)
            if not under_asan:
                size = int(open("/proc/self/statm").read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
                resource.setrlimit(resource.RLIMIT_AS, (size + (96 << 20),) * 2)
            calls = [lambda: morvik.to_full(lines), lambda: morvik.to_full(data)]
            if not under_asan:
                calls += [lambda: morvik.to_full(line), lambda: morvik.check(full, "half")]
            for call in calls:
                try:
                    call()
                    print("no error")
                except MemoryError:
                    print("MemoryError")
            print(morvik.to_full("ok"))
        """)
        env = dict(os.environ)
        if UNDER_ASAN:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1:max_allocation_size_mb=64"
        result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        failing = 2 if UNDER_ASAN else 4
        self.assertEqual(result.stdout.split("\n"), ["MemoryError"] * failing + ["ｏｋ", ""], result.stderr)


class Detection(unittest.TestCase):
    """morvik.detect names what morvik-convert --encoding=auto reads, in Python's words."""

    SAMPLES = [
        ("商品名,カナ,単価\r\n1001,ｼｬﾝﾌﾟｰ,398\r\n1002,ﾘﾝｽ,398\r\n", "cp932", "CP932"),
        ("これは古いＵｎｉｘの日本語ファイルです。\n", "euc_jp", "EUC-JP"),
        ("这是一个简体中文的测试文件，全角字母ＡＢＣ。\n", "gbk", "GB18030"),
        ("這是一個繁體中文的測試檔案，全形字母ＡＢＣ。\n", "big5", "BIG5"),
        ("압축을 해제합니다. 메시지를 보여준다.\n", "euc_kr", "EUC-KR"),
    ]

    def test_names_that_read_the_text_back(self):
        for text, codec, name in self.SAMPLES:
            with self.subTest(name):
                raw = text.encode(codec)
                self.assertEqual(morvik.detect(raw), name)
                self.assertEqual(raw.decode(morvik.detect(raw)), text)
                summary = cli(["--to-half", "--encoding=auto"], raw).stderr.decode()
                self.assertIn(f"read in {name} (1)", summary)

    def test_marks_are_the_encodings_not_text(self):
        text = "品名,Ａ\r\n"
        for raw, name in [(("\ufeff" + text).encode("utf-8"), "UTF-8-SIG"), (text.encode("utf-16"), "UTF-16"),
                          (text.encode("utf-8"), "UTF-8")]:
            with self.subTest(name):
                self.assertEqual(morvik.detect(raw), name)
                self.assertEqual(raw.decode(name), text)
        self.assertEqual(morvik.detect(b"plain ASCII\n"), "UTF-8")

    def test_not_sure_is_none(self):
        rng = random.Random(7)
        noise = bytes(rng.randrange(1, 256) for _ in range(4096))
        for raw in ["東京都千代田区\n".encode("euc_jp"), noise]:
            self.assertIsNone(morvik.detect(raw))

    def test_bytes_only(self):
        with self.assertRaises(TypeError):
            morvik.detect("ｶﾅ")


class Settings(unittest.TestCase):
    """morvik.settings and Converter.from_settings on a small tree, with morvik-convert
    reading the same files as the reference."""

    def setUp(self):
        import tempfile
        self.root = Path(tempfile.mkdtemp())
        self.addCleanup(__import__("shutil").rmtree, self.root)
        (self.root / ".git").mkdir()
        (self.root / ".morvik.toml").write_text(
            'direction = "half"\n'
            'only = ["punct"]\n'
            'period = "fullwidth"\n'
            'exclude = ["vendor"]\n'
            "\n"
            "[[overrides]]\n"
            'files = ["docs/**"]\n'
            'only = "letters,punct"\n'
            'keep = "()"\n', encoding="utf-8")
        (self.root / "docs").mkdir()
        (self.root / "web").mkdir()
        (self.root / "web" / "pyproject.toml").write_text(
            '[tool.morvik]\ndirection = "full"\nunicode = true\n', encoding="utf-8")
        self.text = "Ａ，（ｂ）. x.\n"
        for name in ("src/a.txt", "docs/a.txt", "web/a.txt"):
            (self.root / name).parent.mkdir(exist_ok=True)
            (self.root / name).write_text(self.text, encoding="utf-8")

    def test_settings_that_apply(self):
        rows = [
            ("src/a.txt", {"direction": "half", "only": ["punct"], "period": "fullwidth", "exclude": ["vendor"]}),
            ("docs/a.txt", {"direction": "half", "only": ["letters,punct"], "period": "fullwidth",
                            "exclude": ["vendor"], "keep": "()"}),
            ("web/a.txt", {"direction": "full", "unicode": True}),
            ("web", {"direction": "full", "unicode": True}),
        ]
        for path, expected in rows:
            with self.subTest(path):
                self.assertEqual(morvik.settings(self.root / path), expected)
        outside = Path(__import__("tempfile").mkdtemp())
        self.addCleanup(outside.rmdir)
        (outside / ".git").mkdir()
        self.assertEqual(morvik.settings(str(outside / "x.txt")), {})
        (outside / ".git").rmdir()

    def test_converters_as_the_command_line(self):
        for path in ("src/a.txt", "docs/a.txt", "web/a.txt"):
            with self.subTest(path):
                converter = morvik.Converter.from_settings(self.root / path)
                expected = subprocess.run([CONVERT, path], cwd=self.root, capture_output=True, check=True).stdout
                self.assertEqual(converter(self.text).encode(), expected)
                self.assertEqual(pickle.loads(pickle.dumps(converter))(self.text), converter(self.text))
        # The direction given goes over the settings' (and '.' is then no business of period).
        full = morvik.Converter.from_settings(self.root / "src/a.txt", direction="full")
        expected = subprocess.run([CONVERT, "--to-full", "src/a.txt"], cwd=self.root, capture_output=True).stdout
        self.assertEqual(full(self.text).encode(), expected)
        self.assertEqual(repr(morvik.Converter.from_settings(self.root / "docs/a.txt")),
                         "morvik.Converter('half', only=['letters,punct'], keep='()')")

    def test_wrong_settings(self):
        rows = [
            ("only = [\"vowels\"]\n", ":1:8: in key 'only': unknown class 'vowels'"),
            ("colour = true\n", ":1:1: unknown key 'colour'"),
            ("unicode = true\nperiod = \"fullwidth\"\ndirection = \"full\"\n", ":2:10: in key 'period'"),
            ("only = [\n", ":1:10: "),
        ]
        for text, message in rows:
            with self.subTest(text):
                (self.root / ".morvik.toml").write_text(text, encoding="utf-8")
                # Keys that do not go together are the converter's business.
                calls = [morvik.Converter.from_settings] + ([] if "period" in message else [morvik.settings])
                for call in calls:
                    with self.assertRaises(ValueError) as raised:
                        call(self.root / "src/a.txt")
                    self.assertIn(".morvik.toml" + message, str(raised.exception))
        (self.root / ".morvik.toml").write_text("only = [\"punct\"]\n", encoding="utf-8")
        with self.assertRaisesRegex(ValueError, "no direction"):
            morvik.Converter.from_settings(self.root / "src/a.txt")


class Documentation(unittest.TestCase):
    def test_help_shows_every_name_with_its_signature(self):
        shown = pydoc.render_doc(morvik, renderer=pydoc.plaintext)
        for signature in ["to_half(text, *, only=None", "to_full(text, *, only=None", "fold(text, *, only=None",
                          "check(text, direction, **options)",
                          "class Converter", "Converter(direction, **options)", "class Change", "detect(data)",
                          "settings(path)", "Converter.from_settings(path, direction=None)"]:
            self.assertIn(signature, shown)
        for name in ["to_half", "to_full", "fold", "check", "Converter", "Change", "detect", "settings"]:
            self.assertTrue(getattr(morvik, name).__doc__, name)
        # Every class of characters and every keyword.
        for word in ["letters", "digits", "punct", "space", "kana", "symbols", "hangul", "only", "exclude", "add",
                     "keep", "period", "protect", "unicode", "morvik.pandas"]:
            self.assertIn(word, shown)

    def test_stub_names_what_the_module_has(self):
        stub = ast.parse(Path(morvik.__file__).with_name("__init__.pyi").read_text())
        public = {name for name in dir(morvik) if not name.startswith("_")}
        in_stub = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
        self.assertEqual(in_stub, public)
        # Every keyword the stub gives the functions, with its default, is taken.
        for node in stub.body:
            if isinstance(node, ast.FunctionDef) and node.name in ("to_half", "to_full", "fold"):
                keywords = {arg.arg: ast.literal_eval(default)
                            for arg, default in zip(node.args.kwonlyargs, node.args.kw_defaults)}
                keywords.pop("unicode", None)
                keywords.pop("syntax", None)
                with self.subTest(node.name):
                    self.assertEqual(getattr(morvik, node.name)("Ａa.", **keywords),
                                     getattr(morvik, node.name)("Ａa."))


if __name__ == "__main__":
    unittest.main()
