"""The project's .pre-commit-hooks.yaml through Debian's pre-commit: try-repo on a
throwaway git repository, with the hooks' repository a local clone (no network). The
hooks take the direction and the files left out from the repository's .morvik.toml."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

PROGRAM = Path(os.environ["MORVIK_CONVERT"])
HOOKS = Path(os.environ["MORVIK_HOOKS"])


def git(folder, *arguments):
    subprocess.run(["git", "-c", "user.name=Test", "-c", "user.email=test@example.org",
                    "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false", *arguments],
                   cwd=folder, check=True, capture_output=True)


class PreCommit(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        # The hooks' repository: the project's hooks file alone.
        self.hooks = self.folder / "hooks"
        self.hooks.mkdir()
        shutil.copy(HOOKS, self.hooks / ".pre-commit-hooks.yaml")
        git(self.hooks, "init", "-q")
        git(self.hooks, "add", ".")
        git(self.hooks, "commit", "-q", "-m", "hooks")
        # A project that wants ASCII punctuation, with a vendored folder left as it is.
        self.project = self.folder / "project"
        (self.project / "vendor").mkdir(parents=True)
        (self.project / ".morvik.toml").write_text(
            'direction = "half"\nonly = ["punct", "space"]\nexclude = ["vendor"]\n', encoding="utf-8")
        (self.project / "a.c").write_text("f（x）;\n", encoding="utf-8")
        (self.project / "clean.txt").write_text("plain\n", encoding="utf-8")
        (self.project / "vendor" / "v.c").write_text("g（y）;\n", encoding="utf-8")
        (self.project / "logo.png").write_bytes(b"\x89PNG\r\n\x1a\n\x00\x00" + "（".encode())
        git(self.project, "init", "-q")
        git(self.project, "add", ".")
        self.environment = dict(os.environ,
                                PATH=f"{PROGRAM.parent}{os.pathsep}{os.environ['PATH']}",
                                PRE_COMMIT_HOME=str(self.folder / "cache"),
                                GIT_CONFIG_NOSYSTEM="1",
                                HOME=str(self.folder))

    def try_repo(self, hook):
        return subprocess.run(["pre-commit", "try-repo", str(self.hooks), hook, "--all-files"],
                              cwd=self.project, env=self.environment, capture_output=True, text=True)

    def test_check_then_fix(self):
        checked = self.try_repo("morvik-check")
        self.assertEqual(checked.returncode, 1, checked.stdout + checked.stderr)
        self.assertIn("a.c:1:2: U+FF08 '（' -> '('", checked.stdout)
        self.assertIn("a.c:1:4: U+FF09 '）' -> ')'", checked.stdout)
        self.assertNotIn("vendor", checked.stdout.replace("excluded", ""))

        fixed = self.try_repo("morvik-fix")
        self.assertEqual(fixed.returncode, 1, fixed.stdout + fixed.stderr)  # files were modified
        self.assertIn("files were modified by this hook", fixed.stdout)
        self.assertEqual((self.project / "a.c").read_text(encoding="utf-8"), "f(x);\n")
        self.assertEqual((self.project / "vendor" / "v.c").read_text(encoding="utf-8"), "g（y）;\n")
        self.assertEqual((self.project / "logo.png").read_bytes(), b"\x89PNG\r\n\x1a\n\x00\x00" + "（".encode())

        git(self.project, "add", ".")
        again = self.try_repo("morvik-check")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)


if __name__ == "__main__":
    unittest.main()
