"""examples/dask/morvik_dask.py on a LocalCluster of 2 worker processes: every file of
a tree and every value of a dataframe column against morvik-convert's output. Needs
MORVIK_CONVERT, MORVIK_EXAMPLES (the examples folder) and the module on PYTHONPATH."""

import json
import os
import random
import subprocess
import sys
import tempfile
import time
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
        for direction, options, args in [("half", {}, ["--to-half"]),
                                         ("full", {"protect": "numbers,urls"}, ["--to-full", "--protect=numbers,urls"])]:
            with self.subTest(options=options):
                target = self.folder / ("out-" + direction)
                results = morvik_dask.convert_tree(self.client, self.folder / "in", target, direction, options)
                self.assertEqual(sorted(r[1] for r in results), [str(f) for f in files])
                self.assertNotIn("failed", [r[0] for r in results])
                for file in files:
                    converted = target / file.relative_to(self.folder / "in")
                    expected = cli(args + [str(file)], b"")
                    self.assertEqual(converted.read_bytes(), expected, str(file))
                    status = dict((r[1], r[0]) for r in results)[str(file)]
                    self.assertEqual(status, "unchanged" if expected == file.read_bytes() else "converted")

    def test_dataframe_column_equals_morvik_converts_output(self):
        rng = random.Random(12)
        values = [random_line(rng) for _ in range(3000)]
        frame = dd.from_pandas(pd.DataFrame({"id": range(len(values)), "text": values}), npartitions=6)
        result = morvik_dask.convert_column(frame, "text", "half").compute()
        self.assertEqual(list(result["id"]), list(range(len(values))))
        expected = cli(["--to-half"], "\n".join(values).encode()).decode().split("\n")
        self.assertEqual(list(result["text"]), expected)

    def script(self, address, *args, cwd=None):
        return subprocess.run([sys.executable, str(EXAMPLE), "--scheduler", address, *args],
                              capture_output=True, text=True, timeout=300, cwd=cwd)

    def test_the_script_with_every_option_and_relative_paths(self):
        files = make_tree(self.folder / "in", random.Random(13))
        address = self.cluster.scheduler_address
        # (the script's options, morvik-convert's)
        rows = [
            (["--to-half"], ["--to-half"]),
            (["--to-full", "--add=kana", "--keep=x", "--except=space"], ["--to-full", "--add=kana", "--keep=x",
                                                                         "--except=space"]),
            (["--to-half", "--unicode", "--only=letters, digits"], ["--to-half", "--unicode",
                                                                    "--only=letters,digits"]),
        ]
        for index, (options, args) in enumerate(rows):
            with self.subTest(options=options):
                result = self.script(address, *options, "tree", "in", f"out{index}", cwd=self.folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, r"^\d+ converted, \d+ unchanged, 0 failed")
                for file in files:
                    self.assertEqual((self.folder / f"out{index}" / file.relative_to(self.folder / "in")).read_bytes(),
                                     cli(args + [str(file)], b""), str(file))

    def test_csv_columns_in_their_encoding_and_honest_reports(self):
        (self.folder / "csv").mkdir()
        pd.DataFrame({"text": ["Ａ，ｂ", "x 1.5", ""]}).to_csv(self.folder / "csv" / "a.csv", index=False)
        pd.DataFrame({"text": ["ｘ"]}).to_csv(self.folder / "csv" / "b.csv", index=False)
        pd.DataFrame({"text": ["plain"]}).to_csv(self.folder / "csv" / "c.csv", index=False)
        (self.folder / "sjis").mkdir()
        (self.folder / "sjis" / "orders.csv").write_bytes("text\nｼｬﾝﾌﾟｰ１２３\n".encode("cp932"))
        address = self.cluster.scheduler_address
        result = self.script(address, "--to-full", "--period=fullwidth", "column", "csv/*.csv", "text", "out",
                             cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 converted, 1 unchanged, 0 failed", result.stdout)
        table = pd.read_csv(self.folder / "out" / "a.csv", keep_default_na=False)
        self.assertEqual(list(table["text"]), ["Ａ，ｂ", "ｘ　１．５", ""])
        # Not UTF-8: the file and the option are named, the status is 1.
        result = self.script(address, "--to-half", "column", "sjis/orders.csv", "text", "out2", cwd=self.folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn("orders.csv' is not valid utf-8 text", result.stderr)
        self.assertIn("--encoding", result.stderr)
        self.assertIn("0 converted, 0 unchanged, 1 failed", result.stdout)
        for encoding in ("cp932", "auto"):
            with self.subTest(encoding):
                result = self.script(address, f"--encoding={encoding}", "--to-half", "column", "sjis/orders.csv",
                                     "text", f"out-{encoding}", cwd=self.folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                data = (self.folder / f"out-{encoding}" / "orders.csv").read_bytes().decode("cp932")
                self.assertEqual(data.splitlines(), ["text", "ｼｬﾝﾌﾟｰ123"])

    def test_bad_options_are_refused_before_any_work(self):
        result = self.script(self.cluster.scheduler_address, "--to-half", "--only=dots", "tree", "in", "out",
                             cwd=self.folder)
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown class 'dots'", result.stderr)


class RealCluster(unittest.TestCase):
    """A `dask scheduler` and two `dask worker` processes on 127.0.0.1, started in a
    folder of their own, as on machines of a real cluster."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="morvik-cluster-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        (self.folder / "cluster").mkdir()
        (self.folder / "work").mkdir()
        scheduler_file = self.folder / "cluster" / "scheduler.json"
        common = dict(cwd=self.folder / "cluster", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", "0",
                                            "--dashboard-address", ":0", "--scheduler-file", str(scheduler_file)],
                                           **common)]
        for process in self.processes:
            self.addCleanup(process.wait, 30)
            self.addCleanup(process.terminate)
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.address = json.loads(scheduler_file.read_text())["address"]
        for _ in range(2):
            worker = subprocess.Popen(["dask", "worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
                                       "--no-dashboard"], **common)
            self.addCleanup(worker.wait, 30)
            self.addCleanup(worker.terminate)
        with Client(self.address) as client:
            client.wait_for_workers(2, timeout=60)

    def test_a_tree_on_a_real_cluster(self):
        files = make_tree(self.folder / "work" / "in", random.Random(14))
        result = subprocess.run([sys.executable, str(EXAMPLE), "--scheduler", self.address, "--to-half",
                                 "tree", "in", "out"], capture_output=True, text=True, timeout=300,
                                cwd=self.folder / "work")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(", 0 failed", result.stdout)
        for file in files:
            self.assertEqual((self.folder / "work" / "out" / file.relative_to(self.folder / "work" / "in")).read_bytes(),
                             cli(["--to-half", str(file)], b""))
        # Nothing was written where the workers run.
        self.assertEqual(sorted(p.name for p in (self.folder / "cluster").iterdir()), ["scheduler.json"])


if __name__ == "__main__":
    unittest.main()
