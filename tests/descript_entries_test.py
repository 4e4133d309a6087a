"""What descript.ion entries hold beyond one line of text, and how the two programs keep and show
them: names that differ only by case, the further lines and the other programs' data of another
file manager's entries, a file of hostile size, and the one encoding of a file."""
import hashlib
import html
import json
import os
import time
import unittest

import e2e

MARK = b"\xef\xbb\xbf"


def md5(data):
    return hashlib.md5(data).hexdigest().encode()


class EntriesTestCase(e2e.ScratchTestCase):
    def folder(self, content=None, files=()):
        """A fresh folder holding empty `files` and, when given, a descript.ion of `content`."""
        folder = os.path.join(self.root, "t%d" % len(os.listdir(self.root)), "site")
        os.makedirs(folder)
        for name in files:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(name.encode())
        if content is not None:
            self.write(folder, content)
        return folder

    def write(self, folder, content):
        with open(os.path.join(folder, "descript.ion"), "wb") as f:
            f.write(content)

    def stored(self, folder):
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            return f.read()

    def describe(self, folder, *args):
        return e2e.run("describe", list(args), cwd=folder, env=self.env(), timeout=120)

    def vitrine(self, folder, modern=False, *args):
        """Runs vitrine with a page and an index.json; gives the run, the page and the index's
        entries by name."""
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\noutput=index.html\r\nJson=index.json\r\nExclude01=vitrine.ini\r\n" +
                    (b"Style=Modern\r\n" if modern else b""))
        result = e2e.run("vitrine", ["-NoMD5"] + list(args), cwd=folder, env=self.env(), timeout=120)
        with open(os.path.join(folder, "index.html"), "rb") as f:
            page = f.read()
        with open(os.path.join(folder, "index.json"), "rb") as f:
            index = {entry["name"]: entry for entry in json.loads(f.read().decode())}
        return result, page, index


def page_line(page, name):
    """The classic page's line of entry `name`, as a browser reads its text."""
    for line in page.split(b"\r\n"):
        if b'">' + name.encode() + b"</a>" in line:
            return line
    raise AssertionError("no line of %s" % name)


class HostileSizeTest(EntriesTestCase):
    def test_many_lines_of_one_name_take_linear_time(self):
        lines = b"".join(b"d dup %d\r\n" % i for i in range(200000))
        folder = self.folder(lines, files=["d"])
        started = time.monotonic()
        result = self.describe(folder, "-md5", "-batch", "d")
        took = time.monotonic() - started
        self.assertEqual(result.returncode, 0, result.stderr)
        stored = self.stored(folder)
        # Every line of the name takes the new description.
        self.assertEqual(stored.count(b'"d" ' + md5(b"d") + b" \r\n"), 200000)
        # The square of 200,000 lines takes half a minute; a linear walk well under a few seconds.
        self.assertLess(took, 10.0)

    def test_a_file_beyond_the_limit_is_refused_and_left_alone(self):
        folder = self.folder(None, files=["a.zip"])
        path = os.path.join(folder, "descript.ion")
        with open(path, "wb") as f:
            f.write(b'"a.zip" Old\r\n')
            f.truncate(64 * 1024 * 1024 + 1)
        before = os.stat(path)
        told = b"descript.ion is larger than 64 MiB and is not read"

        result = self.describe(folder, "-md5", "-batch", "a.zip")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"describe: cannot store the description of a.zip: " + told, result.stderr)

        result = self.describe(folder, "-get", "a.zip")
        # The stop for a file that cannot be read: its errno (EFBIG) and no description.
        self.assertEqual(result.returncode, 27)
        self.assertTrue(result.stdout.startswith(b"Runtime error 27 at $"), result.stdout)
        self.assertIn(b"describe: " + told + b"\n", result.stderr)

        result, page, index = self.vitrine(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Note: descript.ion is larger than 64 MiB and is not read; the page is made without descriptions.",
                      result.stdout)
        self.assertEqual(index["a.zip"]["description"], "")
        after = os.stat(path)
        self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))

    def test_a_tree_lists_the_other_folders(self):
        folder = self.folder(b'"a.zip" Top\r\n', files=["a.zip"])
        sub = os.path.join(folder, "big")
        os.mkdir(sub)
        with open(os.path.join(sub, "b.zip"), "wb") as f:
            f.write(b"b")
        with open(os.path.join(sub, "descript.ion"), "wb") as f:
            f.write(b'"b.zip" Big\r\n')
            f.truncate(64 * 1024 * 1024 + 1)
        result, page, index = self.vitrine(folder, False, "-Tree")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Top", page_line(page, "a.zip"))
        with open(os.path.join(sub, "index.json"), "rb") as f:
            self.assertEqual(json.loads(f.read().decode())[0]["description"], "")


class NamesAndCaseTest(EntriesTestCase):
    def test_two_names_of_other_case_are_two_entries(self):
        folder = self.folder(None, files=["a.txt", "A.TXT"])
        both = {b"a.txt": md5(b"a.txt") + b" ", b"A.TXT": md5(b"A.TXT") + b" "}
        result = self.describe(folder, "-md5", "-batch", "a.txt", "A.TXT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.count(b"-ok"), 2)
        self.assertEqual(e2e.descript_entries(self.stored(folder)), both)
        self.assertEqual(self.stored(folder).count(b"\r\n"), 2)
        # Set again, each replaces its own line only.
        self.write(folder, b'"A.TXT" upper\r\n"a.txt" lower\r\n')
        result = self.describe(folder, "-md5", "-batch", "--", "A.TXT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stored(folder), b'"A.TXT" ' + both[b"A.TXT"] + b'\r\n"a.txt" lower\r\n')
        shown = {"A.TXT": both[b"A.TXT"], "a.txt": b"lower"}
        result, page, index = self.vitrine(folder)
        for name, description in shown.items():
            self.assertEqual(self.describe(folder, "-get", name).stdout, description)
            self.assertIn(b"<small>" + description + b"</small>", page_line(page, name))
            self.assertEqual(index[name]["description"], description.decode())

    def test_a_line_of_other_case_names_a_file_only_when_its_own_name_is_no_file(self):
        cases = [
            # (files, descript.ion, what a.txt and A.TXT show)
            (["a.txt"], b'"A.TXT" Upper\r\n', {"a.txt": "Upper"}),
            (["a.txt", "A.TXT"], b'"A.TXT" Upper\r\n', {"a.txt": "", "A.TXT": "Upper"}),
            # The exact name wins over a line of other case before it.
            (["a.txt"], b'"A.TXT" Upper\r\n"a.txt" Lower\r\n', {"a.txt": "Lower"}),
        ]
        for files, content, shown in cases:
            with self.subTest(files=files, content=content):
                folder = self.folder(content, files=files)
                for name, description in shown.items():
                    self.assertEqual(self.describe(folder, "-get", name).stdout, description.encode())
                result, page, index = self.vitrine(folder)
                self.assertEqual({name: index[name]["description"] for name in shown}, shown)

    def test_an_old_line_of_other_case_still_takes_the_new_description(self):
        folder = self.folder(b'"README.TXT" Old\r\n', files=["readme.txt"])
        result = self.describe(folder, "-md5", "-batch", "readme.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stored(folder), b'"README.TXT" ' + md5(b"readme.txt") + b" \r\n")
        # With a file of the line's own name beside it, the line is that file's.
        folder = self.folder(b'"README.TXT" Old\r\n', files=["readme.txt", "README.TXT"])
        result = self.describe(folder, "-md5", "-batch", "readme.txt")
        self.assertEqual(self.stored(folder), b'"README.TXT" Old\r\n"readme.txt" ' + md5(b"readme.txt") + b" \r\n")
        # A mask still matches without regard to case, and gives each file its own line.
        result = self.describe(folder, "-md5", "-batch", "readme.*")
        self.assertEqual(e2e.descript_entries(self.stored(folder)),
                         {b"README.TXT": md5(b"README.TXT") + b" ", b"readme.txt": md5(b"readme.txt") + b" "})


# Another file manager's entry: a first line, further lines that begin with a blank, and after a
# Ctrl-D and an ID byte the data of another program.
MULTI = b'"a.zip" First line\r\n  second line\r\n third\x04Xmore data\r\n'


class FurtherLinesAndDataTest(EntriesTestCase):
    def test_rewrites_keep_them_byte_for_byte(self):
        content = (b"a.zip First line\r\n  second line\r\n third\x04Xmore data\r\n"
                   b"c.zip Desc C\x04Aother-program-data\r\n")
        folder = self.folder(content, files=["a.zip", "b.zip", "c.zip"])
        result = self.describe(folder, "-md5", "-batch", "b.zip")
        self.assertEqual(result.returncode, 0, result.stderr)
        kept = b'"a.zip" First line\r\n  second line\r\n third\x04Xmore data\r\n"c.zip" Desc C\x04Aother-program-data\r\n'
        self.assertEqual(self.stored(folder), kept + b'"b.zip" ' + md5(b"b.zip") + b" \r\n")
        # vitrine's own entry too.
        result = e2e.run("vitrine", ["-md5sum", "-NoMD5"], cwd=folder, env=self.env())
        self.assertIn(kept, self.stored(folder))

    def test_a_new_description_takes_the_place_of_the_lines_and_keeps_the_data(self):
        folder = self.folder(MULTI + b'"c.zip" Desc C\x04Aother\r\n', files=["a.zip", "c.zip"])
        result = self.describe(folder, "-md5", "-batch", "a.zip", "c.zip")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stored(folder), b'"a.zip" ' + md5(b"a.zip") + b" \x04Xmore data\r\n"
                         b'"c.zip" ' + md5(b"c.zip") + b" \x04Aother\r\n")

    def test_the_input_line_holds_the_first_line_and_keeps_the_rest(self):
        # Without a terminal the input line is accepted at once, as with Enter.
        folder = self.folder(MULTI, files=["a.zip"])
        result = e2e.run("describe", ["a.zip"], cwd=folder, env=self.env(), stdin=b"")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"First line-ok", result.stdout)
        self.assertEqual(self.stored(folder), MULTI)
        # The checksum in front makes a new text: it takes the place of the lines, the data stays.
        result = e2e.run("describe", ["-md5", "a.zip"], cwd=folder, env=self.env(), stdin=b"")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.stored(folder), b'"a.zip" ' + md5(b"a.zip") + b" First line\x04Xmore data\r\n")

    def test_shown_as_further_lines_never_the_data(self):
        folder = self.folder(MULTI + b'"c.zip" Desc C\x04Aother-program-data\r\n', files=["a.zip", "c.zip"])
        self.assertEqual(self.describe(folder, "-get", "a.zip").stdout, b"First line\nsecond line\nthird")
        self.assertEqual(self.describe(folder, "-get", "c.zip").stdout, b"Desc C")
        result, page, index = self.vitrine(folder)
        self.assertEqual(index["a.zip"]["description"], "First line\nsecond line\nthird")
        self.assertEqual(index["c.zip"]["description"], "Desc C")
        self.assertIn(b"<small>First line<br>second line<br>third</small>", page_line(page, "a.zip"))
        self.assertIn(b"<small>Desc C</small>", page_line(page, "c.zip"))
        result, page, index = self.vitrine(folder, True)
        self.assertIn(b"<td>First line<br>second line<br>third</td>", page)
        self.assertIn(b"<td>Desc C</td>", page)
        self.assertNotIn(b"other-program-data", page)


class OneEncodingTest(EntriesTestCase):
    def test_get_and_the_pages_read_the_file_in_its_one_encoding(self):
        # Valid UTF-8 on one line, code page 1252 on the other: the file is of the code page, and
        # the first line's bytes are its characters everywhere.
        folder = self.folder(b'"a.txt" caf\xc3\xa9\r\n"b.txt" caf\xe9\r\n', files=["a.txt", "b.txt"])
        shown = {"a.txt": "caf\u00c3\u00a9", "b.txt": "caf\u00e9"}
        for name, text in shown.items():
            self.assertEqual(self.describe(folder, "-get", name).stdout, text.encode())
        for modern in (False, True):
            result, page, index = self.vitrine(folder, modern)
            self.assertEqual(result.returncode, 0, result.stderr)
            visible = html.unescape(page.decode("utf-8" if modern else "cp1252"))
            for name, text in shown.items():
                self.assertEqual(index[name]["description"], text)
                cell = "<td>" + text + "</td>" if modern else name + "</a> </b><small>" + text + "</small>"
                self.assertIn(cell, visible)

    def test_a_utf8_file_shows_a_stray_byte_as_the_replacement_character(self):
        folder = self.folder(MARK + b'"a.txt" caf\xe9 \xc3\xa9\r\n', files=["a.txt"])
        result, page, index = self.vitrine(folder, True)
        self.assertEqual(index["a.txt"]["description"], "caf\ufffd \u00e9")
        self.assertIn("<td>caf\ufffd \u00e9</td>", page.decode())


class OptionTextTest(EntriesTestCase):
    def test_options_beyond_255_characters_are_told(self):
        folder = self.folder(b'"a.zip" A\r\n', files=["a.zip"])
        told = b"describe: the options are longer than 255 characters; the rest of them is ignored\n"
        # " -get" and " -NoCache" nine characters each: 5 + 9 * 27 = 248 fit, 5 + 9 * 28 = 257 do not.
        for count, cut in ((27, False), (28, True)):
            with self.subTest(count=count):
                result = self.describe(folder, "-get", *["-NoCache"] * count, "a.zip")
                self.assertEqual(result.stdout, b"A")
                # The word the cut runs through is told as well, as the word it became.
                self.assertEqual(result.stderr, told + b"describe: unknown option -NoCac (ignored)\n" if cut else b"")


if __name__ == "__main__":
    unittest.main()
