"""vitrine.ini as people write it: notes, blanks around "=", a line told for every key that is
unknown or out of range, Exclude masks, and the ignore files of a folder and the folders above."""
import html.parser
import os
import subprocess
import unittest

import e2e


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


class Page(html.parser.HTMLParser):
    """The names a page links to and its title."""

    def __init__(self, data):
        super().__init__()
        self.links, self.title, self._in_title = set(), "", False
        self.feed(data.decode("latin-1"))

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.links.update(value for name, value in attrs if name == "href")
        self._in_title = tag == "title"

    def handle_data(self, data):
        if self._in_title:
            self.title += data

    def handle_endtag(self, tag):
        self._in_title = False


class IniTestCase(e2e.ScratchTestCase):
    def vitrine(self, *args):
        return subprocess.run([e2e.program("vitrine"), "-NoLastUpdate"] + list(args), cwd=self.dir,
                              env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)

    def page(self, name="index.html"):
        return Page(self.read(name))


class ReadingTest(IniTestCase):
    FILES = ["secret.txt", "a.pyc", "b.py", "notes.txt", "cfile.txt", "draft1.md", "draft10.md"]

    def test_each_text_gives_its_page_and_its_lines(self):
        shown = os.path.join(os.path.realpath(self.dir), "vitrine.ini")
        # (vitrine.ini lines after [vitrine], options, title, names not listed, standard error lines)
        table = [
            ("key inside notes", ["output=index.html", "; the old Title=Secret draft title", "Title=Public",
                                  "#Exclude01=secret.txt", "  ; output=out.html is an example"],
             [], "Public", set(), []),
            ("blanks around =", ["output = index.html", "  Title =  Spaced", "Exclude02 = notes.txt"],
             [], "Spaced", {"notes.txt"}, []),
            ("unknown and out of range",
             ["output=index.html", "Exclude1=secret.txt", "Titel=Mistyped", "Threads=0", "WatchDelay=abc",
              "Sort=Newest", "Style=Fancy", "Cache=maybe", "Header10=<b>", "Title", "Title=First", "Title=Second",
              "FolderLinks=sub", "NoIndex=maybe"],
             [], "First", {"secret.txt"},
             [f"{shown}:4: unknown key Titel",
              f"{shown}:5: Threads=0: not a number from 1 to 1024, using the default",
              f"{shown}:6: WatchDelay=abc: not a number of seconds (such as 2 or 0.5), using 1",
              f"{shown}:7: Sort=Newest: not Name, Date or Size, using the folder's order",
              f"{shown}:8: Style=Fancy: not Modern or Classic, using Classic",
              f"{shown}:9: Cache=maybe: not Yes or No, using Yes",
              f"{shown}:10: unknown key Header10",
              f"{shown}:11: Title: no key=value line, it is ignored",
              f"{shown}:13: Title is set again, the line 12 counts",
              f"{shown}:14: FolderLinks=sub: not Index or Slash, using Index",
              f"{shown}:15: NoIndex=maybe: not Yes or No, using No"]),
            ("limits", ["output=index.html", "WatchDelay=3600.5", "Threads=1025", "Cache=NO", "Style=classic",
                        "Sort=size", "WatchDelay2=1", "Threads=2"],
             [], "", set(),
             [f"{shown}:3: WatchDelay=3600.5: more than 3600 seconds, using 3600",
              f"{shown}:4: Threads=1025: not a number from 1 to 1024, using the default",
              f"{shown}:8: unknown key WatchDelay2",
              f"{shown}:9: Threads is set again, the line 4 counts"]),
            ("masks and folders", ["output=index.html", "Exclude01=*.PYC", "Exclude7F=c*/", "Exclude=draft?.md",
                                   "Exclude33=sub/secret.txt"],
             ["-Dir"], "", {"a.pyc", "cache/", "draft1.md"},
             [f"{shown}:6: Exclude33=sub/secret.txt: not a name or a mask of names, it excludes nothing"]),
        ]
        for name, lines, options, title, unlisted, errors in table:
            with self.subTest(name):
                for file in self.FILES:
                    self.write(file, file)
                os.makedirs(self.path("cache"), exist_ok=True)
                self.write("vitrine.ini", crlf("[vitrine]", *lines))
                result = self.vitrine(*options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines(), errors)
                page = self.page()
                self.assertEqual(page.title, title)
                expected = {f for f in self.FILES if f not in unlisted}
                self.assertEqual({f for f in self.FILES if f in page.links}, expected)
                self.assertEqual("cache/" in page.links or "cache" in page.links,
                                 "-Dir" in options and "cache/" not in unlisted)
                self.assertFalse(os.path.exists(self.path("out.html is an example")))

    def test_keys_outside_the_group_are_told(self):
        self.write("secret.txt", "x")
        shown = os.path.join(os.path.realpath(self.dir), "vitrine.ini")
        self.write("vitrine.ini", crlf("output=index.html", "Exclude01=secret.txt"))
        result = self.vitrine()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f"{shown}: no [vitrine] group, none of its lines are read")
        self.assertIn(b'href="secret.txt"', result.stdout)

        self.write("vitrine.ini", crlf(";; a note", "Title=Above", "[vitrine]", "output=index.html"))
        result = self.vitrine()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode().splitlines(),
                         [f"{shown}:2: Title stands above every group and is not read"])
        self.assertEqual(self.page().title, "")

    def test_the_write_back_changes_only_the_last_run_line(self):
        before = crlf("; LastRun=is written by the run", "[vitrine]", "output=index.html",
                      "  LastRun = 01.01.2020", "# LastRun=kept", "Title=T", "")
        self.write("vitrine.ini", before)
        self.assertEqual(self.vitrine().returncode, 0)
        after = self.read("vitrine.ini")
        group = after[:after.index(b"[ABOUTQUILLON]")]
        stamp = subprocess.run(["date", "+%d.%m.%Y"], stdout=subprocess.PIPE).stdout.strip()
        self.assertEqual(group, crlf("; LastRun=is written by the run", "[vitrine]", "output=index.html",
                                     "# LastRun=kept", "Title=T", "") + b"LastRun=" + stamp + b"\r\n")


class IgnoreFileTest(IniTestCase):
    def test_an_ignore_file_counts_below_its_folder(self):
        self.write("vitrine.ini", crlf("[vitrine]", "output=index.html"))
        self.write(".vitrineignore", b"# notes say nothing\n*.log\n/top-only.txt\n!keep.log\nbuild/\n\n"
                                     b"docs/*.tmp\n\\#hash.txt\n")
        for name in ["top-only.txt", "a.log", "a/b/x.log", "a/b/keep.log", "a/b/top-only.txt", "a/b/build/o.txt",
                     "a/b/build.txt", "a/b/#hash.txt", "a/b/c/y.tmp", "a/b/c/z.txt"]:
            self.write(name, name)
        self.write("a/b/.vitrineignore", b"*.tmp\r\n")
        self.write("a/vitrine.ini", crlf("[vitrine]", "Titel=x", "Threads=3"))
        result = self.vitrine("-Tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode().splitlines(),
                         [".vitrineignore:7: docs/*.tmp: a mask with a folder part is not read here, "
                          "the line is ignored",
                          "a/vitrine.ini:2: unknown key Titel",
                          "a/vitrine.ini:3: Threads counts only in the run's own configuration, it is ignored here"])
        # (page, linked, not linked)
        table = [
            ("index.html", {"a/index.html"}, {"top-only.txt", "a.log"}),
            ("a/b/index.html", {"keep.log", "top-only.txt", "build.txt", "c/index.html"},
             {"x.log", "build/index.html", "#hash.txt", "%23hash.txt"}),
            ("a/b/c/index.html", {"z.txt"}, {"y.tmp"}),
        ]
        for page_name, linked, unlinked in table:
            with self.subTest(page_name):
                links = self.page(page_name).links
                self.assertLessEqual(linked, links)
                self.assertFalse(unlinked & links)
        self.assertFalse(os.path.exists(self.path("a/b/build/index.html")))

    def test_a_single_folder_reads_its_own(self):
        self.write("vitrine.ini", crlf("[vitrine]", "output=index.html", "Exclude01=*.txt"))
        for name in ["a.txt", "b.txt", "c.bin"]:
            self.write(name, name)
        self.write(".vitrineignore", b"!b.txt\n*.bin\n")
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stderr)
        links = self.page().links
        self.assertIn("b.txt", links)
        self.assertFalse({"a.txt", "c.bin", ".vitrineignore"} & links)


if __name__ == "__main__":
    unittest.main()
