"""One encoding per descript.ion: what describe stores, what -get writes and what the pages show,
for the forms real files come in (UTF-8 with and without a byte-order mark, code page 1252, ASCII)."""
import html
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import e2e

FIXTURES = os.path.join(e2e.HERE, "fixtures", "encodings")
MARK = b"\xef\xbb\xbf"
# The descriptions of the fixtures as a person reads them.
TEXTS = {
    "utf8_bom": {"notes.txt": "5 \u20ac \u2013 \u00d8re", "data.csv": "\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0430"},
    "utf8": {"notes.txt": "5 \u20ac \u2013 \u00d8re", "data.csv": "\u65e5\u672c"},
    "cp1252": {"notes.txt": "5 \u20ac \u2013 \u00d8re", "data.csv": "Gr\u00fc\u00dfe"},
    "ascii": {"notes.txt": "plain notes", "data.csv": "plain data"},
}


def fixture(form):
    with open(os.path.join(FIXTURES, form + ".ion"), "rb") as f:
        return f.read()


def entries(content):
    """The descriptions of a descript.ion in the quoted form, as text: UTF-8 when the file is (a
    mark, or valid UTF-8), else code page 1252; fails when the file holds both."""
    utf8 = content.startswith(MARK)
    body = content[len(MARK):] if utf8 else content
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        assert not utf8, "a file marked UTF-8 holds other bytes"
        text = body.decode("cp1252")
    return dict(line[1:].split('" ', 1) for line in text.split("\r\n") if line)


def shown_on_page(page, modern):
    """The text a browser shows of a page: the modern one is UTF-8, the classic one ISO-8859-1,
    which browsers read as code page 1252; character references resolved."""
    return html.unescape(page.decode("utf-8" if modern else "cp1252", errors="replace"))


class EncodingTestCase(e2e.ScratchTestCase):
    def folder(self, name, content=None, files=("notes.txt", "data.csv")):
        folder = os.path.join(self.root, "t%d" % len(os.listdir(self.root)), name)
        os.makedirs(folder)
        for file in files:
            open(os.path.join(folder, file), "wb").close()
        if content is not None:
            with open(os.path.join(folder, "descript.ion"), "wb") as f:
                f.write(content)
        return folder

    def describe(self, folder, *args, **env):
        return e2e.run("describe", list(args), cwd=folder, env=self.env(**env))

    def page(self, folder, modern, *ini):
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n" +
                    (b"Style=Modern\r\n" if modern else b"") + b"".join(line + b"\r\n" for line in ini))
        result = e2e.run("vitrine", ["-NoMD5"], cwd=folder, env=self.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(folder, "index.html"), "rb") as f:
            return f.read()

    def stored(self, folder):
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            return f.read()


class FormsTest(EncodingTestCase):
    def test_get_writes_the_characters_in_a_utf8_locale_and_the_bytes_in_c(self):
        for form, texts in TEXTS.items():
            folder = self.folder("f", fixture(form))
            for name, text in texts.items():
                with self.subTest(form=form, name=name):
                    self.assertEqual(self.describe(folder, "-get", name).stdout, text.encode())
                    stored = fixture(form).split(b'"' + name.encode() + b'" ')[1].split(b"\r\n")[0]
                    self.assertEqual(self.describe(folder, "-get", name, LC_ALL="C").stdout, stored)

    def test_the_folder_name_goes_into_the_files_encoding_or_is_refused(self):
        for form in TEXTS:
            for name in ["\u00c6r\u00f8", "\u00dcber", "\u65e5\u672c", "\u041f\u0440\u0438\u0432\u0435\u0442"]:
                with self.subTest(form=form, name=name):
                    folder = self.folder(name, fixture(form))
                    result = self.describe(folder, "-batch", "-dir", "notes.txt")
                    try:
                        name.encode("cp1252")
                        holds = True
                    except UnicodeEncodeError:
                        holds = form != "cp1252"
                    if not holds:
                        self.assertEqual(result.returncode, 2)
                        self.assertIn(b"describe: cannot store the description of notes.txt: descript.ion is in "
                                      b"code page 1252, which has no ", result.stderr)
                        self.assertEqual(self.stored(folder), fixture(form))
                        continue
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.endswith(name.encode() + b"-ok\n"), result.stdout)
                    content = self.stored(folder)
                    expected = dict(TEXTS[form], **{"notes.txt": name})
                    self.assertEqual(entries(content), expected)
                    # A file of ASCII takes UTF-8 with its mark; the others keep their form.
                    self.assertEqual(content.startswith(MARK), form in ("utf8_bom", "ascii"))
                    for modern in (False, True):
                        shown = shown_on_page(self.page(folder, modern), modern)
                        for text in expected.values():
                            self.assertIn(text, shown)

    def test_other_entries_stay_byte_for_byte(self):
        # A file of UTF-8 that an older run mixed with a 1252 byte: the entries not changed stay
        # as they were, and a new one is stored as the file's UTF-8.
        mixed = MARK + b'"a.txt" \xd0\x96\r\n"b.txt" caf\xe9\r\n'
        folder = self.folder("\u00c6", mixed, files=("c.txt",))
        self.assertEqual(self.describe(folder, "-batch", "-dir", "c.txt").returncode, 0)
        self.assertEqual(self.stored(folder), mixed + '"c.txt" \u00c6\r\n'.encode())


class CodePageTest(EncodingTestCase):
    CYRILLIC = "\u041f\u0440\u0438\u0432\u0435\u0442"

    def test_code_page_option_and_its_environment_variable(self):
        folder = self.folder("f", b'"notes.txt" ' + self.CYRILLIC.encode("cp1251") + b"\r\n")
        self.assertEqual(self.describe(folder, "-CodePage=1251", "-get", "notes.txt").stdout, self.CYRILLIC.encode())
        self.assertEqual(self.describe(folder, "-get", "notes.txt", DESCRIBE="-codepage=1251").stdout,
                         self.CYRILLIC.encode())
        # Read as 1252 by default; an unknown number says so and takes 1252.
        as_1252 = self.CYRILLIC.encode("cp1251").decode("cp1252").encode()
        self.assertEqual(self.describe(folder, "-get", "notes.txt").stdout, as_1252)
        result = self.describe(folder, "-CodePage=4711", "-get", "notes.txt")
        self.assertEqual((result.stdout, result.stderr), (as_1252, b"describe: unknown code page 4711 (1252 is used)\n"))

    def test_code_pages_on_both_pages(self):
        for number, text in [(1251, self.CYRILLIC), (1250, "\u0158\u00ed\u0161e"), (866, self.CYRILLIC),
                             (437, "\u00fcber \u00df")]:
            with self.subTest(code_page=number):
                encoded = text.encode("cp%d" % number)
                folder = self.folder("f", b'"notes.txt" ' + encoded + b"\r\n")
                for modern in (False, True):
                    page = self.page(folder, modern, b"CodePage=%d" % number)
                    self.assertIn(text, shown_on_page(page, modern))
                # describe stores the folder's name in that code page.
                named = self.folder(text, b'"data.csv" ' + encoded + b"\r\n")
                result = self.describe(named, "-batch", "-dir", "-CodePage=%d" % number, "notes.txt")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.stored(named), b'"data.csv" ' + encoded + b'\r\n"notes.txt" ' + encoded + b"\r\n")

    def test_unknown_code_page_key(self):
        folder = self.folder("f", b'"notes.txt" \xd8re\r\n')
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\noutput=index.html\r\nStyle=Modern\r\nCodePage=9999\r\n")
        result = e2e.run("vitrine", ["-NoMD5"], cwd=folder, env=self.env())
        self.assertIn(b"vitrine: unknown code page 9999 (1252 is used)\n", result.stderr)
        with open(os.path.join(folder, "index.html"), "rb") as f:
            self.assertIn("\u00d8re", shown_on_page(f.read(), True))


class SortByCollationTest(EncodingTestCase):
    NAMES = ["\u00c6r\u00f8 kort.png", "\u00dcber uns.pdf", "setup 2.0.zip", "setup 10.zip", "Apfel.txt"]

    def listed(self, **env):
        folder = self.folder("f", None, files=self.NAMES)
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\nSort=Name\r\n")
        result = e2e.run("vitrine", ["-NoMD5"], cwd=folder, env=self.env(**env))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(folder, "index.html"), "rb") as f:
            page = shown_on_page(f.read(), False)
        return sorted(self.NAMES, key=lambda name: page.index('">' + name + "</a>"))

    def test_byte_order_under_c(self):
        self.assertEqual(self.listed(LC_ALL="C"), ["Apfel.txt", "setup 2.0.zip", "setup 10.zip",
                                                    "\u00c6r\u00f8 kort.png", "\u00dcber uns.pdf"])

    def test_the_locales_collation(self):
        locales = tempfile.mkdtemp(prefix="vt-locales-")
        self.addCleanup(shutil.rmtree, locales)
        made = subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(locales, "en_US.UTF-8")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, "en_US.UTF-8")):
            self.skipTest("cannot make the locale en_US.UTF-8")
        self.assertEqual(self.listed(LOCPATH=locales, LC_ALL="en_US.UTF-8"),
                         ["\u00c6r\u00f8 kort.png", "Apfel.txt", "setup 2.0.zip", "setup 10.zip", "\u00dcber uns.pdf"])


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class TypedTest(EncodingTestCase):
    """Typing into the input line of describe in a real terminal."""
    TYPED = "\u20ac \u00f8 \u2013 \u65e5\u672c \u041f\u0440\u0438\u0432\u0435\u0442"
    CASES = [
        # (descript.ion before, text typed, the description stored, whether the bell sounded)
        (MARK + b'"a.txt" \xc3\xb8\r\n', TYPED, "\u00f8" + TYPED, False),
        (b'"a.txt" \xc3\xb8\r\n', TYPED, "\u00f8" + TYPED, False),
        (b'"other" x\r\n', TYPED, TYPED, False),
        # Code page 1252 takes what it has; 日本 and the Cyrillic word ring the bell, and go.
        (b'"a.txt" \xf8\r\n', TYPED, "\u00f8\u20ac \u00f8 \u2013  ", True),
        (MARK + b'"a.txt" \xc3\xb8\r\n', "\u0416", "\u00f8\u0416", False),
    ]

    def type_into(self, before, typed):
        root = tempfile.mkdtemp(dir=self.root)
        folder = os.path.join(root, "work")
        os.makedirs(folder)
        open(os.path.join(folder, "a.txt"), "wb").close()
        with open(os.path.join(folder, "descript.ion"), "wb") as f:
            f.write(before)
        done = os.path.join(root, "done")
        script = "{0} a.txt; echo $? > {1}; exec sleep 600".format(shlex.quote(e2e.program("describe")), done)
        pane = e2e.TmuxTerminal(root, self.env(TERM="xterm"), columns=100, rows=10)
        try:
            pane.start("sh", "-c", script, cwd=folder)
            pane.wait_for(lambda: any(row.startswith("a.txt") and "\x1b[" in row for row in pane.screen(colours=True)),
                          "the input line")
            time.sleep(0.2)
            pane.keys("=" + typed, "Enter")
            pane.wait_for(lambda: os.path.exists(done), "the end of the run")
            time.sleep(0.1)
            screen, bell = pane.screen(), pane.bell()
        finally:
            pane.stop()
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        return folder, screen, bell

    def test_typed_text_in_the_files_encoding(self):
        for before, typed, stored, rang in self.CASES:
            with self.subTest(before=before, typed=typed):
                folder, screen, bell = self.type_into(before, typed)
                self.assertEqual(bell, rang)
                content = self.stored(folder)
                self.assertEqual(entries(content)["a.txt"], stored)
                self.assertEqual(content.startswith(MARK), before.startswith(MARK) or before == b'"other" x\r\n')
                self.assertIn("a.txt".ljust(26) + stored + "-ok", [row.rstrip() for row in screen])
                self.assertEqual(self.describe(folder, "-get", "a.txt").stdout, stored.encode())
                raw = content.split(b'"a.txt" ')[1].split(b"\r\n")[0]
                self.assertEqual(self.describe(folder, "-get", "a.txt", LC_ALL="C").stdout, raw)


if __name__ == "__main__":
    unittest.main()
