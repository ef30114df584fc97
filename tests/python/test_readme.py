"""Every Python snippet of README.md runs, and what its comments say a line gives is
what it gives. Snippets that name a cluster's address run against a LocalCluster, and
/shared/ is a folder of this test's. Needs the module on PYTHONPATH and README (the
file)."""

import ast
import os
import re
import tempfile
import unittest
from pathlib import Path

README = Path(os.environ.get("MORVIK_README", Path(__file__).resolve().parents[2] / "README.md"))
ADDRESS = "tcp://10.0.0.5:8786"


def python_snippets():
    return re.findall(r"```python\n(.*?)```", README.read_text(encoding="utf-8"), re.S)


def claimed_results(snippet):
    """(expression, the value its comment names) for lines such as `f(x)   # 'y'`."""
    for line in snippet.splitlines():
        code, _, comment = line.partition("  # ")
        if not comment:
            continue
        try:
            ast.parse(code.strip(), mode="eval")
        except SyntaxError:
            continue  # an assignment or an import
        for claim in (comment.strip(), comment.split("  (")[0].strip()):
            try:
                yield code.strip(), ast.literal_eval(claim)
                break
            except (ValueError, SyntaxError):
                continue


class Snippets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.snippets = python_snippets()
        cls.folder = tempfile.TemporaryDirectory(prefix="morvik-readme-")
        cls.root = Path(cls.folder.name)
        (cls.root / "notes.txt").write_text("ＡＢＣ，１。\n", encoding="utf-8")
        data = cls.root / "shared" / "data"
        data.mkdir(parents=True)
        (data / "a.csv").write_text("id,text\n1,ＡＢＣ\n2,ｘ１\n", encoding="utf-8")
        (data / "b.csv").write_text("id,text\n3,ｙ\n", encoding="utf-8")
        (cls.root / "shared" / "out").mkdir()
        # The settings that the settings snippet describes, at the root of a repository.
        (cls.root / ".git").mkdir()
        (cls.root / ".morvik.toml").write_text(
            'direction = "half"\nonly = ["punct", "space"]\nexclude = ["vendor"]\n\n'
            '[[overrides]]\nfiles = ["docs/**/*.md"]\nonly = ["letters", "punct"]\nkeep = "()"\n', encoding="utf-8")
        for name in ("docs/guide.md", "src/main.c"):
            (cls.root / name).parent.mkdir(exist_ok=True)
            (cls.root / name).write_text("ＡＢＣ\n", encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_there_are_snippets(self):
        self.assertGreaterEqual(len(self.snippets), 3)

    def run_snippet(self, snippet, address=None):
        code = snippet.replace("/shared/", f"{self.root}/shared/")
        if address:
            code = code.replace(ADDRESS, address)
        namespace = {"__name__": "readme_snippet"}
        cwd = os.getcwd()
        os.chdir(self.root)
        try:
            exec(compile(code, "README.md", "exec"), namespace)
            for expression, claimed in claimed_results(code):
                with self.subTest(expression):
                    self.assertEqual(eval(expression, namespace), claimed)
        finally:
            client = namespace.get("client")
            if client is not None:
                client.close()
            os.chdir(cwd)

    def test_every_snippet(self):
        for index, snippet in enumerate(self.snippets):
            with self.subTest(snippet=index):
                if ADDRESS not in snippet:
                    self.run_snippet(snippet)
                    continue
                from dask.distributed import LocalCluster

                with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
                    self.run_snippet(snippet, cluster.scheduler_address)
                written = sorted((self.root / "shared" / "out").glob("part-*.csv"))
                self.assertTrue(written)
                text = "".join(path.read_text(encoding="utf-8") for path in written)
                self.assertIn("ABC", text)
                self.assertIn("x1", text)


if __name__ == "__main__":
    unittest.main()
