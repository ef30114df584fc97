"""The web page in Debian's headless Chromium, opened from its files as a user would open
it from a folder: paste, each button, the panel's options, copy, and the page's words in
each of its languages, with a screenshot of each for a person to look at. Then the npm
package's ES module, imported by a page served from this machine's loopback. Needs
MORVIK_WEB_PAGE (the built index.html), MORVIK_SCREENSHOTS (a folder for them) and
MORVIK_PACKAGE (the package's folder)."""

import functools
import http.server
import json
import os
import shutil
import tempfile
import threading
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = Path(os.environ["MORVIK_WEB_PAGE"]).resolve().as_uri()
SCREENSHOTS = Path(os.environ["MORVIK_SCREENSHOTS"])

# What this machine's Chromium needs to start headless, offline and quietly.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


class Browser:
    """One Chromium with a new, empty profile for all the tests."""

    def __init__(self):
        self.profile = tempfile.TemporaryDirectory(prefix="morvik-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in CHROMIUM_FLAGS + [f"--user-data-dir={self.profile.name}"]:
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(10)
        # A page of 800 by 740 CSS pixels, which holds the whole page.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 800, "height": 740, "deviceScaleFactor": 1, "mobile": False})
        # The page writes to the clipboard as a page may after a click.
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.user_agent = self.driver.execute_script("return navigator.userAgent")

    def close(self):
        self.driver.quit()
        self.profile.cleanup()

    def open(self, language="en-US"):
        """The page anew, in a browser whose language is language."""
        self.driver.execute_cdp_cmd("Emulation.setUserAgentOverride",
                                    {"userAgent": self.user_agent, "acceptLanguage": language})
        self.driver.get(PAGE)
        WebDriverWait(self.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'yes' "
                                       "|| document.getElementById('status').classList.contains('error')"))
        return self

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def value(self, id_):
        return self.driver.execute_script("return document.getElementById(arguments[0]).value", id_)

    def button(self, caption):
        return self.driver.find_element(By.XPATH, f"//button[normalize-space()='{caption}']")

    def tick(self, group, value):
        self.driver.find_element(By.CSS_SELECTOR, f"#{group} input[value='{value}']").click()

    def put_on_clipboard(self, text):
        self.driver.execute_async_script(
            "navigator.clipboard.writeText(arguments[0]).then(arguments[1], e => arguments[1](String(e)))", text)

    def paste_into(self, id_):
        box = self.element(id_)
        box.click()
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.CONTROL, "v")

    def screenshot(self, name):
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        self.driver.save_screenshot(str(SCREENSHOTS / name))


browser = None


def setUpModule():
    global browser
    browser = Browser()


def tearDownModule():
    browser.close()


class Page(unittest.TestCase):
    def setUp(self):
        self.browser = browser.open()

    def convert(self, text, caption):
        self.browser.put_on_clipboard(text)
        self.browser.paste_into("input")
        self.assertEqual(self.browser.value("input"), text)
        self.browser.button(caption).click()
        return self.browser.value("output")

    def test_it_loads_from_its_files_with_the_windows_text_and_buttons(self):
        b = self.browser
        self.assertFalse(b.element("status").get_attribute("class").endswith("error"), b.element("status").text)
        self.assertEqual(b.value("input"), "全角半角转换１２３　ＡＢＣ\n？\n／\n，\n。\n")
        captions = [button.text for button in b.driver.find_elements(By.TAG_NAME, "button")]
        self.assertEqual(captions, ["全角转半角", "清空", "半角转全角", "Copy"])
        b.button("全角转半角").click()
        self.assertEqual(b.value("output"), "全角半角转换123 ABC\n?\n/\n,\n.\n")

    def test_paste_each_button_and_copy(self):
        b = self.browser
        self.assertEqual(self.convert("０９０－１２３４－５６７８　ｘ。", "全角转半角"), "090-1234-5678 x.")
        self.assertEqual(self.convert("Hello, world 1.5", "半角转全角"), "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１。５")
        b.button("Copy").click()
        WebDriverWait(b.driver, 5).until(lambda d: b.element("status").text == "Copied the lower box.")
        b.paste_into("input")
        self.assertEqual(b.value("input"), "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１。５")
        b.button("清空").click()
        self.assertEqual((b.value("input"), b.value("output")), ("", ""))

    def test_the_panels_options(self):
        b = self.browser
        self.assertEqual(self.convert("ｶﾞｷﾞ ＡＢ", "半角转全角"), "ｶﾞｷﾞ　ＡＢ")
        b.tick("classes", "kana")
        self.assertEqual(self.convert("ｶﾞｷﾞ ＡＢ", "半角转全角"), "ガギ　ＡＢ")
        b.tick("classes", "space")
        b.tick("protect", "numbers")
        self.assertEqual(self.convert("ｶﾞ 1.5", "半角转全角"), "ガ １．５")
        self.assertEqual(self.convert("ガ　1.5", "全角转半角"), "ｶﾞ　1.5")
        self.assertEqual(self.convert("see www.x.org.", "半角转全角"), "ｓｅｅ ｗｗｗ。ｘ。ｏｒｇ。")
        b.tick("protect", "urls")
        self.assertEqual(self.convert("see www.x.org.", "半角转全角"), "ｓｅｅ www.x.org。")
        b.screenshot("page-options.png")

    def test_no_class_ticked_says_so(self):
        b = self.browser
        for value in ("letters", "digits", "punct", "space"):
            b.tick("classes", value)
        b.element("output").send_keys("kept")
        b.button("全角转半角").click()
        self.assertEqual(b.value("output"), "kept")
        self.assertEqual(b.element("status").text, "Tick at least one kind of character to convert.")


class PackageInABrowser(unittest.TestCase):
    """index.js as a browser loads it: an ES module that fetches morvik.wasm beside it."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="morvik-package-page-")
        self.addCleanup(folder.cleanup)
        shutil.copytree(os.environ["MORVIK_PACKAGE"], Path(folder.name, "morvik"))
        Path(folder.name, "index.html").write_text("""<!DOCTYPE html>
<meta charset="utf-8">
<script type="module">
import morvik, { toHalf, toFull, check, Converter } from "./morvik/index.js";
let answer;
try {
    answer = [toHalf("ＡＢ　１"), toFull("a.b", { period: "fullwidth" }), check("（", "half"),
              new Converter("half", { add: "kana" }).convert("ガ"), toHalf("a\\uD800ｂ") === "a\\uD800b",
              morvik.toFull === toFull];
} catch (error) {
    answer = String(error);
}
document.body.dataset.answer = JSON.stringify(answer);
</script>
""", encoding="utf-8")
        handler = functools.partial(QuietHandler, directory=folder.name)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 5)
        self.addCleanup(self.server.shutdown)

    def test_imported_by_a_page(self):
        driver = browser.driver
        driver.get(f"http://127.0.0.1:{self.server.server_address[1]}/index.html")
        answer = WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.answer"))
        self.assertEqual(json.loads(answer), [
            "AB 1", "ａ．ｂ", [{"line": 1, "column": 1, "from": "（", "to": "("}], "ｶﾞ", True, True])


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Languages(unittest.TestCase):
    def test_the_pages_own_words_in_the_browsers_language(self):
        rows = [
            ("en-US", "en", "Copy", "Convert"),
            ("zh-CN", "zh-CN", "复制", "转换"),
            ("zh-TW", "zh-TW", "複製", "轉換"),
            ("zh-HK", "zh-TW", "複製", "轉換"),
            ("ja", "ja", "コピー", "変換する文字"),
            ("fr-FR", "en", "Copy", "Convert"),
        ]
        for browser_language, page_language, copy, classes in rows:
            with self.subTest(browser_language):
                b = browser.open(browser_language)
                self.assertEqual(b.driver.execute_script("return document.documentElement.lang"), page_language)
                self.assertEqual(b.element("copy").text, copy)
                self.assertEqual(b.driver.find_element(By.CSS_SELECTOR, "#classes legend").text, classes)
                # The window's captions stay as they are.
                self.assertEqual(b.element("toHalf").text, "全角转半角")
                b.button("全角转半角").click()
                b.screenshot(f"page-{browser_language}.png")


if __name__ == "__main__":
    unittest.main()
