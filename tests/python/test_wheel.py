"""The wheel that the `wheel` target wrote into the build's dist/ folder: pip installs it,
offline, into a fresh virtual environment of Debian's Python, where the module works.
Needs MORVIK_DIST (the folder), MORVIK_VERSION and MORVIK_MODULE (the module's file name)."""

import os
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

DIST = Path(os.environ["MORVIK_DIST"])
VERSION = os.environ["MORVIK_VERSION"]
MODULE = os.environ["MORVIK_MODULE"]


def run(command, **kwargs):
    # Nothing of the build tree on the path, and pip never asks an index.
    env = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    return subprocess.run(command, capture_output=True, text=True, env=env, **kwargs)


class Wheel(unittest.TestCase):
    def setUp(self):
        wheels = sorted(DIST.glob(f"morvik-{VERSION}-*.whl"))
        self.assertEqual(len(wheels), 1, wheels)
        self.wheel = wheels[0]

    def test_it_holds_the_module_and_its_stub_for_this_python(self):
        self.assertRegex(self.wheel.name, rf"^morvik-{VERSION}-cp\d+-cp\d+-linux_\w+\.whl$")
        with zipfile.ZipFile(self.wheel) as wheel:
            names = set(wheel.namelist())
        for name in (MODULE, "__init__.py", "__init__.pyi", "pandas.py", "py.typed"):
            self.assertIn("morvik/" + name, names)
        self.assertIn(f"morvik-{VERSION}.dist-info/METADATA", names)

    def test_pip_installs_it_into_a_fresh_virtual_environment(self):
        with tempfile.TemporaryDirectory(prefix="morvik-venv-") as folder:
            venv = Path(folder, "venv")
            made = run(["/usr/bin/python3", "-m", "venv", str(venv)])
            self.assertEqual(made.returncode, 0, made.stderr)
            python = str(venv / "bin" / "python")
            installed = run([python, "-m", "pip", "install", "--no-cache-dir", str(self.wheel)])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            used = run([python, "-c", "import morvik; print(morvik._morvik.__file__); print(morvik.__version__); "
                                      "print(morvik.to_full('Hi, 1.5', protect='numbers'))"], cwd=folder)
            self.assertEqual(used.returncode, 0, used.stderr)
            file, version, converted = used.stdout.splitlines()
            self.assertTrue(Path(file).is_relative_to(venv), file)
            self.assertEqual(Path(file).name, MODULE)
            self.assertTrue(Path(file).with_name("__init__.pyi").is_file())
            self.assertEqual((version, converted), (VERSION, "Ｈｉ，　１．５"))


if __name__ == "__main__":
    unittest.main()
