"""morvik-convert --check --format=sarif and --format=github.

The SARIF document is held to the required properties of the SARIF 2.1.0 schema for
every object it writes, and its fixes are applied to the files, after which --check
must find nothing. The GitHub lines are compared as the runner reads them."""

import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path
from urllib.parse import unquote

PROGRAM = os.environ["MORVIK_CONVERT"]

# What the 2.1.0 schema requires of each object the document holds (its "required"
# and "anyOf" members), and the values it allows where it names them.
REQUIRED = {
    "sarifLog": ["version", "runs"],
    "run": ["tool"],
    "tool": ["driver"],
    "toolComponent": ["name"],
    "reportingDescriptor": ["id"],
    "multiformatMessageString": ["text"],
    "result": ["message"],
    "fix": ["artifactChanges"],
    "artifactChange": ["artifactLocation", "replacements"],
    "replacement": ["deletedRegion"],
}
LEVELS = {"none", "note", "warning", "error"}
COLUMN_KINDS = {"utf16CodeUnits", "unicodeCodePoints"}


def required(test, kind, value):
    test.assertIsInstance(value, dict, kind)
    for name in REQUIRED[kind]:
        test.assertIn(name, value, f"{kind} lacks {name}")


def check_message(test, message):
    test.assertTrue("text" in message or "id" in message, "message: text or id")


def check_region(test, region):
    test.assertTrue({"startLine", "charOffset", "byteOffset"} & region.keys(), "region: a start")
    for name in ("startLine", "startColumn", "endLine", "endColumn"):
        if name in region:
            test.assertIsInstance(region[name], int)
            test.assertGreaterEqual(region[name], 1, name)


def check_artifact_location(test, location):
    test.assertIsInstance(location.get("uri"), str)
    test.assertNotIn(" ", location["uri"])  # a URI reference, percent-encoded


def check_sarif(test, log):
    required(test, "sarifLog", log)
    test.assertEqual(log["version"], "2.1.0")
    test.assertEqual(len(log["runs"]), 1)
    run = log["runs"][0]
    required(test, "run", run)
    required(test, "tool", run["tool"])
    driver = run["tool"]["driver"]
    required(test, "toolComponent", driver)
    test.assertEqual(driver["name"], "morvik-convert")
    test.assertRegex(driver["version"], r"^\d+\.\d+\.\d+\.\d+$")
    test.assertEqual(run["columnKind"], "unicodeCodePoints")
    test.assertIn(run["columnKind"], COLUMN_KINDS)
    rules = driver["rules"]
    test.assertEqual([rule["id"] for rule in rules],
                     ["letters", "digits", "punct", "space", "kana", "symbols", "hangul"])
    for rule in rules:
        required(test, "reportingDescriptor", rule)
        required(test, "multiformatMessageString", rule["shortDescription"])
        test.assertIn(rule["defaultConfiguration"]["level"], LEVELS)
    for result in run["results"]:
        required(test, "result", result)
        check_message(test, result["message"])
        test.assertIn(result["level"], LEVELS)
        test.assertEqual(rules[result["ruleIndex"]]["id"], result["ruleId"])
        test.assertRegex(result["message"]["text"], r"^(U\+[0-9A-F]{4} )+'")
        for location in result["locations"]:
            physical = location["physicalLocation"]
            test.assertTrue("artifactLocation" in physical or "address" in physical)
            check_artifact_location(test, physical["artifactLocation"])
            check_region(test, physical["region"])
        for fix in result["fixes"]:
            required(test, "fix", fix)
            test.assertGreaterEqual(len(fix["artifactChanges"]), 1)
            check_message(test, fix["description"])
            for change in fix["artifactChanges"]:
                required(test, "artifactChange", change)
                check_artifact_location(test, change["artifactLocation"])
                test.assertGreaterEqual(len(change["replacements"]), 1)
                for replacement in change["replacements"]:
                    required(test, "replacement", replacement)
                    check_region(test, replacement["deletedRegion"])
                    test.assertIsInstance(replacement["insertedContent"]["text"], str)


def apply_fixes(root, log):
    """Every replacement of every fix, the last in a file first, columns in code points."""
    edits = {}
    for result in log["runs"][0]["results"]:
        for fix in result["fixes"]:
            for change in fix["artifactChanges"]:
                for replacement in change["replacements"]:
                    edits.setdefault(change["artifactLocation"]["uri"], []).append(replacement)
    for uri, replacements in edits.items():
        path = root / unquote(uri)
        lines = path.read_text(encoding="utf-8").split("\n")
        for replacement in sorted(replacements, key=lambda r: (r["deletedRegion"]["startLine"],
                                                               r["deletedRegion"]["startColumn"]), reverse=True):
            region = replacement["deletedRegion"]
            line = lines[region["startLine"] - 1]
            start, end = region["startColumn"] - 1, region["endColumn"] - 1
            lines[region["startLine"] - 1] = line[:start] + replacement["insertedContent"]["text"] + line[end:]
        path.write_text("\n".join(lines), encoding="utf-8")
    return len(edits)


def make_tree(root):
    (root / ".git").mkdir()
    (root / ".morvik.toml").write_text(
        'direction = "full"\n'
        'add = ["kana", "symbols", "hangul"]\n'
        "\n"
        "[[overrides]]\n"
        'files = ["half/**"]\n'
        'direction = "half"\n', encoding="utf-8")
    (root / "a.txt").write_text("Hi, 1.5 ｶﾞｲﾄﾞ ¥5 ﾡ\n\"q\" \\ 100%\n", encoding="utf-8")
    (root / "half").mkdir()
    (root / "half" / "名前 with space.txt").write_text("ＡＢ，　ガイド！\n中文。\n", encoding="utf-8")
    (root / "half" / "clean.txt").write_text("nothing\n", encoding="utf-8")


def run(root, *arguments):
    return subprocess.run([PROGRAM, *arguments], cwd=root, capture_output=True)


class Sarif(unittest.TestCase):
    def test_document_and_round_trip(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            make_tree(root)
            before = run(root, "--check", "-j", "3", "--format=json", ".")
            found = run(root, "--check", "-j", "3", "--format=sarif", ".")
            self.assertEqual(found.returncode, 1, found.stderr)
            log = json.loads(found.stdout)
            check_sarif(self, log)
            results = log["runs"][0]["results"]
            # One result for each change that --check finds, at the same places.
            changes = [json.loads(line) for line in before.stdout.splitlines()]
            self.assertEqual(len(results), len(changes))
            for result, change in zip(results, changes):
                region = result["locations"][0]["physicalLocation"]["region"]
                self.assertEqual((region["startLine"], region["startColumn"]), (change["line"], change["column"]))
            self.assertIn("half/%E5%90%8D%E5%89%8D%20with%20space.txt",
                          {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results})
            by_rule = {r["ruleId"] for r in results}
            self.assertEqual(by_rule, {"letters", "digits", "punct", "space", "kana", "symbols", "hangul"})
            kana = next(r for r in results if r["message"]["text"].startswith("U+FF76 U+FF9E"))
            self.assertEqual(kana["fixes"][0]["artifactChanges"][0]["replacements"][0]["insertedContent"]["text"], "ガ")
            self.assertEqual(apply_fixes(root, log), 2)
            after = run(root, "--check", ".")
            self.assertEqual(after.returncode, 0, after.stdout.decode() + after.stderr.decode())

    def test_nothing_to_report(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            make_tree(root)
            found = run(root, "--check", "--format=sarif", "half/clean.txt")
            self.assertEqual(found.returncode, 0)
            log = json.loads(found.stdout)
            check_sarif(self, log)
            self.assertEqual(log["runs"][0]["results"], [])

    def test_columns_are_characters(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            make_tree(root)
            refused = run(root, "--check", "--format=sarif", "--columns=bytes", ".")
            self.assertEqual(refused.returncode, 2)
            self.assertIn(b"--columns", refused.stderr)
            # A columns setting gives way: SARIF's columns are characters.
            (root / ".morvik.toml").write_text('direction = "half"\ncolumns = "bytes"\n', encoding="utf-8")
            found = run(root, "--check", "--format=sarif", "half/名前 with space.txt")
            results = json.loads(found.stdout)["runs"][0]["results"]
            self.assertEqual(results[1]["locations"][0]["physicalLocation"]["region"]["startColumn"], 2)


class Github(unittest.TestCase):
    def test_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / ".git").mkdir()
            (root / "a, b:c%.txt").write_text("ｘ，\n１００％\n", encoding="utf-8")
            found = run(root, "--to-half", "--check", "--format=github", "a, b:c%.txt")
            self.assertEqual(found.returncode, 1)
            name = "a%2C b%3Ac%25.txt"
            self.assertEqual(found.stdout.decode().splitlines(), [
                f"::warning file={name},line=1,col=1,title=morvik::U+FF58 'ｘ' -> 'x'",
                f"::warning file={name},line=1,col=2,title=morvik::U+FF0C '，' -> ','",
                f"::warning file={name},line=2,col=1,title=morvik::U+FF11 '１' -> '1'",
                f"::warning file={name},line=2,col=2,title=morvik::U+FF10 '０' -> '0'",
                f"::warning file={name},line=2,col=3,title=morvik::U+FF10 '０' -> '0'",
                f"::warning file={name},line=2,col=4,title=morvik::U+FF05 '％' -> '%25'",
            ])
            self.assertIn(b"characters would change", found.stderr)

    def test_not_with_listing(self):
        refused = subprocess.run([PROGRAM, "--to-half", "--check", "--format=github", "-l", "-"],
                                 input=b"", capture_output=True)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"--format=github", refused.stderr)


if __name__ == "__main__":
    unittest.main()
