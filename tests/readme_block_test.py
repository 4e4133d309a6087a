"""End-to-end tests of a folder's README and header file on the modern page, and of an include that
a tree's folder takes from a configuration above its own."""
import json
import os
import unittest

from modern_page_test import parse
from vitrine_test import VitrineTestCase

MODERN = ("[vitrine]", "output=index.html", "Style=Modern", "Json=index.json", "Exclude01=vitrine.ini")


class ReadmeTest(VitrineTestCase):
    def listed(self, folder=""):
        return [e["name"] for e in json.loads(self.read(os.path.join(folder, "index.json")))]

    def test_which_file_is_shown_and_listed(self):
        # keys, files of the folder -> shown above, shown below, listed
        cases = [
            ((), ("README.md", "README.txt", "HEADER.md"), "HEADER.md", "README.md", ["README.txt"]),
            ((), ("README.txt", "README"), None, "README.txt", ["README"]),
            ((), ("readme.md",), None, None, ["readme.md"]),  # a name means its bytes
            (("ListReadme=Yes",), ("README",), None, "README", ["README"]),
            (("Readme=NOTES.txt README.md", "HeaderFile="), ("README.md", "HEADER.md", "NOTES.txt"), None,
             "NOTES.txt", ["HEADER.md", "README.md"]),
        ]
        for keys, files, above, below, listed in cases:
            with self.subTest(keys=keys, files=files):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.ini(*MODERN, *keys)
                for name in files:
                    self.write(name, ("text of %s end\n" % name).encode())
                result = self.vitrine()
                self.assertEqual(result.rc, 0, result.out)
                page = self.read("index.html").decode()
                table = page.index('<table id="t"')
                for name, shown in ((above, True), (below, False)):
                    if name is not None:
                        at = page.find("text of %s end" % name)
                        self.assertGreater(at, 0, name)
                        self.assertEqual(at < table, shown, name)
                for name in files:
                    if name not in (above, below):
                        self.assertNotIn("text of %s end" % name, page)
                self.assertEqual(sorted(self.listed()), sorted(listed))

    def test_markdown_is_rendered_safely_and_text_escaped(self):
        self.ini(*MODERN)
        self.write("README.md", b"# Release <b>1</b>\r\n\r\n<script>alert(1)</script>\r\n\r\n"
                                b"[docs](javascript:alert(2)) and [site](https://example.org/)\r\n")
        self.write("HEADER.md", b"")
        self.assertEqual(self.vitrine().rc, 0)
        page = self.read("index.html").decode()
        self.assertIn("<h1>Release <!-- raw HTML omitted -->1<!-- raw HTML omitted --></h1>", page)
        self.assertNotIn("<script>alert", page)
        self.assertNotIn("javascript:", page)
        self.assertIn('<a href="https://example.org/">site</a>', page)
        parse(self.read("index.html"))  # a strict parser takes the page with its README
        os.remove(self.path("README.md"))
        self.write("README", b"a < b & \"c\"\r\n")
        self.assertEqual(self.vitrine().rc, 0)
        self.assertIn('overflow-wrap:anywhere">a &lt; b &amp; &quot;c&quot;\r\n</pre>', self.read("index.html").decode())

    def test_the_classic_page_shows_none_and_a_link_is_not_followed(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini")
        self.write("README.md", b"classic readme")
        self.assertEqual(self.vitrine().rc, 0)
        self.assertNotIn(b"classic readme", self.read("index.html"))
        self.assertEqual(self.listed(), ["README.md"])
        # A link may lead anywhere, to a file the visitor should not read.
        self.ini(*MODERN)
        os.remove(self.path("README.md"))
        self.write("../secret.txt", b"the secret")
        os.symlink("../secret.txt", self.path("README.md"))
        self.assertEqual(self.vitrine().rc, 0)
        self.assertNotIn(b"the secret", self.read("index.html"))
        # A file far larger than a README is none, and says so.
        os.remove(self.path("README.md"))
        self.write("README", b"x" * (1 << 20) + b"y")
        result = self.vitrine()
        self.assertEqual(result.rc, 0)
        self.assertIn(b"Note: README is larger than 1 MiB, it is not shown", result.out)
        self.assertNotIn(b"xxxx", self.read("index.html"))


class InheritedIncludeTest(VitrineTestCase):
    def test_a_folder_that_lacks_an_inherited_include_is_listed_without_it(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "TextBefore0=INCLUDE=NOTE.txt")
        self.write("NOTE.txt", b"top note\n")
        self.write("a/NOTE.txt", b"a's own note\n")
        self.write("a/b/file.txt", b"x")
        result = self.vitrine("-Tree")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"  top note", self.read("index.html"))
        self.assertIn(b"  a's own note", self.read("a/index.html"))
        self.assertIn(b"file.txt", self.read("a/b/index.html"))
        self.assertNotIn(b"not found", result.out)

    def test_a_missing_include_of_the_folders_own_configuration_still_fails(self):
        # where the key is set -> the folder whose run fails
        for where in ("", "a/"):
            with self.subTest(where=where or "top"):
                for folder in ("a/b", "a", ""):
                    if os.path.exists(self.path(folder + "/vitrine.ini")):
                        os.remove(self.path(folder + "/vitrine.ini"))
                top = ["[vitrine]", "output=index.html", "Exclude01=vitrine.ini"]
                self.ini(*top, *(["TextBefore0=INCLUDE=NOTE.txt"] if not where else []))
                if where:
                    self.ini("[vitrine]", "TextBefore0=INCLUDE=NOTE.txt", folder=self.path(where))
                self.write("a/b/file.txt", b"x")
                result = self.vitrine("-Tree")
                self.assertEqual(result.rc, 3, result.out)
                self.assertIn(("ERROR: %s: Include file NOTE.txt not found!" % (where or "./")).encode(), result.out)
                self.assertEqual(result.out.count(b"not found"), 1, result.out)

    def test_a_single_folder_run_still_fails(self):
        self.ini("[vitrine]", "output=index.html", "TextBefore0=INCLUDE=NOTE.txt")
        result = self.vitrine()
        self.assertEqual(result.rc, 1, result.out)
        self.assertIn(b"Include file NOTE.txt not found!", result.out)


if __name__ == "__main__":
    unittest.main()
