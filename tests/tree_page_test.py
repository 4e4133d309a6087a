"""The pages of a tree as a visitor meets them: the folder's path as the heading, the way up first
in every order, names sorted as versions, a filter that folds accents, a view kept in the address,
checksums that fit, the sizes below each folder, the page's words in its language; read by a strict
HTML5 parser and in headless Chromium at desktop and phone sizes, light and dark."""
import hashlib
import os
import re
import unittest
import urllib.parse

import e2e
from browser_test import BrowserTestCase
from modern_site import CRLF, PINNED

import html5lib

try:
    from selenium.webdriver.common.by import By
except ImportError:
    By = None

# path -> (content, description)
TREE = {
    "readme.txt": (b"read me, visitor\n", None),
    "pub/caf\u00e9.txt": (b"coffee", "Le caf\u00e9 au lait"),
    "pub/__init__.py": (b"", None),
    "pub/_private.py": (b"x = 1\n", None),
    "pub/tool-1.9.tar.gz": (b"9" * 900, "Nine"),
    "pub/tool-1.10.tar.gz": (b"1" * 100, "Ten"),
    "pub/tool-1.2.tar.gz": (b"2" * 200, "Two"),
    "pub/changelog.Debian.amd64.gz": (b"c" * 50, None),
    "pub/deep/debian-12.iso": (b"i" * 3000, "The disc"),
    "pub/deep/notes.txt": (b"notes", None),
}
SIZE_BELOW_PUB = sum(len(data) for path, (data, _) in TREE.items() if path.startswith("pub/"))


def parse(data):
    return html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)


def text(element):
    return "".join(element.itertext())


class TreePageCase(BrowserTestCase):
    def make_tree(self, *ini, options=("-Tree",), style="Modern"):
        os.chmod(self.root, 0o755)
        descriptions = {}
        for path, (data, description) in TREE.items():
            self.write(path, data, mtime=PINNED)
            if description:
                folder, name = os.path.split(path)
                descriptions.setdefault(folder, []).append(b'"' + name.encode() + b'" ' + description.encode() + CRLF)
        for folder, lines in descriptions.items():
            self.write(os.path.join(folder, "descript.ion"), b"".join(lines))
        self.write("vitrine.ini", b"".join(line.encode() + CRLF for line in [
            "[vitrine]", "output=index.html", "Title=Mirror", "Style=" + style, "Sort=Name", "Checksum=SHA512",
            "Exclude01=vitrine.ini", "Exclude02=descript.ion"] + list(ini)))
        result = e2e.run("vitrine", list(options), cwd=self.dir, env=self.env(TZ="UTC"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def pages(self):
        return sorted(os.path.relpath(os.path.join(folder, "index.html"), self.dir)
                      for folder, _, files in os.walk(self.dir) if "index.html" in files)

    def url(self, page, fragment=""):
        return "file://" + self.path(page) + fragment

    def browse(self, page, fragment="", **kwargs):
        driver = self.open(**kwargs)
        driver.get(self.url(page, fragment))
        return driver

    def rows(self, driver):
        return driver.execute_script(
            "return [].map.call(document.querySelectorAll('tbody tr:not([hidden]) td:first-child a'),"
            "function(a){return a.textContent})")


class TreeMarkupTest(TreePageCase):
    def test_every_page_parses_and_every_link_resolves_with_either_folder_link(self):
        for links, folder_href in (("Index", "pub/index.html"), ("Slash", "pub/")):
            with self.subTest(links=links):
                self.make_tree("FolderLinks=" + links)
                for page in self.pages():
                    document = parse(self.read(page))
                    ids = [e.get("id") for e in document.iter() if e.get("id")]
                    self.assertEqual(len(ids), len(set(ids)), (page, ids))
                    for element in document.iter():
                        href = element.get("href")
                        if href is None or href.startswith(("#", "https:")):
                            continue
                        target = os.path.join(os.path.dirname(self.path(page)),
                                              urllib.parse.unquote(href.split("#")[0]))
                        if target.endswith("/"):
                            target = os.path.join(target, "index.html")
                        self.assertTrue(os.path.isfile(target), (page, href))
                top = self.read("index.html").decode()
                self.assertIn('href="%s"' % folder_href, top)

    def test_heading_title_and_totals_name_the_folder_and_what_is_below(self):
        self.make_tree()
        deep = parse(self.read("pub/deep/index.html"))
        self.assertEqual(text(deep.find("head").find("title")), "Mirror \u2013 work/pub/deep")
        heading = deep.find("body").find("nav").find("h1")
        self.assertEqual(text(heading), "work/pub/deep")
        self.assertEqual([a.get("href") for a in heading.iter("a")], ["../../index.html", "../index.html", None])
        self.assertIsNone(deep.find("head").find("meta[@name='robots']"))

        top = parse(self.read("index.html"))
        pub = [tr for tr in top.find("body").iter("tr") if tr.find("td") is not None
               and text(tr.find("td")) == "pub"][0]
        size = pub.findall("td")[1]
        self.assertEqual(int(size.get("data-v")), SIZE_BELOW_PUB)
        # Nine files and one folder below pub.
        self.assertEqual(text(size.find("small")), "10 entries")
        # The top page's total is the whole tree's.
        total = top.find(".//p[@id='s']")
        whole = SIZE_BELOW_PUB + len(TREE["readme.txt"][0])
        self.assertEqual(text(total), "Total: 2 folders, 10 files, %.1f KiB" % (whole / 1024))
        self.assertEqual(total.find("span").get("title"), "%d B" % whole)

    def test_words_of_the_language_and_a_note_for_one_the_table_lacks(self):
        self.make_tree("Language=de-CH", "NoIndex=yes")
        page = parse(self.read("pub/index.html"))
        self.assertEqual([text(th) for th in page.iter("th")], ["Name", "Gr\u00f6\u00dfe", "Datum", "Beschreibung", "SHA-512"])
        self.assertEqual(text(page.find(".//p[@id='s']")),
                         ("Gesamt: 1 Ordner, 9 Dateien, %.1f KiB" % (SIZE_BELOW_PUB / 1024)).replace(".", ","))
        self.assertEqual(page.find("head").find("meta[@name='robots']").get("content"), "noindex")
        self.assertIn('Webseite erstellt mit', self.read("index.html").decode())

        result = self.make_tree("Language=eo")
        self.assertIn(b"vitrine: no page words for the language eo (English is used)\n", result.stderr)
        page = parse(self.read("index.html"))
        self.assertEqual(page.get("lang"), "eo")
        self.assertEqual(text(page.find(".//th")), "Name")

    def test_the_classic_pages_of_a_tree_find_their_pictures_at_the_top(self):
        for name in ("file.gif", "new.gif", "background.gif"):
            self.write(name, b"GIF89a")
        self.make_tree("NoIndex=Yes", style="Classic")
        deep = self.read("pub/deep/index.html")
        self.assertIn(b' $">\r\n\t<meta name="robots" content="noindex">\r\n\t<title>Mirror</title>', deep)
        self.assertIn(b'background="../../background.gif"', deep)
        self.assertIn(b'<img src="../../file.gif"', deep)
        top = self.read("index.html")
        self.assertIn(b'background="background.gif"', top)
        for page in self.pages():
            folder = os.path.dirname(self.path(page))
            for src in re.findall(rb'(?:src|background)="([^"]+)"', self.read(page)):
                self.assertTrue(os.path.isfile(os.path.join(folder, src.decode())), (page, src))


@unittest.skipIf(By is None, "python3-selenium is missing")
class TreeBrowserTest(TreePageCase):
    def test_the_heading_links_up_the_tree(self):
        self.make_tree()
        driver = self.browse("pub/deep/index.html")
        self.assertEqual(driver.title, "Mirror \u2013 work/pub/deep")
        self.assertEqual(driver.find_element(By.TAG_NAME, "h1").text.replace(" ", ""), "work/pub/deep")
        driver.find_element(By.CSS_SELECTOR, "h1 a[href='../index.html']").click()
        self.assertEqual(driver.current_url, self.url("pub/index.html"))
        self.assertEqual(self.rows(driver)[:2], ["..", "deep"])

    def test_the_way_up_stays_first_and_names_sort_as_versions(self):
        self.make_tree()
        driver = self.browse("pub/index.html")
        for column in ("Name", "Size", "Date"):
            button = driver.find_element(By.XPATH, "//th/button[.='%s']" % column)
            for _ in range(2):
                button.click()
                self.assertEqual(self.rows(driver)[0], "..", column)
        driver.find_element(By.XPATH, "//th/button[.='Name']").click()  # ascending again
        names = self.rows(driver)
        self.assertEqual(names[:2], ["..", "deep"])
        tools = [n for n in names if n.startswith("tool-")]
        self.assertEqual(tools, ["tool-1.2.tar.gz", "tool-1.9.tar.gz", "tool-1.10.tar.gz"])

    def test_the_filter_folds_accents_and_the_address_keeps_the_view(self):
        self.make_tree()
        driver = self.browse("pub/index.html")
        box = driver.find_element(By.CSS_SELECTOR, "#q input")
        box.send_keys("CAFE")
        self.assertEqual(self.rows(driver), ["..", "caf\u00e9.txt"])
        self.assertEqual(driver.find_element(By.ID, "n").text, "1 of 8 shown")
        box.clear()
        box.send_keys("au lait")  # in the description
        self.assertEqual(self.rows(driver), ["..", "caf\u00e9.txt"])

        # A link with the view opens in it.
        driver.get(self.url("pub/index.html", "#sort=size-desc&q=tool"))
        driver.refresh()
        self.assertEqual(self.rows(driver), ["..", "tool-1.9.tar.gz", "tool-1.2.tar.gz", "tool-1.10.tar.gz"])
        self.assertEqual(driver.find_element(By.CSS_SELECTOR, "#q input").get_attribute("value"), "tool")
        size = driver.find_element(By.XPATH, "//th[button='Size']")
        self.assertEqual(size.get_attribute("aria-sort"), "descending")
        # A sort is a step of its own: back returns to the view before it.
        driver.find_element(By.XPATH, "//th/button[.='Date']").click()
        self.assertEqual(urllib.parse.urlsplit(driver.current_url).fragment, "sort=date-asc&q=tool")
        driver.back()
        self.assertEqual(urllib.parse.urlsplit(driver.current_url).fragment, "sort=size-desc&q=tool")
        self.assertEqual(self.rows(driver), ["..", "tool-1.9.tar.gz", "tool-1.2.tar.gz", "tool-1.10.tar.gz"])
        self.assertEqual(size.get_attribute("aria-sort"), "descending")

    def test_sha512_fits_and_copy_takes_the_whole_digest(self):
        self.make_tree()
        driver = self.browse("pub/index.html")
        wrapped = driver.execute_script(
            "return [].filter.call(document.querySelectorAll('td:first-child a'),"
            "function(a){return a.getClientRects().length>1}).map(function(a){return a.textContent})")
        self.assertEqual(wrapped, [])
        row = driver.find_element(By.XPATH, "//tr[td/a='changelog.Debian.amd64.gz']")
        code = row.find_element(By.TAG_NAME, "code")
        digest = hashlib.sha512(b"c" * 50).hexdigest()
        self.assertEqual(code.get_attribute("textContent"), digest)  # whole, for find-in-page
        shown = driver.execute_script("var c=arguments[0];return [c.clientWidth,c.scrollWidth]", code)
        self.assertLess(shown[0], shown[1] / 4)  # its start only
        row.find_element(By.CSS_SELECTOR, "button.c").click()
        self.assertEqual(driver.execute_script("return getSelection().toString()"), digest)
        code.click()  # a click shows it whole
        shown = driver.execute_script(
            "var c=arguments[0];return [document.activeElement===c,c.clientWidth,c.scrollWidth]", code)
        self.assertTrue(shown[0])
        self.assertGreaterEqual(shown[1] + 1, shown[2])

    def test_every_page_at_both_sizes_in_both_schemes(self):
        self.make_tree()
        driver = self.open()
        for width, height, mobile in ((1280, 900, False), (390, 844, True)):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
            for scheme in ("light", "dark"):
                driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                       {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                for page in self.pages():
                    driver.get(self.url(page))
                    self.assertEqual(driver.execute_script("return innerWidth"), width)
                    self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"),
                                         width, (page, width, scheme))
            # The new texts: the heading's links and separators, the count below a folder.
            driver.get(self.url("pub/index.html"))
            self.check_contrast(driver, ["h1 a[href]", "h1 span", "h1 [aria-current]", "td small", "code",
                                         "p.m", "td a"])


if __name__ == "__main__":
    unittest.main()
