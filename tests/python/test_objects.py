"""Converter objects made every way Python allows: by __new__ alone, as subclasses,
through every pickle protocol and copy, set up twice, given a bad state. Each method
of each either works or raises a Python exception; none may crash the interpreter, so
the walks run in a child process. Needs the module on PYTHONPATH."""

import copy
import pickle
import subprocess
import sys
import textwrap
import unittest

import morvik


class Shouting(morvik.Converter):
    """A subclass with attributes of its own."""

    def __init__(self, direction, **options):
        super().__init__(direction, **options)
        self.volume = 11


class Plain(morvik.Converter):
    pass


WALK = textwrap.dedent("""
    import copy, pickle, sys
    import morvik

    class Sub(morvik.Converter):
        pass

    # Arguments that each method would take on a converter that is set up.
    CALLS = {
        "__call__": ("ａ",), "convert": ("ａ",), "check": ("ａ",), "__init__": ("half",),
        "__setstate__": (("half", {}),), "__reduce_ex__": (2,), "__reduce__": (), "__getstate__": (),
        "__repr__": (), "__str__": (), "__format__": ("",), "__sizeof__": (), "__dir__": (),
        "__eq__": (None,), "__ne__": (None,), "__hash__": (),
    }
    for cls in (morvik.Converter, Sub):
        names = [name for name in dir(cls) if callable(getattr(cls, name)) and name not in
                 ("__class__", "__new__", "__init_subclass__", "__subclasshook__", "__delattr__", "__setattr__",
                  "__getattribute__", "__lt__", "__le__", "__gt__", "__ge__")]
        for name in names + ["direction", "pickle", "copy", "deepcopy"]:
            obj = cls.__new__(cls)
            try:
                if name == "direction":
                    obj.direction
                elif name == "pickle":
                    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
                        pickle.dumps(obj, protocol)
                elif name in ("copy", "deepcopy"):
                    getattr(copy, name)(obj)
                else:
                    getattr(obj, name)(*CALLS.get(name, ()))
                outcome = "works"
            except Exception as error:
                outcome = type(error).__name__
            print(cls.__name__, name, outcome, flush=True)
    """)


class ObjectsNotSetUp(unittest.TestCase):
    def test_every_method_raises_or_works_never_crashes(self):
        result = subprocess.run([sys.executable, "-c", WALK], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        outcomes = {tuple(line.split()[:2]): line.split()[2] for line in result.stdout.splitlines()}
        # What needs a converter raises TypeError; setting one up works.
        for cls in ("Converter", "Sub"):
            for name in ("__call__", "convert", "check", "__repr__", "__str__", "__reduce_ex__", "__reduce__",
                         "__getstate__", "direction", "pickle", "copy", "deepcopy"):
                with self.subTest(cls=cls, name=name):
                    self.assertEqual(outcomes[(cls, name)], "TypeError")
            for name in ("__init__", "__setstate__"):
                with self.subTest(cls=cls, name=name):
                    self.assertEqual(outcomes[(cls, name)], "works")

    def test_set_up_by_init_after_new(self):
        converter = morvik.Converter.__new__(morvik.Converter)
        converter.__init__("full", period="fullwidth")
        self.assertEqual(converter("a."), "ａ．")


class SetUpTwice(unittest.TestCase):
    def test_a_second_init_or_setstate_raises(self):
        for cls in (morvik.Converter, Plain, Shouting):
            for second in (lambda c: c.__init__("full"), lambda c: c.__setstate__(("full", {}))):
                with self.subTest(cls=cls.__name__):
                    converter = cls("half")
                    with self.assertRaisesRegex(TypeError, "set up already"):
                        second(converter)
                    self.assertEqual(converter("ａ"), "a")
                    self.assertEqual(converter.direction, "half")


class BadStates(unittest.TestCase):
    def test_setstate_raises_type_or_value_error(self):
        rows = [
            ("a number", 5, TypeError),
            ("a tuple with a number first", (5, {}), TypeError),
            ("options that are no dict", ("half", [1]), TypeError),
            ("one field", ("half",), TypeError),
            ("four fields", ("half", {}, {}, {}), TypeError),
            ("attributes that are no dict", ("half", {}, 3), TypeError),
            ("an unknown direction", ("sideways", {}), ValueError),
            ("an unknown keyword", ("half", {"kana": True}), TypeError),
            ("a bad value", ("half", {"only": "dots"}), ValueError),
        ]
        for name, state, error in rows:
            with self.subTest(name):
                converter = morvik.Converter.__new__(morvik.Converter)
                with self.assertRaises(error):
                    converter.__setstate__(state)
                # Still not set up: a good state sets it up.
                converter.__setstate__(("half", {"only": "letters"}))
                self.assertEqual(converter("Ａ１"), "A１")


class PickleAndCopy(unittest.TestCase):
    def test_every_protocol_and_copy_give_the_same_converter(self):
        made = [
            morvik.Converter("full", period="fullwidth", protect=["numbers"]),
            Plain("half", only="letters"),
            Shouting("full", keep="!"),
        ]
        copies = [lambda c, p=p: pickle.loads(pickle.dumps(c, p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
        copies += [copy.copy, copy.deepcopy]
        for converter in made:
            for index, make_copy in enumerate(copies):
                with self.subTest(type(converter).__name__, way=index):
                    again = make_copy(converter)
                    self.assertIs(type(again), type(converter))
                    self.assertEqual(repr(again), repr(converter))
                    self.assertEqual(again.direction, converter.direction)
                    self.assertEqual(again("Ａ1.5 x! ｙ"), converter("Ａ1.5 x! ｙ"))
                    self.assertEqual(vars(again) if hasattr(again, "__dict__") else None,
                                     vars(converter) if hasattr(converter, "__dict__") else None)


if __name__ == "__main__":
    unittest.main()
