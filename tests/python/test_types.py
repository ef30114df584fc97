"""mypy types a small use of the package from its stub and py.typed, and the errors
it should find are found. Needs the module on PYTHONPATH."""

import os
import subprocess
import unittest
from pathlib import Path

import morvik

TYPED = Path(__file__).with_name("typed") / "typed_use.py"


class Types(unittest.TestCase):
    def test_the_package_is_typed(self):
        package = Path(morvik.__file__).parent
        self.assertTrue((package / "py.typed").is_file())
        self.assertTrue((package / "__init__.pyi").is_file())

    def test_mypy_accepts_a_typed_use(self):
        env = dict(os.environ, MYPYPATH="")
        result = subprocess.run(
            ["/usr/bin/python3", "-m", "mypy", "--strict", "--warn-unused-ignores", "--no-incremental",
             "--cache-dir", os.devnull, str(TYPED)],
            capture_output=True, text=True, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Success", result.stdout)


if __name__ == "__main__":
    unittest.main()
