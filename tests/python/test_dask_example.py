"""examples/dask/morvik_dask.py on a LocalCluster of 2 worker processes: every file of
a tree and every value of a dataframe column against morvik-convert's output. Needs
MORVIK_CONVERT, MORVIK_EXAMPLES (the examples folder) and the module on PYTHONPATH."""

import os
import random
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import dask.dataframe as dd
import pandas as pd
from dask.distributed import Client, LocalCluster

import morvik

EXAMPLE = Path(os.environ["MORVIK_EXAMPLES"], "dask", "morvik_dask.py")
sys.path.insert(0, str(EXAMPLE.parent))
import morvik_dask  # noqa: E402

CONVERT = os.environ["MORVIK_CONVERT"]


def cli(args, data):
    result = subprocess.run([CONVERT, *args], input=data, capture_output=True, check=True)
    return result.stdout


def random_line(rng):
    words = ["Ｍｏｒｖｉｋ", "ｘ＝１．５，", "漢字かな", "a.b", "1,000.5", "www.x.org", "\U0001F600", "\u3000", "ＡＢ", "hello", "。"]
    return " ".join(rng.choice(words) for _ in range(rng.randint(0, 12)))


def make_tree(root, rng):
    """Nested folders of text files: empty, CR LF, invalid UTF-8, one of a few MB."""
    files = {}
    for i in range(24):
        folder = root.joinpath(*[f"d{rng.randint(0, 2)}" for _ in range(rng.randint(0, 3))])
        lines = [random_line(rng) for _ in range(rng.randint(0, 50))]
        files[folder / f"f{i}.txt"] = "\r\n".join(lines).encode() if i % 3 == 0 else "\n".join(lines).encode()
    files[root / "empty.txt"] = b""
    files[root / "d0" / "invalid.txt"] = b"\xff\xef\xbc\xa1\xed\xa0\x80a.b\xe3\x80\n\xc0\x80"
    files[root / "big.txt"] = "\n".join(random_line(rng) for _ in range(40000)).encode()
    for path, data in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return sorted(files)


class DaskExample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="morvik-dask-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])

    def test_two_worker_processes(self):
        workers = self.client.scheduler_info()["workers"]
        self.assertEqual(len(workers), 2)
        pids = self.client.run(os.getpid)
        self.assertEqual(len(set(pids.values()) - {os.getpid()}), 2)

    def test_tree_files_equal_morvik_converts_output(self):
        files = make_tree(self.folder / "in", random.Random(11))
        for options, args in [({"direction": "half"}, ["--to-half"]),
                              ({"direction": "full", "protect": "numbers,urls"}, ["--to-full", "--protect=numbers,urls"])]:
            with self.subTest(options=options):
                target = self.folder / ("out-" + options["direction"])
                written = morvik_dask.convert_tree(self.client, morvik.Converter(**options), self.folder / "in", target)
                self.assertEqual(sorted(written), [str(target / f.relative_to(self.folder / "in")) for f in files])
                for file in files:
                    converted = target / file.relative_to(self.folder / "in")
                    self.assertEqual(converted.read_bytes(), cli(args + [str(file)], b""), str(file))

    def test_dataframe_column_equals_morvik_converts_output(self):
        rng = random.Random(12)
        values = [random_line(rng) for _ in range(3000)]
        frame = dd.from_pandas(pd.DataFrame({"id": range(len(values)), "text": values}), npartitions=6)
        result = morvik_dask.convert_column(frame, "text", morvik.Converter("half")).compute()
        self.assertEqual(list(result["id"]), list(range(len(values))))
        expected = cli(["--to-half"], "\n".join(values).encode()).decode().split("\n")
        self.assertEqual(list(result["text"]), expected)

    def test_the_script_at_a_scheduler_address(self):
        files = make_tree(self.folder / "in", random.Random(13))
        (self.folder / "table.csv").write_text(pd.DataFrame({"text": ["Ａ，ｂ", "x 1.5", ""]}).to_csv(index=False))
        address = self.cluster.scheduler_address
        for args in (["--to-half", "tree", str(self.folder / "in"), str(self.folder / "out")],
                     ["--to-full", "--period=fullwidth", "column", str(self.folder / "table.csv"), "text",
                      str(self.folder / "csv")]):
            result = subprocess.run([sys.executable, str(EXAMPLE), "--scheduler", address, *args],
                                    capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
        for file in files:
            self.assertEqual((self.folder / "out" / file.relative_to(self.folder / "in")).read_bytes(),
                             cli(["--to-half", str(file)], b""))
        table = pd.read_csv(self.folder / "csv" / "part-0.csv", keep_default_na=False)
        self.assertEqual(list(table["text"]), ["Ａ，ｂ", "ｘ　１．５", ""])


if __name__ == "__main__":
    unittest.main()
