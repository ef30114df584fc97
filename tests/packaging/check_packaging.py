#!/usr/bin/env python3
"""Checks what a Linux installation of Morvik is made of: the manual pages, the AppStream
metadata, the bash completion and the Debian package. Standard library only; the tools
are Debian's (groff, man-db, appstream, bash-completion, dpkg-dev, lintian).

    check_packaging.py --source-dir DIR --build-dir DIR --work-dir DIR
                       [--manual-page PROGRAM=PAGE.1 ...]
                       [--translated-page LANGUAGE:PROGRAM=PAGE.1 ...]
                       [--catalog-dir DIR] TestCase
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

APP_ID = "org.morvik.Morvik"
ARGS = None  # filled in by main()

# Lintian warnings that the package keeps on purpose, each with its reason (the same list
# is in docs/development.md), as {"tag [file]": "reason"}. Errors are never kept.
KEPT_WARNINGS = {
}


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def build(*parts):
    return Path(ARGS.build_dir).joinpath(*parts)


def work(*parts):
    return Path(ARGS.work_dir).joinpath(*parts)


def program(name):
    return {"morvik": build("src", "app", "morvik"),
            "morvik-convert": build("src", "cli", "morvik-convert")}[name]


def help_options(help_text):
    """The long and short options an option list of --help names, as "--to-full", "-h"."""
    options = set()
    for line in help_text.splitlines():
        match = re.match(r"\s+(-[^\s].*?)(\s{2,}|$)", line)
        if match:
            options.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", match.group(1)))
    return options


def manual_pages():
    pages = {}
    for item in ARGS.manual_page:
        name, _, page = item.partition("=")
        pages[name] = Path(page)
    return pages


def translated_pages():
    """{(language, program): page} of the manual pages in other languages."""
    pages = {}
    for item in ARGS.translated_page:
        key, _, page = item.partition("=")
        language, _, name = key.partition(":")
        pages[(language, name)] = Path(page)
    return pages


# The locale each translated page's language runs in, and its names for the sections
# NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS and EXAMPLES.
LANGUAGES = {
    "zh_CN": ("zh_CN.UTF-8", ["名称", "概述", "描述", "退出状态", "示例"]),
    "zh_TW": ("zh_TW.UTF-8", ["名稱", "概要", "說明", "結束狀態", "範例"]),
    "ja": ("ja_JP.UTF-8", ["名前", "書式", "説明", "終了ステータス", "例"]),
}

# The catalogs of the installed package and of the build tree hold these languages.
CATALOG_LANGUAGES = ["zh_CN", "zh_TW", "ja"]


class ManualPages(unittest.TestCase):
    def test_groff_finds_nothing_to_warn_about(self):
        for name, page in manual_pages().items():
            with self.subTest(page=name):
                command = ["groff", "-ww", "-man", "-z"]
                if not page.read_bytes().isascii():
                    # Characters beyond ASCII, as in a --help's examples, need the input
                    # read as UTF-8 and the terminal device man uses: PostScript fonts
                    # have no full-width glyphs.
                    command += ["-k", "-Tutf8"]
                result = run(command + [str(page)])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")

    def test_man_shows_every_section_and_every_option_of_the_help(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", QT_QPA_PLATFORM="offscreen")
        for name, page in manual_pages().items():
            with self.subTest(page=name):
                shown = run(["man", "-l", str(page) + ".gz"], env=env)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                lines = shown.stdout.splitlines()
                for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"]:
                    self.assertIn(section, lines)
                self.assertRegex(shown.stdout, r"\n\s+" + re.escape(name) + r"\s+-\s+\w")

                help_text = run([str(program(name)), "--help"], env=env).stdout
                options = help_options(help_text)
                self.assertIn("--help", options)
                for option in options:
                    self.assertRegex(shown.stdout, r"(?m)^\s+(.*\s)?" + re.escape(option) + r"\b",
                                     f"{option} of --help is not in {name}(1)")


    def test_translated_pages_render_without_warnings_and_show_the_translated_help(self):
        self.assertEqual({language for language, _ in translated_pages()}, set(LANGUAGES))
        for (language, name), page in translated_pages().items():
            locale, sections = LANGUAGES[language]
            with self.subTest(language=language, page=name):
                # groff once looped for ever on a narrow line it could not break.
                for width in ["46", "60", "80"]:
                    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=width)
                    shown = run(["man", "--warnings", "-l", str(page) + ".gz"], env=env, timeout=60)
                    self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                lines = shown.stdout.splitlines()
                for section in sections:
                    self.assertIn(section, lines)
                self.assertRegex(shown.stdout, r"\n\s+" + re.escape(name) + r"\s+-\s+\w")

                env = dict(os.environ, LC_ALL=locale, MORVIK_LOCALEDIR=ARGS.catalog_dir,
                           QT_QPA_PLATFORM="offscreen")
                help_text = run([str(program(name)), "--help"], env=env).stdout
                self.assertFalse(help_text.isascii(), help_text)
                # The first sentence of the description, as man shows it.
                first = help_text.splitlines()[1].split("。")[0].replace(" ", "")
                self.assertIn(first, "".join(shown.stdout.split()))
                for option in help_options(help_text):
                    self.assertRegex(shown.stdout, r"(?m)^\s+(.*\s)?" + re.escape(option) + r"\b",
                                     f"{option} of --help is not in the {language} {name}(1)")


    def test_each_section_once_and_each_description_whole(self):
        pages = dict(manual_pages())
        pages.update({f"{name} ({language})": page for (language, name), page in translated_pages().items()})
        for name, page in pages.items():
            with self.subTest(page=name):
                source = page.read_text(encoding="utf-8")
                headings = re.findall(r"(?m)^\.SH (.*)$", source)
                self.assertEqual(len(headings), len(set(headings)), headings)
                # An option tag followed by a paragraph of its own splits its description.
                self.assertNotRegex(source, r"\n\.[HT]P\n[^\n]*\\-[^\n]*\n\.IP\n")

    def test_examples_stand_under_examples(self):
        page = manual_pages()["morvik-convert"].read_text(encoding="utf-8")
        sections = dict(re.findall(r"(?ms)^\.SH \"?([^\n\"]*)\"?\n(.*?)(?=^\.SH |\Z)", page))
        for command in [r"\-\-encoding=auto docs/", r"\-\-check \-j 4 docs/"]:
            self.assertIn(command, sections["EXAMPLES"])
            self.assertNotIn(command, sections["ENCODINGS"] + sections["EXIT STATUS"])


class Readme(unittest.TestCase):
    def test_no_table_is_broken_by_a_blank_line(self):
        for name in ["README.md", "README.zh-CN.md"]:
            lines = Path(ARGS.source_dir, name).read_text(encoding="utf-8").splitlines()
            for i in range(1, len(lines) - 2):
                # A row after a blank line, with no header rule below it, is text.
                new_table = re.match(r"\|[-: |]+\|$", lines[i + 2]) is not None
                broken = lines[i].strip() == "" and lines[i - 1].startswith("|") and lines[i + 1].startswith("|")
                self.assertFalse(broken and not new_table, f"{name}:{i + 2}: {lines[i + 1]}")


# The sections of morvik-convert(1) beyond what --help gives, and their names in each
# translated page, which holds every one of them.
CONVERT_SECTIONS = {
    "zh_CN": {"FULL STOP": "句号", "PROTECTION": "保护", "SEARCHING DIRECTORIES": "遍历目录",
              "DIRECTIVES": "指令", "ENCODINGS": "编码", "SIGNALS": "信号", "EXAMPLES": "示例",
              "SEE ALSO": "参见"},
    "zh_TW": {"FULL STOP": "句號", "PROTECTION": "保護", "SEARCHING DIRECTORIES": "走訪目錄",
              "DIRECTIVES": "指令", "ENCODINGS": "編碼", "SIGNALS": "訊號", "EXAMPLES": "範例",
              "SEE ALSO": "參閱"},
    "ja": {"FULL STOP": "句点", "PROTECTION": "保護", "SEARCHING DIRECTORIES": "ディレクトリの走査",
           "DIRECTIVES": "指示", "ENCODINGS": "エンコーディング", "SIGNALS": "シグナル", "EXAMPLES": "例",
           "SEE ALSO": "関連項目"},
}

# Kana, kanji and the CJK punctuation that joins them.
CJK = "[\u3001\u3002\u3040-\u30ff\u4e00-\u9fff\uff08\uff09\uff0c\uff1a\uff1b]"


def sections(page_source):
    """The .SH names of a page's source, unquoted."""
    return [name.strip('"') for name in re.findall(r"(?m)^\.SH (.+)$", page_source)]


def examples(page_source):
    """The example blocks (.EX ... .EE) of a page's source."""
    return re.findall(r"(?ms)^\.EX\n(.*?)^\.EE$", page_source)


class TranslatedManualPages(unittest.TestCase):
    """morvik-convert(1) in Chinese and Japanese, as complete and as well set as in English."""

    def setUp(self):
        self.english = manual_pages()["morvik-convert"].read_text()
        self.pages = {language: page.read_text() for (language, name), page in translated_pages().items()
                      if name == "morvik-convert"}
        self.assertEqual(set(self.pages), set(CONVERT_SECTIONS))

    def test_every_section_and_example_of_the_english_page(self):
        english_sections = set(sections(self.english))
        for language, source in self.pages.items():
            with self.subTest(language=language):
                for english, translated in CONVERT_SECTIONS[language].items():
                    if english in english_sections:
                        self.assertIn(translated, sections(source))
                self.assertEqual(sorted(set(examples(source))), sorted(set(examples(self.english))))

    def test_no_space_between_chinese_or_japanese_characters(self):
        for language, source in self.pages.items():
            # A tag of a list (.TP) stands apart from its text by design.
            tags = re.findall(r"(?m)^\.TP\n(?:\.B )?(.+)$", source)
            for width in ["60", "80"]:
                with self.subTest(language=language, width=width):
                    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=width)
                    shown = run(["man", "-l", str(translated_pages()[(language, "morvik-convert")])], env=env)
                    for line in shown.stdout.splitlines():
                        text = line.strip()
                        if any(text.startswith(re.sub(r"\\f[BIR]|\\", "", tag) + " ") for tag in tags):
                            continue
                        self.assertNotRegex(text, CJK + " " + CJK)

    def test_descriptions_stay_in_one_paragraph(self):
        # help2man makes a description that starts with an option a paragraph of its own
        # (.HP), and the rest of one that starts on the option's line and goes on less
        # indented another (.IP).
        for language, source in self.pages.items():
            with self.subTest(language=language):
                self.assertNotIn("\n.HP\n", source)
                self.assertNotIn("\n.IP\n", source)

    def test_dated_as_these_languages_write_dates(self):
        for language, source in self.pages.items():
            with self.subTest(language=language):
                header = re.search(r'(?m)^\.TH \S+ "1" "([^"]*)"', source)
                self.assertRegex(header.group(1), r"^\d{4}年([1-9]|1[0-2])月$")

    def test_japanese_files_from_windows_are_named_cp932(self):
        for language, source in self.pages.items():
            with self.subTest(language=language):
                encodings = source.split(f'.SH "{CONVERT_SECTIONS[language]["ENCODINGS"]}"')[1].split(".SH")[0]
                self.assertIn("CP932", encodings)
                self.assertIn("SHIFT_JIS", encodings)  # named as the one not to take


def readme_commands(text):
    """The morvik-convert command lines of a README's code blocks, without their comments."""
    commands = []
    for line in text.splitlines():
        command = re.sub(r"^\s{4,}(\$ )?", "", line) if line.startswith("    ") else ""
        if re.match(r"(morvik-convert|echo|printf) ", command):
            commands.append(re.sub(r"\s+#.*$", "", command))
    return commands


class ChineseReadme(unittest.TestCase):
    """README.zh-CN.md, shipped beside README.md, is the same guide."""

    def setUp(self):
        self.english = Path(ARGS.source_dir, "README.md").read_text()
        self.chinese = Path(ARGS.source_dir, "README.zh-CN.md").read_text()

    def test_it_has_every_section(self):
        # The same number of sections and subsections, in the same order.
        def levels(text):
            return re.findall(r"(?m)^(##+) ", text)
        self.assertEqual(levels(self.chinese), levels(self.english))

    def test_it_shows_every_command_of_the_english_one(self):
        for command in readme_commands(self.english):
            self.assertIn(command, self.chinese)

    def test_japanese_files_from_windows_are_cp932(self):
        self.assertIn("来自 Windows 的日文文件是 CP932", self.chinese)
        self.assertNotRegex(self.chinese, r"Shift_JIS 等编码")


class Metainfo(unittest.TestCase):
    path = None

    @classmethod
    def setUpClass(cls):
        cls.path = Path(ARGS.source_dir, "resources", APP_ID + ".metainfo.xml")

    def test_appstreamcli_validates_it(self):
        result = run(["appstreamcli", "validate", "--no-net", str(self.path)])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_it_launches_the_desktop_file_and_names_the_first_release(self):
        import xml.etree.ElementTree as ET
        root = ET.parse(self.path).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        launchable = root.findtext("launchable[@type='desktop-id']")
        # The desktop file is generated from its template into the build tree.
        self.assertTrue(Path(ARGS.build_dir, "resources", launchable).is_file(), launchable)
        self.assertIn("1.0.0", [r.get("version") for r in root.iter("release")])
        self.assertIsNotNone(root.find("content_rating"))
        self.assertIsNotNone(root.find("screenshots/screenshot/image"))


class Completion(unittest.TestCase):
    """Completes command lines as bash would split them, with the script as installed."""

    def complete(self, line, cwd):
        line = "morvik-convert " + line
        # bash splits at blanks, and also makes each '=' a word of its own.
        words = [w for token in line.split(" ") for w in re.split(r"(=)", token) if w]
        script = f"""
            source /usr/share/bash-completion/bash_completion
            source "$1"
            COMP_LINE=$2; COMP_POINT=${{#COMP_LINE}}
            shift 2
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            _morvik_convert morvik-convert "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
            printf '%s\\n' "${{COMPREPLY[@]}}"
        """
        env = dict(os.environ, PATH=f"{program('morvik-convert').parent}:{os.environ['PATH']}")
        completion = Path(ARGS.source_dir, "packaging", "morvik-convert.bash")
        result = run(["bash", "-c", script, "bash", str(completion), line, *words],
                     cwd=cwd, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(filter(None, result.stdout.splitlines()))

    def test_completions(self):
        folder = work("completion")
        shutil.rmtree(folder, ignore_errors=True)
        (folder / "notes-dir").mkdir(parents=True)
        (folder / "notes.txt").write_text("")
        (folder / "other.txt").write_text("")
        cases = [
            ("direction options from --help", "--to-", ["--to-full", "--to-half"]),
            ("file and folder names", "--to-half no", ["notes-dir", "notes.txt"]),
            ("a file name after --", "-- ot", ["other.txt"]),
            ("a value after --period=", "--to-full --period=id", ["ideographic"]),
            ("the next class of a list", "--to-half --only=letters,d", ["letters,digits"]),
            ("an encoding iconv knows", "--to-half --encoding=GB1803", ["GB18030"]),
            ("auto among the encodings to read", "--to-half --encoding=au", ["auto"]),
            ("an encoding to write", "--to-half --output-encoding=CP932", ["CP932"]),
            ("no auto for writing", "--to-half --output-encoding=au", []),
            ("the new option from --help", "--to-half --output-", ["--output-encoding="]),
        ]
        for name, line, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.complete(line, folder), expected)


def expected_packages():
    return ["morvik"] + (["python3-morvik"] if ARGS.python_module else [])


def deb_path(package="morvik"):
    debs = sorted(work("deb").glob(f"{package}_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one {package} package in {work('deb')}, found {debs}")
    return debs[0]


def control_fields(deb):
    fields = run(["dpkg-deb", "--field", str(deb)]).stdout
    return dict(re.findall(r"^(\S+): ((?:.*)(?:\n .*)*)", fields, re.M))


def file_list(deb):
    listing = run(["dpkg-deb", "--contents", str(deb)]).stdout
    files = {line.split()[-1].removeprefix(".") for line in listing.splitlines()
             if not line.startswith("d")}
    return files, listing


def skip_without_python_module(test):
    if not ARGS.python_module:
        test.skipTest("this build has no Python module")


class DebianPackage(unittest.TestCase):
    """Builds the package with CPack, as a developer would, and checks what is in it."""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(work("deb"), ignore_errors=True)
        result = run(["cpack", "-G", "DEB", "--config", str(build("CPackConfig.cmake")),
                      "-B", str(work("deb"))])
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
        cls.deb = deb_path()
        cls.fields = control_fields(cls.deb)

    def test_one_run_makes_each_package_with_the_version_and_architecture(self):
        names = sorted(deb.name for deb in work("deb").glob("*.deb"))
        self.assertEqual(names, [f"{package}_{ARGS.version}_amd64.deb" for package in expected_packages()])

    def test_control_fields(self):
        self.assertEqual(self.fields["Package"], "morvik")
        self.assertEqual(self.fields["Version"], ARGS.version)
        self.assertEqual(self.fields["Architecture"], "amd64")
        self.assertEqual(self.fields["Section"], "utils")
        self.assertEqual(self.fields["Priority"], "optional")
        self.assertRegex(self.fields["Maintainer"], r"^[^<>]+ <[^@\s]+@[^@\s]+>$")
        synopsis, *extended = self.fields["Description"].split("\n")
        self.assertTrue(synopsis and len(synopsis) < 80)
        self.assertGreaterEqual(len(extended), 2)
        self.assertTrue(all(line.startswith(" ") and len(line) <= 80 for line in extended))

    def test_dependencies_are_computed_from_the_programs_plus_font_and_platform(self):
        depends = {d.split()[0] for d in self.fields["Depends"].split(", ")}
        # dpkg-shlibdeps found these in the two programs' ELF headers.
        self.assertTrue({"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                         "libqt6widgets6"} <= depends, depends)
        self.assertTrue({"fonts-noto-cjk", "qt6-qpa-plugins"} <= depends, depends)

    def test_file_list(self):
        files, listing = file_list(self.deb)
        hicolor = "/usr/share/icons/hicolor/{0}x{0}/apps/" + APP_ID + ".png"
        expected = {
            "/usr/bin/morvik",
            "/usr/bin/morvik-convert",
            f"/usr/share/applications/{APP_ID}.desktop",
            f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
            "/usr/share/bash-completion/completions/morvik-convert",
            "/usr/share/doc/morvik/copyright",
            "/usr/share/doc/morvik/changelog.gz",
            "/usr/share/doc/morvik/README.md.gz",
            "/usr/share/doc/morvik/README.zh-CN.md.gz",
            *(hicolor.format(size) for size in [16, 24, 32, 48, 128]),
            *(f"/usr/share/man/man1/{name}.1.gz" for name in manual_pages()),
            *(f"/usr/share/man/{language}/man1/{name}.1.gz" for language, name in translated_pages()),
            *(f"/usr/share/locale/{language}/LC_MESSAGES/morvik-convert.mo" for language in CATALOG_LANGUAGES),
        }
        self.assertEqual(files, expected)
        for line in listing.splitlines():
            self.assertIn(" root/root ", line)


class PythonPackage(unittest.TestCase):
    """python3-morvik: the module and its stub where Debian's Python 3 looks."""

    def setUp(self):
        skip_without_python_module(self)
        self.deb = deb_path("python3-morvik")
        self.fields = control_fields(self.deb)

    def test_control_fields(self):
        self.assertEqual(self.fields["Package"], "python3-morvik")
        self.assertEqual(self.fields["Version"], ARGS.version)
        self.assertEqual(self.fields["Architecture"], "amd64")
        self.assertEqual(self.fields["Section"], "python")
        synopsis, *extended = self.fields["Description"].split("\n")
        self.assertTrue(synopsis and len(synopsis) < 80)
        self.assertIn("Python", synopsis)
        self.assertTrue(all(line.startswith(" ") and len(line) <= 80 for line in extended))

    def test_dependencies_are_this_python_and_the_libraries_the_module_uses(self):
        depends = self.fields["Depends"].split(", ")
        major, minor = sys.version_info[:2]
        self.assertIn(f"python3 (>= {major}.{minor}~)", depends)
        self.assertIn(f"python3 (<< {major}.{minor + 1})", depends)
        names = {d.split()[0] for d in depends}
        self.assertTrue({"libc6", "libstdc++6"} <= names, names)
        self.assertFalse({"libqt6core6", "fonts-noto-cjk"} & names, names)

    def test_file_list(self):
        files, listing = file_list(self.deb)
        site = "/usr/lib/python3/dist-packages/morvik/"
        self.assertEqual(files, {
            site + ARGS.python_module,
            site + "__init__.py",
            site + "__init__.pyi",
            site + "pandas.py",
            site + "py.typed",
            "/usr/share/doc/python3-morvik/copyright",
            "/usr/share/doc/python3-morvik/changelog.gz",
            "/usr/share/doc/python3-morvik/README.md",
            "/usr/share/doc/python3-morvik/examples/morvik_dask.py",
        })
        for line in listing.splitlines():
            self.assertIn(" root/root ", line)


class Lintian(unittest.TestCase):
    def test_no_errors_and_only_the_kept_warnings(self):
        for package in expected_packages():
            with self.subTest(package):
                result = run(["lintian", "--no-tag-display-limit", str(deb_path(package))])
                tags = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
                unexpected = [tag for tag in tags
                              if tag.startswith("E: ") or tag.split(": ", 2)[2] not in KEPT_WARNINGS]
                self.assertEqual(unexpected, [], result.stdout)
                self.assertIn(result.returncode, (0, 2), result.stderr)


class InstalledPackage(unittest.TestCase):
    """Unpacks the package into a throw-away root with dpkg -x and runs the programs from
    there, on the system's libraries."""

    @classmethod
    def setUpClass(cls):
        cls.root = work("root")
        shutil.rmtree(cls.root, ignore_errors=True)
        result = run(["dpkg", "-x", str(deb_path()), str(cls.root)])
        if result.returncode != 0:
            raise AssertionError("dpkg -x failed: " + result.stderr)
        cls.bin = cls.root / "usr" / "bin"
        cls.env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        if ARGS.python_module:
            result = run(["dpkg", "-x", str(deb_path("python3-morvik")), str(cls.root)])
            if result.returncode != 0:
                raise AssertionError("dpkg -x failed: " + result.stderr)

    def test_python_imports_the_module_from_the_package(self):
        skip_without_python_module(self)
        site = self.root / "usr" / "lib" / "python3" / "dist-packages"
        script = ("import morvik, morvik.pandas, pandas; print(morvik._morvik.__file__); "
                  "print(morvik.to_half('ＡＢＣ，１。')); print(pandas.Series(['Ａ', None]).morvik.to_half().tolist())")
        result = run(["/usr/bin/python3", "-I", "-c", f"import sys; sys.path.insert(0, {str(site)!r}); {script}"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         [str(site / "morvik" / ARGS.python_module), "ABC,1.", "['A', None]"])

    def test_morvik_convert_converts(self):
        result = subprocess.run([str(self.bin / "morvik-convert"), "--to-half"],
                                input="ＡＢＣ　１２３，ｘ。\n".encode(), capture_output=True)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "ABC 123,x.\n".encode(), b""))
        version = run([str(self.bin / "morvik-convert"), "--version"])
        self.assertEqual(version.stdout.strip(), f"morvik-convert {ARGS.version}")

    def test_morvik_convert_finds_its_catalogs_beside_it(self):
        env = dict(os.environ, LC_ALL="zh_TW.UTF-8")
        env.pop("MORVIK_LOCALEDIR", None)
        result = run([str(self.bin / "morvik-convert"), "--help"], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("用法：morvik-convert --to-full|--to-half"), result.stdout)
        self.assertIn("半形轉全形", result.stdout)

    def test_morvik_prints_its_version(self):
        result = run([str(self.bin / "morvik"), "--version"], env=self.env, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(ARGS.version, result.stdout)

    def test_morvik_starts_and_keeps_running(self):
        process = subprocess.Popen([str(self.bin / "morvik")], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(2)
            status = process.poll()
        finally:
            process.send_signal(signal.SIGTERM)
            _, errors = process.communicate(timeout=30)
        self.assertIsNone(status, f"morvik ended at once with {status}:\n{errors}")
        # Still running after two seconds, and ended by the signal, not by a crash.
        self.assertEqual(process.returncode, -signal.SIGTERM, errors)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--manual-page", action="append", default=[])
    parser.add_argument("--translated-page", action="append", default=[])
    parser.add_argument("--catalog-dir")
    parser.add_argument("--python-module", help="the file name of the Python module, when it is built")
    parser.add_argument("tests", nargs="*")
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"] + ARGS.tests)


if __name__ == "__main__":
    main()
