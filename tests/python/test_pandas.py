"""morvik.pandas: the .morvik accessor of pandas and dask Series against the module's
own Converter, value by value. Needs the module on PYTHONPATH."""

import math
import unittest

import pandas as pd

import morvik
import morvik.pandas

try:
    import dask
    import dask.dataframe as dd
except ImportError:  # dask is optional
    dd = None


def same_values(test, got, expected):
    test.assertEqual(len(got), len(expected))
    for a, b in zip(got, expected):
        if isinstance(b, float) and math.isnan(b):
            test.assertTrue(isinstance(a, float) and math.isnan(a), a)
        else:
            test.assertIs(type(a), type(b))
            test.assertTrue(a is b if b is None or b is pd.NA else a == b, (a, b))


# (name, values, dtype)
SERIES = [
    ("str with None, NaN and pd.NA", ["ＡＢＣ　１", None, "ｘ，ｙ", float("nan"), pd.NA, ""], object),
    ("pandas' string dtype", ["ＡＢ", None, "ｘ。"], "string"),
    ("values with line breaks", ["ａ\nｂ", "ｃ\r\nｄ", "ｅ"], object),
    ("a directive in one value only", ["ａ # morvik-disable-next-line", "ｂ", "ｃ"], object),
    ("bytes", ["ＡＢ".encode(), None, "ｘ".encode()], object),
    ("all missing", [None, float("nan")], object),
    ("empty", [], object),
    ("numbers and URLs", ["1.5 www.x.org", "ｘ 3,000."], object),
]


class Accessor(unittest.TestCase):
    def test_same_as_the_converter_value_by_value_missing_kept(self):
        for options in ({}, {"only": "letters, digits"}, {"protect": "numbers,urls"}):
            for direction in ("half", "full"):
                converter = morvik.Converter(direction, **options)
                for name, values, dtype in SERIES:
                    with self.subTest(name, direction=direction, options=options):
                        series = pd.Series(values, dtype=dtype, index=range(10, 10 + len(values)))
                        got = getattr(series.morvik, f"to_{direction}")(**options)
                        self.assertEqual(got.dtype, series.dtype)
                        self.assertEqual(list(got.index), list(series.index))
                        expected = [v if v is None or v is pd.NA or (isinstance(v, float) and math.isnan(v))
                                    else converter(v) for v in series.tolist()]
                        same_values(self, got.tolist(), expected)
                        self.assertEqual(series.tolist()[:1], pd.Series(values, dtype=dtype).tolist()[:1])

    def test_one_call_for_a_column_of_str(self):
        calls = []
        real = morvik.Converter

        class Counting(real):
            def __call__(self, text):
                calls.append(text)
                return super().__call__(text)

        morvik.Converter = Counting
        try:
            got = pd.Series(["ＡＢ", None, "ｃ"] * 1000).morvik.to_half()
        finally:
            morvik.Converter = real
        self.assertEqual(len(calls), 1)
        self.assertEqual(got.tolist()[:3], ["AB", None, "c"])

    def test_bad_options_raise_as_the_module_does(self):
        series = pd.Series(["ａ"])
        with self.assertRaisesRegex(TypeError, "unexpected keyword argument 'kana'"):
            series.morvik.to_half(kana=True)
        with self.assertRaisesRegex(ValueError, "keyword 'only'"):
            series.morvik.to_full(only="vowels")


@unittest.skipIf(dd is None, "dask is not installed")
class DaskAccessor(unittest.TestCase):
    def test_same_as_pandas(self):
        series = pd.Series(["ＡＢＣ　１", None, "ｘ，ｙ", float("nan"), "ｚ"] * 3)
        frame = dd.from_pandas(series, npartitions=3)
        with dask.config.set(scheduler="synchronous"):
            for direction, options in (("half", {}), ("full", {"protect": "numbers"})):
                with self.subTest(direction):
                    got = getattr(frame.morvik, f"to_{direction}")(**options).compute()
                    same_values(self, got.tolist(), getattr(series.morvik, f"to_{direction}")(**options).tolist())


if __name__ == "__main__":
    unittest.main()
