"""vitrine.ini: its write-back at the end of a run, where it may be read and what it may name, its
size, the length of its values and path, and the code page a folder's own file sets."""
import fcntl
import json
import os
import resource
import shutil
import subprocess
import time
import unittest

import e2e

SECRET = b"SECRET LINE OF THE RUNNER"


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


class ConfigTestCase(e2e.ScratchTestCase):
    def setUp(self):
        super().setUp()
        # Another user must be able to reach the scratch folder.
        os.chmod(self.root, 0o755)

    def vitrine(self, *args, env=None, as_nobody=False, **extra):
        command = [e2e.program("vitrine"), "-NoLastUpdate"] + list(args)
        if as_nobody:
            command = e2e.as_nobody(command)
        return subprocess.run(command, cwd=self.dir, env=env or self.env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **extra)


class WriteBackTest(ConfigTestCase):
    """The run stamps LastRun in the file as it is at the end, not as it was read at the start."""

    def test_an_edit_made_during_the_run_is_kept(self):
        names = ["f%02d.dat" % i for i in range(20)]
        for args in (["-md5sum"], ["-Tree", "-md5sum"]):
            with self.subTest(args=args):
                for name in names + ["sub/g.dat", "secret-draft.zip"]:
                    self.write(name, name)
                for old in ("descript.ion", "md5sums.md5", "sub/descript.ion", "sub/md5sums.md5"):
                    if os.path.exists(self.path(old)):
                        os.remove(self.path(old))
                self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"Exclude01=a.zip"))
                # The folder's lock holds the run (and a describe beside it) where the checksum list
                # is described, after the configuration was read and before it is written back.
                lock = os.open(self.dir, os.O_RDONLY)
                fcntl.flock(lock, fcntl.LOCK_EX)
                try:
                    page = subprocess.Popen([e2e.program("vitrine"), "-NoLastUpdate"] + args, cwd=self.dir,
                                            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    describe = subprocess.Popen([e2e.program("describe"), "-md5", "-batch", "f*"], cwd=self.dir,
                                                env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE)
                    time.sleep(0.5)
                    self.assertIsNone(page.poll())
                    with open(self.path("vitrine.ini"), "ab") as f:
                        f.write(b"Exclude02=secret-draft.zip\r\n")
                finally:
                    os.close(lock)
                out, err = page.communicate(timeout=60)
                self.assertEqual(page.returncode, 0, out + err)
                describe.communicate(timeout=60)
                self.assertEqual(describe.returncode, 0)
                ini = self.read("vitrine.ini")
                self.assertTrue(ini.startswith(crlf(b"[vitrine]", b"output=index.html", b"Exclude01=a.zip",
                                                    b"Exclude02=secret-draft.zip") + b"LastRun="), ini)
                self.assertIn(b"\r\n[ABOUTQUILLON]\r\nvitrine_About=Last modification", ini)
                entries = e2e.descript_entries(self.read("descript.ion"))
                self.assertEqual(entries[b"md5sums.md5"], b"MD5 checksums of this folder")
                self.assertEqual(sorted(n for n in entries if n.endswith(b".dat")), [n.encode() for n in names])
                # The next run goes by the edit.
                self.assertEqual(self.vitrine(*args).returncode, 0)
                self.assertNotIn(b"secret-draft.zip", self.read("index.html"))

    def test_a_shared_configuration_the_user_cannot_write_is_read_and_left(self):
        tools = os.path.join(self.root, "tools")
        os.mkdir(tools)
        shared = crlf(b"[vitrine]", b"output=shared.html", b"Title=Shared title")
        with open(os.path.join(tools, "vitrine.ini"), "wb") as f:
            f.write(shared)
        self.write("a.txt", b"a")
        self.write("sub/b.txt", b"b")
        subprocess.run(["chown", "-R", "nobody:nogroup", self.dir], check=True)
        env = self.env(PATH=tools + ":/usr/bin:/bin")
        for args in ([], ["-Tree"]):
            with self.subTest(args=args):
                result = self.vitrine(*args, env=env, as_nobody=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn(b"could not be written", result.stdout + result.stderr)
                self.assertNotIn(b"Note:", result.stdout + result.stderr)
                self.assertIn(b"<title>Shared title</title>", self.read("shared.html"))
                with open(os.path.join(tools, "vitrine.ini"), "rb") as f:
                    self.assertEqual(f.read(), shared)


class TreeTrustTest(ConfigTestCase):
    """A subfolder's own vitrine.ini configures its folder only when nobody else could have written
    it, and names no file outside the tree."""

    def test_includes_of_a_subfolder_stay_inside_the_tree(self):
        with open(os.path.join(self.root, "secret.txt"), "wb") as f:
            f.write(SECRET + b"\n")
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html"))
        self.write("shared.txt", b"shared line\n")
        self.write("inside/own.txt", b"own line\n")
        os.symlink(os.path.join(self.root, "secret.txt"), self.path("inside/secret-link.txt"))
        os.symlink(self.path("inside"), self.path("linked"))  # a link to a folder of the tree
        secret = os.path.join(self.root, "secret.txt").encode()
        # (folder, include it names, its lines on the page or None when refused)
        table = [
            ("absolute", secret, None),
            ("up", b"../../secret.txt", None),
            ("deep/er", b"../../../secret.txt", None),
            ("file-link", b"../inside/secret-link.txt", None),
            ("folder-link", b"../linked/own.txt", None),
            ("inside", b"own.txt", b"  own line"),
            ("parent", b"../shared.txt", b"  shared line"),
            ("roundabout", b"./../inside/../shared.txt", b"  shared line"),
        ]
        for folder, include, _ in table:
            self.write(folder + "/vitrine.ini", crlf(b"[vitrine]", b"TextBefore0=INCLUDE=" + include))
            self.write(folder + "/x.txt", b"x")
        result = self.vitrine("-Tree")
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
        for folder, include, line in table:
            with self.subTest(folder=folder):
                error = b"ERROR: " + folder.encode() + b"/: Include file " + include + b" is not inside the tree\n"
                if line is None:
                    self.assertIn(error, result.stdout)
                    self.assertFalse(os.path.exists(self.path(folder + "/index.html")))
                else:
                    self.assertNotIn(error, result.stdout)
                    self.assertIn(b"\r\n" + line + b"\r\n", self.read(folder + "/index.html"))
        self.assertIn(b"Folders that failed: 5\n", result.stdout)
        for top, _, files in os.walk(self.dir):
            for name in files:
                if os.path.islink(os.path.join(top, name)):
                    continue
                with open(os.path.join(top, name), "rb") as f:
                    self.assertNotIn(SECRET, f.read(), os.path.join(top, name))

    def test_a_subfolder_configuration_another_user_could_write_is_not_read(self):
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"Title=Top"))
        # (folder, owner, mode, read as root, read as nobody)
        table = [
            ("own", 0, 0o644, True, True),
            ("group-writable", 0, 0o664, False, False),
            ("world-writable", 0, 0o646, False, False),
            ("other-owner", 1234, 0o644, False, False),
            ("runner", e2e.NOBODY, 0o600, False, True),
        ]
        notes = {
            "group-writable": b"may be written by other users",
            "world-writable": b"may be written by other users",
            "other-owner": b"belongs to another user",
        }
        for folder, owner, mode, _, _ in table:
            ini = self.write(folder + "/vitrine.ini", crlf(b"[vitrine]", b"Title=Own " + folder.encode(),
                                                           b"Exclude01=hide.txt"))
            self.write(folder + "/hide.txt", b"x")
            subprocess.run(["chown", "-R", "nobody:nogroup", self.path(folder)], check=True)
            os.chown(ini, owner, owner)
            os.chmod(ini, mode)
        os.chown(self.dir, e2e.NOBODY, e2e.NOBODY)
        os.chown(self.path("vitrine.ini"), e2e.NOBODY, e2e.NOBODY)
        for runner in ("root", "nobody"):
            result = self.vitrine("-Tree", as_nobody=runner == "nobody")
            out = result.stdout
            for folder, _, _, by_root, by_nobody in table:
                read = by_root if runner == "root" else by_nobody
                with self.subTest(runner=runner, folder=folder):
                    page = self.read(folder + "/index.html")
                    note = b"Note: " + folder.encode() + b"/vitrine.ini "
                    if read:
                        self.assertIn(b"<title>Own " + folder.encode() + b"</title>", page)
                        self.assertNotIn(b">hide.txt<", page)
                        self.assertNotIn(note, out)
                    else:
                        self.assertIn(b"<title>Top</title>", page)
                        self.assertIn(b">hide.txt<", page)
                        self.assertIn(note + notes.get(folder, b"belongs to another user") + b", it is not read\n",
                                      out)
            self.assertEqual(result.returncode, 0, out + result.stderr)


class ConfigSizeTest(ConfigTestCase):
    def test_a_huge_subfolder_configuration_fails_that_folder_alone(self):
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html"))
        self.write("a/a.txt", b"a")
        self.write("big/b.txt", b"b")
        with open(self.path("big/vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\nTitle=Big\r\n")
            f.truncate(1 << 30)
        limit = 2500000 * 1024

        def small_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        # The address and thread sanitizers reserve more address space than any such limit allows.
        with open(e2e.program("vitrine"), "rb") as f:
            binary = f.read()
            sanitized = b"__asan_init" in binary or b"__tsan_init" in binary
        start = time.monotonic()
        result = self.vitrine("-Tree", preexec_fn=None if sanitized else small_memory)
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
        self.assertIn(b"ERROR: big/: vitrine.ini cannot be read (larger than 1 MiB)\n", result.stdout)
        self.assertTrue(os.path.exists(self.path("a/index.html")))
        self.assertTrue(os.path.exists(self.path("index.html")))
        self.assertFalse(os.path.exists(self.path("big/index.html")))

    def test_a_huge_configuration_of_the_run_is_a_fatal_error(self):
        with open(self.path("vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]\r\noutput=index.html\r\n")
            f.truncate((1 << 20) + 1)
        for args in ([], ["-Tree"]):
            with self.subTest(args=args):
                result = self.vitrine(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"vitrine.ini: INI file cannot be read (larger than 1 MiB), aborting!", result.stdout)
                self.assertFalse(os.path.exists(self.path("index.html")))
                self.assertEqual(os.path.getsize(self.path("vitrine.ini")), (1 << 20) + 1)


class LongTextTest(ConfigTestCase):
    def test_long_values_keep_every_byte(self):
        title = b"T" * 150 + b"itle" + b"U" * 146
        header = b"<meta name=\"keywords\" content=\"" + b"k," * 130 + b"end\">"
        self.assertGreater(len(header), 255)
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"Title=" + title, b"Header0=" + header))
        self.write("a.txt", b"a")
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        page = self.read("index.html")
        self.assertIn(b"\t<title>" + title + b"</title>\r\n", page)
        self.assertIn(b"\r\n\t" + header + b"\r\n", page)
        # A value written back keeps its length too.
        self.assertIn(b"\r\nTitle=" + title + b"\r\n", self.read("vitrine.ini"))

    def test_a_sort_word_is_read_from_the_whole_value(self):
        sort = b"Size" + b" " * 260 + b"x"
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"Sort=" + sort))
        self.write("a.txt", b"a")
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b":3: Sort=" + sort + b": not Name, Date or Size, using the folder's order\n", result.stderr)

    def test_a_long_title_reaches_both_pages_whole(self):
        # 300 bytes, no two alike in a row: a cut at 255 would show.
        title = bytes(ord("a") + i % 26 for i in range(299)) + b"Z"
        for style, page in ((b"Classic", "c.html"), (b"Modern", "m.html")):
            with self.subTest(style=style):
                self.write("vitrine.ini", crlf(b"[vitrine]", b"output=" + page.encode(), b"Style=" + style,
                                               b"Title=" + title))
                result = self.vitrine()
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(title, self.read(page))

    def test_a_configuration_at_a_long_path_is_found(self):
        deep = os.path.join(self.root, *(["c" * 90] * 4))
        ini = os.path.join(deep, "vitrine.ini")
        self.assertGreater(len(ini.encode()), 380)
        os.makedirs(deep)
        with open(ini, "wb") as f:
            f.write(crlf(b"[vitrine]", b"output=deep.html", b"Title=Deep"))
        self.write("a.txt", b"a")
        result = self.vitrine(env=self.env(XDG_CONFIG_HOME=deep))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"Using config file: " + ini.encode() + b"\n", result.stdout)
        self.assertIn(b"<title>Deep</title>", self.read("deep.html"))
        with open(ini, "rb") as f:
            self.assertIn(b"\r\nLastRun=", f.read())

    def test_a_configuration_beside_a_program_at_a_long_path_is_found(self):
        # The program's own folder comes first on the search path, whatever its length.
        deep = os.path.join(self.root, *(["p" * 90] * 4))
        os.makedirs(deep)
        program = os.path.join(deep, "vitrine")
        shutil.copy2(e2e.program("vitrine"), program)
        ini = os.path.join(deep, "vitrine.ini")
        self.assertGreater(len(ini.encode()), 380)
        with open(ini, "wb") as f:
            f.write(crlf(b"[vitrine]", b"output=beside.html"))
        self.write("a.txt", b"a")
        result = subprocess.run([program, "-NoLastUpdate"], cwd=self.dir, env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"Using config file: " + ini.encode() + b"\n", result.stdout)
        self.assertIn(b">a.txt</a>", self.read("beside.html"))


class CodePageTest(ConfigTestCase):
    def test_each_folder_of_a_tree_uses_its_own_code_page(self):
        hello_1251 = b"\xcf\xf0\xe8\xe2\xe5\xf2"
        hello_refs = b"&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;"
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"CodePage=1251"))
        for folder in ("", "inherits/"):
            self.write(folder + "hello.txt", b"x")
            self.write(folder + "descript.ion", crlf(b"hello.txt " + hello_1251))
        self.write("west/vitrine.ini", crlf(b"[vitrine]", b"CodePage=1252"))
        self.write("west/cafe.txt", b"x")
        self.write("west/descript.ion", crlf(b"cafe.txt Caf\xe9 " + hello_1251))
        result = self.vitrine("-Tree")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for page in ("index.html", "inherits/index.html"):
            self.assertIn(b">hello.txt</a>", self.read(page))
            self.assertIn(hello_refs, self.read(page), page)
        west = self.read("west/index.html")
        self.assertIn(b"Caf\xe9 " + hello_1251, west)
        self.assertNotIn(b"&#", west)

    def test_the_modern_page_and_the_index_of_a_folder_take_its_own_code_page(self):
        hello_1251 = b"\xcf\xf0\xe8\xe2\xe5\xf2"
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"Style=Modern", b"Json=index.json",
                                       b"CodePage=1251"))
        self.write("hello.txt", b"x")
        self.write("descript.ion", crlf(b"hello.txt " + hello_1251))
        self.write("west/vitrine.ini", crlf(b"[vitrine]", b"CodePage=1252"))
        self.write("west/cafe.txt", b"x")
        self.write("west/descript.ion", crlf(b"cafe.txt Caf\xe9 " + hello_1251))
        result = self.vitrine("-Tree")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Both writers of each folder read its descriptions in its own code page, into UTF-8.
        for folder, text in (("", "\u041f\u0440\u0438\u0432\u0435\u0442"), ("west/", "Caf\u00e9 \u00cf\u00f0\u00e8\u00e2\u00e5\u00f2")):
            with self.subTest(folder or "top"):
                self.assertIn(text.encode(), self.read(folder + "index.html"))
                index = json.loads(self.read(folder + "index.json").decode("utf-8"))
                self.assertIn(text, [entry["description"] for entry in index])

    def test_a_tab_in_a_description_shows_as_a_blank(self):
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"TextBefore0=<p>\tkept</p>"))
        self.write("port.zip", b"x")
        self.write("descript.ion", crlf(b"port.zip Description:\tA 32-bit port\x01"))
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        page = self.read("index.html")
        self.assertIn(b"<small>Description: A 32-bit port?</small>", page)
        self.assertIn(b"\r\n\t<p>\tkept</p>\r\n", page)


if __name__ == "__main__":
    unittest.main()
