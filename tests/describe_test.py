"""describe end to end: read mode, usage and exit codes, unattended runs, the console layout.

The runs here never have a terminal: the console output is plain text with "\n" line ends and
standard input is at its end, which the input line takes as Enter.
"""
import hashlib
import os
import stat
import unicodedata
import unittest

import e2e

BANNER = (b"Describe - one-line file descriptions in descript.ion - Copyright (c) the vitrine tools authors, free software\n"
          b"$Revision: 3.13 $ $Date: 2005/11/14 21:07:33 $\n")
USAGE = (b"usage:\n"
         b"   SET:    describe [-md5] [-sha256] [-sha512] [-b2] [-batch] [-dir] [-Threads=N] [-NoCache] [--] file|filemask\n"
         b"   GET:    describe -get file\n")
NO_MATCH = b"No matching files found!\n"
FILE_ID = b"Description of files/package inside archive"
PROOFER = b"Checksum file, run Proofer to verify contents!"
NOT_STORABLE = b" [name not storable]"


def cells(name):
    """The terminal cells of a name: two for a wide character, none for a combining one, one for
    any other character, a control character included (a terminal is shown "?" in its place)."""
    text = name.decode("utf-8", "surrogateescape") if isinstance(name, bytes) else name
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1
               for c in text)


def line(name, description=None, note=None):
    """One file's console line: the name filled to 24 cells and two blanks (a name of more than 22
    cells on a line of its own), then the stored description and "-ok", or a note, or nothing."""
    width = cells(name)
    name = name.encode() if isinstance(name, str) else name
    head = name + b"\n" if width > 22 else name + b" " * (24 - width) + b"  "
    tail = description + b"-ok" if description is not None else note or b""
    return head + tail + b"\n"


def md5(data):
    return hashlib.md5(data).hexdigest().encode()


def entries(data):
    """The entries of a descript.ion that describe wrote: every line quoted, ended by CR LF."""
    assert data.endswith(b"\r\n"), data
    result = {}
    for raw in data[:-2].split(b"\r\n"):
        assert raw.startswith(b'"'), raw
        name, sep, description = raw[1:].partition(b'" ')
        assert sep, raw
        result[name] = description
    return result


class DescribeTestCase(e2e.ScratchTestCase):
    def folder(self, files=(), name="site"):
        """A fresh folder of that name holding `files` (name -> bytes; None makes a sub-folder)."""
        self._folders = getattr(self, "_folders", 0) + 1
        path = os.path.join(self.root, "f%d" % self._folders, name)
        os.makedirs(path)
        for file_name, data in dict(files).items():
            full = os.path.join(os.fsencode(path), os.fsencode(file_name))
            if data is None:
                os.mkdir(full)
            else:
                with open(full, "wb") as f:
                    f.write(data)
        return path

    def describe(self, cwd, *args, stdin=b"", **env):
        return e2e.run("describe", args, cwd, self.env(**env), stdin=stdin, timeout=30)

    def assert_run(self, result, stdout, code, stderr=b""):
        self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.returncode, code)

    def stored(self, folder):
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            return entries(f.read())


class ReadModeTest(DescribeTestCase):
    CASES = [
        # (files of the folder, arguments, what is written)
        ({"descript.ion": b'"readme.txt" Quoted form\r\n'}, ["-get", "readme.txt"], b"Quoted form"),
        ({"descript.ion": b"readme.txt Plain form\n"}, ["-get", "readme.txt"], b"Plain form"),
        ({"descript.ion": b"readme.txt x\xffy\r\nreadme.txt\xffAfter 255, blanks kept\r\n"},
         ["-get", "readme.txt"], b"After 255, blanks kept"),
        ({"descript.ion": b'"README.TXT" Any case\r\n'}, ["/GET", "ReadMe.Txt"], b"Any case"),
        ({"descript.ion": b'"readme.txt"   First wins\r\n"readme.txt" second\r\n'},
         ["readme.txt", "-Get"], b"First wins"),
        # In the tests' UTF-8 locale a file of code page 1252 is written as UTF-8, also to a pipe.
        ({"descript.ion": b'"readme.txt" Caf\xe9 \x80 \'1252\' \r\n'}, ["-get", "readme.txt"],
         "Caf\u00e9 \u20ac '1252' ".encode()),
        ({"descript.ion": b'"other.txt" Not this one\r\n'}, ["-get", "readme.txt"], b""),
        ({"DESCRIPT.ION": b'"readme.txt" From the upper-case file\r\n'}, ["-get", "readme.txt"],
         b"From the upper-case file"),
        ({}, ["-get", "readme.txt"], b""),
    ]

    def test_get_writes_the_description_alone(self):
        for files, args, expected in self.CASES:
            with self.subTest(files=files, args=args):
                folder = self.folder(files)
                self.assert_run(self.describe(folder, *args), expected, 0)
                self.assertEqual(sorted(os.listdir(folder)), sorted(files))

    def test_get_without_a_name_is_a_usage_error(self):
        folder = self.folder({"descript.ion": b"nameless\r\n"})
        self.assert_run(self.describe(folder, "-get"), b"", 1, b"usage: describe -get file\n")
        self.assertEqual(os.listdir(folder), ["descript.ion"])


class UsageTest(DescribeTestCase):
    CASES = [
        # (arguments, environment, output, exit code)
        ([], {}, BANNER + USAGE, 1),
        (["-?", "x.zip"], {}, BANNER + USAGE, 1),
        (["/?"], {}, BANNER + USAGE, 1),
        ([], {"DESCRIBE": "-batch *"}, BANNER + USAGE, 1),
        (["-md5"], {}, BANNER + NO_MATCH, 1),
        (["-batch", "*.zip"], {}, BANNER + NO_MATCH, 1),
        (["nothing.txt"], {}, BANNER + NO_MATCH, 1),
    ]

    def test_usage_and_no_match(self):
        # x.zip is a folder: folders never match.
        for args, env, expected, code in self.CASES:
            with self.subTest(args=args, env=env):
                folder = self.folder({"a.txt": b"a", "x.zip": None})
                self.assert_run(self.describe(folder, *args, **env), expected, code)
                self.assertEqual(sorted(os.listdir(folder)), ["a.txt", "x.zip"])


class SetTest(DescribeTestCase):
    FILES = {
        "file_id.diz": b"diz",
        "PROOFER.TXT": b"proof",
        "a.zip": b"zip a",
        "B.Zip": b"",
        "notes.txt": b"notes",
        "descript.ion": b'"notes.txt" Keep me\r\n"a.zip" old\r\n"file_id.diz" old default\r\n',
    }
    BEFORE = {b"notes.txt": b"Keep me", b"a.zip": b"old", b"file_id.diz": b"old default"}
    ZIPS = {"a.zip": md5(b"zip a") + b" ", "B.Zip": md5(b"") + b" "}
    DEFAULTS = {"file_id.diz": FILE_ID, "PROOFER.TXT": PROOFER}
    NOTHING = dict.fromkeys(["a.zip", "B.Zip", "notes.txt", "descript.ion"])
    EVERY = list(FILES)
    CASES = [
        # (arguments, environment, what each matching file gets: a description or None)
        (["-batch", "*"], {}, {**NOTHING, **DEFAULTS}),
        (["-md5", "-batch", "*.zip"], {}, ZIPS),
        # descript.ion gets no checksum: the run rewrites it, so it would be wrong at once.
        (["-md5", "-batch", "*"], {}, {**NOTHING, **ZIPS, "notes.txt": md5(b"notes") + b" ", **DEFAULTS}),
        (["*.ZIP"], {"DESCRIBE": "/MD5 /Batch"}, ZIPS),
        (["-md5", "-batch", "file_id.diz"], {}, {"file_id.diz": FILE_ID}),
        (["proofer.txt"], {}, {"PROOFER.TXT": PROOFER}),
        (["-dir", "*"], {}, dict.fromkeys(EVERY, b"site")),
        (["-md5", "-batch", "-dir", "f*"], {}, {"file_id.diz": b"site"}),
    ]

    def test_unattended_descriptions(self):
        for args, env, gets in self.CASES:
            with self.subTest(args=args, env=env):
                folder = self.folder(self.FILES)
                order = os.listdir(folder)
                result = self.describe(folder, *args, **env)
                self.assert_run(result, BANNER + b"".join(line(n, gets[n]) for n in order if n in gets), 0)
                expected = dict(self.BEFORE)
                expected.update({n.encode(): d for n, d in gets.items() if d is not None})
                self.assertEqual(self.stored(folder), expected)
                self.assertEqual(sorted(os.listdir(folder)), sorted(self.FILES))

    def test_folder_name_into_a_new_file(self):
        # A new descript.ion takes UTF-8, so the name is stored whole.
        folder = self.folder({"a.txt": b""}, name="Caf\u00e9 \u03a9")
        name = "Caf\u00e9 \u03a9".encode()
        self.assert_run(self.describe(folder, "-dir", "a.txt"), BANNER + line("a.txt", name), 0)
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            self.assertEqual(f.read(), b'\xef\xbb\xbf"a.txt" ' + name + b"\r\n")

    def test_mask_with_folder_part(self):
        folder = self.folder({"x.zip": b"here", "pub": None})
        pub = os.path.join(folder, "pub")
        for name, data in {"x.zip": b"in pub", "y.txt": b"", "descript.ion": b"y.txt Keep\r\n"}.items():
            with open(os.path.join(pub, name), "wb") as f:
                f.write(data)
        digest = md5(b"in pub") + b" "
        self.assert_run(self.describe(folder, "-md5", "-batch", "pub/*.zip"), BANNER + line("x.zip", digest), 0)
        self.assertEqual(self.stored(pub), {b"y.txt": b"Keep", b"x.zip": digest})
        self.assertFalse(os.path.exists(os.path.join(folder, "descript.ion")))
        self.assert_run(self.describe(folder, "-get", "pub/x.zip"), digest, 0)

    def test_hidden_system_and_read_only_files_match_folders_never(self):
        files = {".hidden": b"", "dos-hidden": b"", "dos-system": b"", "read-only": b"", "plain": b"",
                 "folder": None, ".dot-folder": None}
        folder = self.folder(files)
        os.setxattr(os.path.join(folder, "dos-hidden"), "user.DOSATTRIB", b"0x2")
        os.setxattr(os.path.join(folder, "dos-system"), "user.DOSATTRIB", b"0x4")
        os.chmod(os.path.join(folder, "read-only"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        order = [n for n in os.listdir(folder) if files[n] is not None]
        self.assert_run(self.describe(folder, "-dir", "*"), BANNER + b"".join(line(n, b"site") for n in order), 0)
        self.assertEqual(self.stored(folder), {n.encode(): b"site" for n in order})

    def test_console_layout(self):
        names = ["a", "n" * 18 + ".txt", "m" * 19 + ".txt", "l" * 40]
        folder = self.folder(dict.fromkeys(names, b""))
        result = self.describe(folder, "-dir", "*")
        self.assertEqual(result.returncode, 0)
        lines = result.stdout[len(BANNER):].split(b"\n")
        self.assertIn(b"a" + b" " * 25 + b"site-ok", lines)
        self.assertIn(b"n" * 18 + b".txt" + b" " * 4 + b"site-ok", lines)
        long_names = [b"m" * 19 + b".txt", b"l" * 40]
        for name in long_names:
            self.assertEqual(lines[lines.index(name) + 1], b"site-ok")
        self.assertEqual(len(lines), len(names) + len(long_names) + 1)

    def test_name_column_counts_cells(self):
        # 13 cells in 16 bytes; 22 cells in 33 bytes; 24 and 40 cells; 8 cells with a control character.
        names = ["\u00c6r\u00f8 na\u00efve.txt", "\u540d\u524d" * 5 + "\u65e5", "\u540d" * 12, "\u540d" * 20,
                 "\x1b[31mred"]
        folder = self.folder(dict.fromkeys(names, b""))
        order = [os.fsdecode(n) for n in os.listdir(os.fsencode(folder))]
        result = self.describe(folder, "-dir", "*")
        # Redirected output keeps every byte of a name, the control character too.
        self.assert_run(result, BANNER + b"".join(line(n, b"site") for n in order), 0)
        self.assertIn(b"\xc3\x86r\xc3\xb8 na\xc3\xafve.txt" + b" " * 13 + b"site-ok\n", result.stdout)
        self.assertIn(b"\x1b[31mred" + b" " * 18 + b"site-ok\n", result.stdout)

    def test_unstorable_names_get_a_note(self):
        names = ['say" hi', "two\nlines", "cr\rhere", 'end"', "ok"]
        folder = self.folder(dict.fromkeys(names, b""))
        order = os.listdir(folder)
        gets = {'end"': b"site", "ok": b"site"}
        expected = b"".join(line(n, gets.get(n), None if n in gets else NOT_STORABLE) for n in order)
        told = b"".join(b"describe: cannot store the description of " + n.encode() +
                        b": descript.ion cannot hold the name\n" for n in order if n not in gets)
        self.assert_run(self.describe(folder, "-dir", "*"), BANNER + expected, 2, told)
        self.assertEqual(self.stored(folder), {b'end"': b"site", b"ok": b"site"})
        only_unstorable = self.folder({'say" hi': b""})
        self.assert_run(self.describe(only_unstorable, "-batch", "say*"),
                        BANNER + line('say" hi', note=NOT_STORABLE), 2,
                        b'describe: cannot store the description of say" hi: descript.ion cannot hold the name\n')
        # Folder part and name together longer than 255 bytes: the path is kept whole, so the name
        # is stored, and read back, like any other.
        deep = "d" * 200
        outer = self.folder({deep: None})
        for name in ("n" * 54, "n" * 55):
            with open(os.path.join(outer, deep, name), "wb"):
                pass
        order = os.listdir(os.path.join(outer, deep))
        self.assert_run(self.describe(outer, "-dir", deep + "/n*"), BANNER + b"".join(line(n, b"site") for n in order), 0)
        self.assertEqual(self.stored(os.path.join(outer, deep)), {b"n" * 54: b"site", b"n" * 55: b"site"})
        self.assert_run(self.describe(outer, "-get", deep + "/" + "n" * 55), b"site", 0)


class InputWithoutTerminalTest(DescribeTestCase):
    """Standard input that is not a terminal ends the input line at once, as Enter would: the
    field's text, the stored description, is stored again unchanged."""

    KEPT = [
        b"Gr\xfc\xdfe, 'quoted' \x80 \xa0end",
        b"L" * 100 + b" longer than the field returns",
        b"",
    ]

    def test_accepted_text_is_stored_byte_for_byte(self):
        for stored in self.KEPT:
            for null_device in (False, True):
                with self.subTest(stored=stored, null_device=null_device), open(os.devnull, "rb") as null:
                    descript = b'"a.txt" ' + stored + b"\r\n" if stored else b'"other" x\r\n'
                    folder = self.folder({"a.txt": b"A", "descript.ion": descript})
                    result = self.describe(folder, "a.txt", stdin=null if null_device else b"")
                    # The console line is UTF-8 in the tests' UTF-8 locale.
                    shown = stored.decode("cp1252").encode() if stored else None
                    self.assert_run(result, BANNER + line("a.txt", shown), 0)
                    with open(os.path.join(folder, "descript.ion"), "rb") as f:
                        self.assertEqual(f.read(), descript)

    def test_checksum_goes_in_front_of_the_stored_description(self):
        folder = self.folder({"a.txt": b"A", "descript.ion": b'"a.txt" Old text\r\n'})
        expected = md5(b"A") + b" Old text"
        self.assert_run(self.describe(folder, "-md5", "a.txt"), BANNER + line("a.txt", expected), 0)
        self.assertEqual(self.stored(folder), {b"a.txt": expected})


if __name__ == "__main__":
    unittest.main()
