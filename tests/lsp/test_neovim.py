"""A real client: Neovim, headless, starts morvik-convert --lsp, waits for its
diagnostics, applies the fix-all and writes the file, which must then hold what
morvik-convert -i makes of it."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("MORVIK_CONVERT", "morvik-convert")
NVIM = shutil.which("nvim")
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "neovim_fixall.lua")

# Characters beyond the BMP before changes, so that Neovim's UTF-16 columns and the
# UTF-8 text differ.
DOCUMENTS = [
    ("chinese.txt", "𠀋你好，世界！ＡＢＣ１２３\n第二行：没有问题\n\n最后（一行）。\n",
     {"direction": "half"}, ["--to-half"]),
    ("japanese.md", "# 𩸽（ほっけ）\n\nガイド１２３！ＯＫ\n// morvik-disable-next-line\nそのまま：ＯＫ\n",
     {"direction": "half", "add": ["kana"]}, ["--to-half", "--add=kana"]),
    ("to-full.txt", "𠀋 Hello, world 1.5\n", {"direction": "full", "protect": "numbers"},
     ["--to-full", "--protect=numbers"]),
]


@unittest.skipUnless(NVIM, "Neovim is not installed")
class Neovim(unittest.TestCase):
    def test_fix_all_then_write(self):
        for name, text, options, args in DOCUMENTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                edited = os.path.join(directory, name)
                reference = os.path.join(directory, "reference-" + name)
                for path in (edited, reference):
                    with open(path, "w", encoding="utf-8", newline="") as file:
                        file.write(text)
                subprocess.run([PROGRAM, *args, "-i", reference], check=True)
                env = dict(os.environ, MORVIK_FILE=edited, MORVIK_OPTIONS=json.dumps(options),
                           XDG_CONFIG_HOME=directory, XDG_DATA_HOME=directory, XDG_STATE_HOME=directory,
                           XDG_CACHE_HOME=directory, HOME=directory)
                result = subprocess.run([NVIM, "--headless", "--clean", "-i", "NONE", "-n",
                                         "-c", "luafile " + SCRIPT],
                                        env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
                with open(edited, "rb") as file, open(reference, "rb") as expected:
                    self.assertEqual(file.read().decode("utf-8"), expected.read().decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
