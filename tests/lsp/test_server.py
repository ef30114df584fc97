"""morvik-convert --lsp driven as an editor drives it, over a pipe: every position
encoding, Chinese and Japanese text with characters beyond the BMP, incremental
changes checked against --check, code actions applied, settings, bad messages and
the end of a session."""
import os
import os
import random
import subprocess
import tempfile
import unittest

from lspclient import (PROGRAM, Client, apply_edits, convert, expected_diagnostics, frame, position, published)

ENCODINGS = ["utf-16", "utf-8", "utf-32"]
# Documents live in a folder of their own, so that no settings file above them applies.
FOLDER_KEPT = tempfile.TemporaryDirectory(prefix="morvik-lsp-")  # removed at exit
FOLDER = FOLDER_KEPT.name
HALF = ["--to-half"]

# Characters beyond the BMP (U+2000B, U+29E3D) before what changes, so that the
# columns differ in every encoding.
CHINESE = "𠀋你好，世界！ＡＢＣ１２３\n第二行：没有问题\n\n最后（一行）。"
JAPANESE = "𩸽（ほっけ）を食べた。ＡＢＣ\r\nガイド１２３！\n// morvik-disable-next-line\nそのまま：ＯＫ\n最後"


def open_document(client, uri, text, version=1):
    client.notify("textDocument/didOpen",
                  {"textDocument": {"uri": uri, "languageId": "text", "version": version, "text": text}})
    return client.diagnostics(uri)


def change(client, uri, version, changes):
    client.notify("textDocument/didChange",
                  {"textDocument": {"uri": uri, "version": version}, "contentChanges": changes})
    return client.diagnostics(uri)


def code_actions(client, uri, start, end, only=None):
    context = {"diagnostics": []}
    if only is not None:
        context["only"] = only
    response = client.request("textDocument/codeAction",
                              {"textDocument": {"uri": uri}, "range": {"start": start, "end": end},
                               "context": context})
    return response["result"]


class Session(unittest.TestCase):
    def start(self, encodings=None, options=None, process_id=None):
        client = Client()
        self.addCleanup(client.close)
        response = client.initialize(encodings, options, process_id)
        return client, response["result"]["capabilities"]


class Encodings(Session):
    def test_negotiated_encoding_and_columns(self):
        rows = [
            ("nothing offered", None, "utf-16"),
            ("utf-16 only", ["utf-16"], "utf-16"),
            ("utf-8 offered", ["utf-16", "utf-8"], "utf-8"),
            ("utf-32 offered", ["utf-32", "utf-16"], "utf-32"),
            ("all three", ["utf-16", "utf-32", "utf-8"], "utf-8"),
            ("an unknown name", ["latin-1"], "utf-16"),
        ]
        for name, offered, chosen in rows:
            with self.subTest(name):
                client, capabilities = self.start(offered, {"direction": "half", "add": "kana"})
                self.assertEqual(capabilities["positionEncoding"], chosen)
                self.assertEqual(capabilities["textDocumentSync"]["change"], 2)
                codes = set()
                for uri, text in [("file://" + FOLDER + "/zh.txt", CHINESE), ("file://" + FOLDER + "/ja.txt", JAPANESE)]:
                    diagnostics = open_document(client, uri, text)
                    self.assertEqual(published(diagnostics), expected_diagnostics(text, HALF + ["--add=kana"], chosen))
                    for diagnostic in diagnostics:
                        self.assertEqual(diagnostic["source"], "morvik")
                        self.assertEqual(diagnostic["severity"], 2)
                    codes.update(d["code"] for d in diagnostics)
                self.assertEqual(codes, {"punct", "letters", "digits", "kana"})
                self.assertEqual(client.shutdown_and_exit()[1], 0)

    def test_changes_after_a_character_beyond_the_bmp(self):
        for encoding in ENCODINGS:
            with self.subTest(encoding):
                client, _ = self.start([encoding], {"direction": "half"})
                uri = "file://" + FOLDER + "/ja.txt"
                text = JAPANESE
                open_document(client, uri, text)
                # After 𩸽 on the first line: insert, then replace the '（'.
                at = position(text, 1, encoding)
                edits = [{"range": {"start": at, "end": at}, "text": "＃"}]
                text = apply_edits(text, [{"range": e["range"], "newText": e["text"]} for e in edits], encoding)
                diagnostics = change(client, uri, 2, edits)
                self.assertEqual(published(diagnostics), expected_diagnostics(text, HALF, encoding))
                self.assertEqual(diagnostics[0]["message"], "'＃' (U+FF03) -> '#'")
                self.assertEqual(diagnostics[0]["range"]["start"]["character"], {"utf-16": 2, "utf-8": 4, "utf-32": 1}[encoding])


class IncrementalChanges(Session):
    SNIPPETS = ["", "Ａ", "，", "x", "\n", "中文", "𠀋", "ｶﾞ", "1.5", "\r\n", "！？\n",
                "morvik-disable-line ", "// morvik-disable-next-line\n", "morvik-disable\n", "morvik-enable\n"]

    def test_random_edits_match_check(self):
        """Every edit, of any size and anywhere, leaves the diagnostics --check gives."""
        for encoding in ENCODINGS:
            with self.subTest(encoding):
                rng = random.Random(20261218)
                client, _ = self.start([encoding], {"direction": "half", "protect": "numbers", "add": "kana"})
                uri = "file://" + FOLDER + "/edits.txt"
                text = CHINESE + "\n" + JAPANESE
                open_document(client, uri, text)
                args = HALF + ["--protect=numbers", "--add=kana"]
                for version in range(2, 90):
                    begin = rng.randrange(len(text) + 1)
                    end = min(len(text), begin + rng.choice([0, 0, 1, 2, 5, 30]))
                    edit = {"range": {"start": position(text, begin, encoding), "end": position(text, end, encoding)},
                            "text": rng.choice(self.SNIPPETS)}
                    if text[begin - 1:begin + 1] == "\r\n" or text[end - 1:end + 1] == "\r\n":
                        continue  # a position between CR and LF names no place
                    text = apply_edits(text, [{"range": edit["range"], "newText": edit["text"]}], encoding)
                    diagnostics = change(client, uri, version, [edit])
                    self.assertEqual(published(diagnostics), expected_diagnostics(text, args, encoding),
                                     "after edit %d %r" % (version, edit))

    def test_several_changes_in_one_notification_and_whole_text(self):
        client, _ = self.start(None, {"direction": "full"})
        uri = "file://" + FOLDER + "/several.txt"
        text = "ab\ncd\n"
        open_document(client, uri, text)
        edits = [{"range": {"start": {"line": 0, "character": 1}, "end": {"line": 1, "character": 1}}, "text": "X"},
                 {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}, "text": "中"}]
        for edit in edits:
            text = apply_edits(text, [{"range": edit["range"], "newText": edit["text"]}], "utf-16")
        diagnostics = change(client, uri, 2, edits)
        self.assertEqual(text, "中aXd\n")
        self.assertEqual(published(diagnostics), expected_diagnostics(text, ["--to-full"], "utf-16"))
        diagnostics = change(client, uri, 3, [{"text": "全部 new"}])
        self.assertEqual(published(diagnostics), expected_diagnostics("全部 new", ["--to-full"], "utf-16"))

    def test_edits_past_the_end_mean_the_end(self):
        rows = [
            ("character past its line", {"line": 0, "character": 99}, "Ａ\n"),
            ("line past the last", {"line": 9, "character": 0}, "Ａ\nｂ"),
        ]
        for name, start, _ in rows:
            with self.subTest(name):
                client, _ = self.start(None, {"direction": "half"})
                uri = "file://" + FOLDER + "/past.txt"
                text = "Ａ\nｂ"
                open_document(client, uri, text)
                edit = {"range": {"start": start, "end": start}, "text": "！"}
                text = apply_edits(text, [{"range": edit["range"], "newText": edit["text"]}], "utf-16")
                diagnostics = change(client, uri, 2, [edit])
                self.assertEqual(published(diagnostics), expected_diagnostics(text, HALF, "utf-16"))


class CodeActions(Session):
    def test_quick_fixes_applied_until_nothing_is_left(self):
        for encoding in ENCODINGS:
            with self.subTest(encoding):
                client, _ = self.start([encoding], {"direction": "half"})
                uri = "file://" + FOLDER + "/fix.txt"
                text = CHINESE
                diagnostics = open_document(client, uri, text)
                version = 1
                while diagnostics:
                    first = diagnostics[0]
                    actions = code_actions(client, uri, first["range"]["start"], first["range"]["start"])
                    fix = actions[0]
                    self.assertEqual(fix["kind"], "quickfix")
                    self.assertTrue(fix["isPreferred"])
                    self.assertEqual(fix["diagnostics"][0]["message"], first["message"])
                    edits = fix["edit"]["changes"][uri]
                    self.assertEqual(len(edits), 1)
                    text = apply_edits(text, edits, encoding)
                    version += 1
                    diagnostics = change(client, uri, version,
                                         [{"range": e["range"], "text": e["newText"]} for e in edits])
                self.assertEqual(text, convert(CHINESE, HALF))

    def test_convert_this_line_and_fix_all(self):
        for encoding in ENCODINGS:
            with self.subTest(encoding):
                client, _ = self.start([encoding], {"direction": "half", "add": "kana"})
                uri = "file://" + FOLDER + "/ja.txt"
                text = JAPANESE
                open_document(client, uri, text)
                line = {"line": 1, "character": 0}
                actions = code_actions(client, uri, line, line)
                titles = [a["title"] for a in actions]
                self.assertIn("Convert this line", titles)
                this_line = actions[titles.index("Convert this line")]
                lines = text.splitlines(keepends=True)
                after = apply_edits(text, this_line["edit"]["changes"][uri], encoding)
                self.assertEqual(after.splitlines(keepends=True)[1], convert(lines[1], HALF + ["--add=kana"]))
                self.assertEqual(after.splitlines(keepends=True)[0], lines[0])

                only = code_actions(client, uri, line, line, only=["source.fixAll"])
                self.assertEqual([a["kind"] for a in only], ["source.fixAll.morvik"])
                text = apply_edits(text, only[0]["edit"]["changes"][uri], encoding)
                self.assertEqual(text, convert(JAPANESE, HALF + ["--add=kana"]))
                diagnostics = change(client, uri, 2, [{"text": text}])
                self.assertEqual(diagnostics, [])
                self.assertEqual(code_actions(client, uri, line, line), [])

    def test_formatting_is_the_fix_all(self):
        client, _ = self.start(None, {"direction": "full", "only": ["letters", "digits"]})
        uri = "file://" + FOLDER + "/format.txt"
        text = "abc 123, 𠀋 x\n"
        open_document(client, uri, text)
        edits = client.request("textDocument/formatting",
                               {"textDocument": {"uri": uri}, "options": {"tabSize": 4, "insertSpaces": True}})["result"]
        self.assertEqual(apply_edits(text, edits, "utf-16"), convert(text, ["--to-full", "--only=letters,digits"]))

    def test_at_most_a_thousand_diagnostics(self):
        client, _ = self.start(["utf-8"], {"direction": "half"})
        text = "Ａ" * 1005
        diagnostics = open_document(client, "file://" + FOLDER + "/many.txt", text)
        self.assertEqual(len(diagnostics), 1001)
        self.assertEqual(diagnostics[999]["range"]["start"], {"line": 0, "character": 999 * 3})
        self.assertEqual(diagnostics[1000]["message"], "characters that would change but are not listed here: 5")
        fix_all = code_actions(client, "file://" + FOLDER + "/many.txt", {"line": 0, "character": 0},
                               {"line": 0, "character": 0}, only=["source.fixAll.morvik"])
        self.assertEqual(len(fix_all[0]["edit"]["changes"]["file://" + FOLDER + "/many.txt"]), 1005)


class Settings(Session):
    def test_settings_changed(self):
        client, _ = self.start(None, {"direction": "half"})
        uri = "file://" + FOLDER + "/settings.txt"
        text = "ＡＢ，ab, 1.5\n"
        self.assertEqual(published(open_document(client, uri, text)), expected_diagnostics(text, HALF, "utf-16"))
        rows = [
            ("the other direction", {"morvik": {"direction": "full"}}, ["--to-full"]),
            ("options as the command line's", {"direction": "full", "only": "digits", "protect": ["numbers"]},
             ["--to-full", "--only=digits", "--protect=numbers"]),
            ("a list of classes", {"morvik": {"direction": "half", "only": ["letters"], "unicode": True}},
             ["--to-half", "--only=letters", "--unicode"]),
        ]
        for name, settings, args in rows:
            with self.subTest(name):
                client.notify("workspace/didChangeConfiguration", {"settings": settings})
                self.assertEqual(published(client.diagnostics(uri)), expected_diagnostics(text, args, "utf-16"))

    def test_settings_that_check_nothing_say_so_once(self):
        rows = [
            ("no direction", {"only": "letters"}, 3, "no settings give a direction"),
            ("a class that does not exist", {"direction": "half", "only": "nonsense"}, 1,
             "unknown class 'nonsense' in option '--only'"),
            ("period towards half width", {"direction": "half", "period": "fullwidth"}, 1,
             "option '--period' works only with --to-full"),
            ("an unknown setting", {"direction": "half", "colour": "red"}, 1, "unknown setting 'colour'"),
            ("a direction that is neither", {"direction": "sideways"}, 1, "setting 'direction' takes half or full"),
        ]
        for name, settings, kind, words in rows:
            with self.subTest(name):
                client, _ = self.start(None, settings)
                self.assertEqual(open_document(client, "file://" + FOLDER + "/a.txt", "ＡＢ"), [])
                self.assertEqual(open_document(client, "file://" + FOLDER + "/b.txt", "ＣＤ"), [])
                shown = [m for m in client.notifications if m["method"] == "window/showMessage"]
                self.assertEqual(len(shown), 1)
                self.assertEqual(shown[0]["params"]["type"], kind)
                self.assertIn(words, shown[0]["params"]["message"])


class SettingsFiles(Session):
    def project(self, toml):
        directory = tempfile.mkdtemp(dir=FOLDER)
        os.mkdir(os.path.join(directory, ".git"))  # the search for settings stops here
        with open(os.path.join(directory, ".morvik.toml"), "w", encoding="utf-8") as file:
            file.write(toml)
        return directory

    def test_the_file_wins_and_the_client_fills_in(self):
        directory = self.project('direction = "full"\nonly = ["digits", "letters"]\n')
        client, _ = self.start(None, {"direction": "half", "only": "punct", "keep": "1"})
        uri = "file://" + directory + "/doc.txt"
        text = "ab 12, ＡＢ"
        diagnostics = open_document(client, uri, text)
        self.assertEqual(published(diagnostics),
                         expected_diagnostics(text, ["--to-full", "--only=digits,letters", "--keep=1"], "utf-16"))

    def test_excluded_documents_and_changed_files(self):
        directory = self.project('direction = "half"\nexclude = ["vendor/**"]\n')
        client, _ = self.start(None, None)
        self.assertEqual(open_document(client, "file://" + directory + "/vendor/lib.txt", "ＡＢ"), [])
        uri = "file://" + directory + "/doc.txt"
        self.assertEqual(published(open_document(client, uri, "Ａ，")), expected_diagnostics("Ａ，", HALF, "utf-16"))
        self.assertEqual([m for m in client.notifications if m["method"] == "window/showMessage"], [])
        # The settings file changes and is saved from the editor: read again.
        toml = "file://" + directory + "/.morvik.toml"
        open_document(client, toml, "")
        with open(os.path.join(directory, ".morvik.toml"), "w", encoding="utf-8") as file:
            file.write('direction = "half"\nonly = ["punct"]\n')
        client.notify("textDocument/didSave", {"textDocument": {"uri": toml}})
        self.assertEqual(published(client.diagnostics(uri)),
                         expected_diagnostics("Ａ，", HALF + ["--only=punct"], "utf-16"))

    def test_a_wrong_settings_file_is_named(self):
        directory = self.project('direction = "half"\nonly = ["nonsense"]\n')
        client, _ = self.start(None, {"direction": "half"})
        self.assertEqual(open_document(client, "file://" + directory + "/a.txt", "ＡＢ"), [])
        self.assertEqual(open_document(client, "file://" + directory + "/b.txt", "ＡＢ"), [])
        shown = [m["params"] for m in client.notifications if m["method"] == "window/showMessage"]
        self.assertEqual(len(shown), 1)
        self.assertEqual(shown[0]["type"], 1)
        self.assertIn(directory + "/.morvik.toml:2:", shown[0]["message"])
        self.assertIn("unknown class 'nonsense'", shown[0]["message"])


def framed(raw: bytes) -> bytes:
    """A message whose file: URIs name the test's folder."""
    return frame(raw.replace(b"@FOLDER@", FOLDER.encode("utf-8")))


class BadMessages(Session):
    def alive(self, client):
        """A request still gets its answer."""
        response = client.request("textDocument/formatting", {"textDocument": {"uri": "file:///none"}, "options": {}})
        self.assertEqual(response, {"jsonrpc": "2.0", "id": response["id"], "result": None})

    def test_errors_and_ignored_messages(self):
        PARSE, INVALID, UNKNOWN, PARAMS = -32700, -32600, -32601, -32602
        rows = [
            ("malformed JSON", framed(b'{"jsonrpc": "2.0", "id": 1, "method":'), PARSE),
            ("not UTF-8", framed(b'{"jsonrpc":"2.0","method":"x","params":{"a":"\xff"}}'), PARSE),
            ("no Content-Length", b"Content-Type: x\r\n\r\n{}", PARSE),
            ("a number, not an object", framed(b"42"), INVALID),
            ("a batch", framed(b'[{"jsonrpc":"2.0","id":1,"method":"shutdown"}]'), INVALID),
            ("no method", framed(b'{"jsonrpc":"2.0","id":7}'), INVALID),
            ("an id that is an object", framed(b'{"jsonrpc":"2.0","id":{},"method":"shutdown"}'), INVALID),
            ("an unknown request", framed(b'{"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{}}'), UNKNOWN),
            ("a second initialize", framed(b'{"jsonrpc":"2.0","id":9,"method":"initialize","params":{}}'), INVALID),
            ("code actions with a range of strings",
             framed(b'{"jsonrpc":"2.0","id":10,"method":"textDocument/codeAction","params":{"textDocument":'
                   b'{"uri":"file://@FOLDER@/open.txt"},"range":{"start":"a","end":"b"},"context":{}}}'), PARAMS),
            ("formatting without params", framed(b'{"jsonrpc":"2.0","id":11,"method":"textDocument/formatting"}'),
             PARAMS),
            ("an unknown notification", framed(b'{"jsonrpc":"2.0","method":"$/unknown","params":{}}'), None),
            ("a response from the client", framed(b'{"jsonrpc":"2.0","id":99,"result":{}}'), None),
            ("a change to a document that is not open",
             framed(b'{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":'
                   b'{"uri":"file://@FOLDER@/closed.txt","version":2},"contentChanges":[{"text":"x"}]}}'), None),
            ("a document whose text is no string",
             framed(b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
                   b'{"uri":"file://@FOLDER@/n.txt","languageId":"text","version":1,"text":42}}}'), None),
            ("a change with a range of strings",
             framed(b'{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":'
                   b'{"uri":"file://@FOLDER@/open.txt","version":2},"contentChanges":[{"range":{"start":"a"},"text":"x"}]}}'),
             None),
            ("a header with a length that is no number", b"Content-Length: many\r\n\r\n", PARSE),
        ]
        client, _ = self.start(None, {"direction": "half"})
        open_document(client, "file://" + FOLDER + "/open.txt", "Ａ")
        for name, data, code in rows:
            with self.subTest(name):
                client.send_raw(data)
                if code is not None:
                    response = client.response(None)
                    self.assertEqual(response["error"]["code"], code, response)
                self.alive(client)
        # The document that was open is as it was, and the one that was no text never opened.
        actions = code_actions(client, "file://" + FOLDER + "/open.txt", {"line": 0, "character": 0}, {"line": 0, "character": 0})
        self.assertEqual(apply_edits("Ａ", actions[-1]["edit"]["changes"]["file://" + FOLDER + "/open.txt"], "utf-16"), "A")
        self.assertEqual(code_actions(client, "file://" + FOLDER + "/n.txt", {"line": 0, "character": 0},
                                      {"line": 0, "character": 0}), [])
        self.assertEqual(client.shutdown_and_exit()[1], 0)

    def test_a_document_that_is_not_text(self):
        client, _ = self.start(None, {"direction": "half"})
        uri = "file://" + FOLDER + "/binary.bin"
        self.assertEqual(open_document(client, uri, "Ａ\u0000Ｂ"), [])
        # Once the NUL byte is gone, it is text again.
        diagnostics = change(client, uri, 2, [{"range": {"start": {"line": 0, "character": 1},
                                                         "end": {"line": 0, "character": 2}}, "text": ""}])
        self.assertEqual(published(diagnostics), expected_diagnostics("ＡＢ", HALF, "utf-16"))

    def test_requests_before_initialize(self):
        client = Client()
        self.addCleanup(client.close)
        response = client.request("textDocument/formatting", {"textDocument": {"uri": "file:///a"}, "options": {}})
        self.assertEqual(response["error"]["code"], -32002)
        client.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///a", "languageId": "text",
                                                               "version": 1, "text": "Ａ"}})
        client.initialize(None, {"direction": "half"})
        self.alive(client)
        self.assertEqual([m for m in client.notifications if m["method"] == "textDocument/publishDiagnostics"], [])

    def test_a_message_too_large(self):
        client, _ = self.start(None, {"direction": "half"})
        client.send_raw(b"Content-Length: 99999999999\r\n\r\n")
        client.process.stdin.close()
        self.assertEqual(client.process.wait(30), 1)


class EndOfSession(Session):
    def test_ends(self):
        rows = [
            ("shutdown then exit", True, "exit", 0),
            ("exit without shutdown", False, "exit", 1),
            ("the client closes the pipe", False, "close", 1),
            ("the client closes the pipe after shutdown", True, "close", 0),
        ]
        for name, shut_down, how, status in rows:
            with self.subTest(name):
                client, _ = self.start(None, {"direction": "half"})
                if shut_down:
                    self.assertEqual(client.request("shutdown")["result"], None)
                    response = client.request("textDocument/formatting",
                                              {"textDocument": {"uri": "file:///a"}, "options": {}})
                    self.assertEqual(response["error"]["code"], -32600)
                if how == "exit":
                    client.notify("exit")
                else:
                    client.process.stdin.close()
                self.assertEqual(client.process.wait(30), status)

    def test_no_other_option_goes_with_it(self):
        for args in (["--lsp", "--to-half"], ["--lsp", "notes.txt"], ["--only=punct", "--lsp"]):
            with self.subTest(" ".join(args)):
                result = subprocess.run([PROGRAM, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                                        env=dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE=""))
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"option '--lsp' takes no other option or FILE", result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_ends_when_the_client_process_has_gone(self):
        parent = subprocess.Popen(["sleep", "0.2"])
        client, _ = self.start(None, {"direction": "half"}, process_id=parent.pid)
        parent.wait()
        self.assertEqual(client.process.wait(30), 1)


if __name__ == "__main__":
    unittest.main()
