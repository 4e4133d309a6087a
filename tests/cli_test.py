"""End-to-end tests of what both programs say about their command line: --version and --help
answered anywhere and touching nothing, unknown option words told on standard error while the run
goes on unchanged, and describe -get without a name refused."""
import os
import re
import unittest

from e2e import ScratchTestCase, run

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(HERE, "..", "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\S+ VERSION (\S+)", f.read()).group(1).encode()


CRLF = b"\r\n"
# What the README documents for each program: every one of them is in its --help.
VITRINE_WORDS = [b"-?", b"-h", b"-Dir", b"-NoLastUpdate", b"-NoJava", b"-NoMD5", b"-NoTotal", b"-md5sum",
                 b"-sha256sum", b"-sha512sum", b"-NoCache", b"-Force", b"-Check", b"-Json", b"-Strict", b"--help", b"--version", b"output", b"Title", b"Sort", b"Header0", b"HeaderF",
                 b"TextBefore0", b"TextBeforeF", b"TextAtEnd0", b"TextAtEndF", b"INCLUDE=", b"Exclude01",
                 b"Exclude01=MASK", b"Threads", b"Cache", b"CheckEvery=DAYS", b"Checksum=MD5|SHA256|SHA512", b"VITRINE", b"vitrine.ini", b"Exit codes"]
DESCRIBE_WORDS = [b"-batch", b"-md5", b"-sha256", b"-sha512", b"-dir", b"-get", b"-Threads=N", b"-NoCache", b"-?", b"--", b"--help",
                  b"--version", b"DESCRIBE", b"descript.ion", b"Exit codes"]


class InfoOptionsTest(ScratchTestCase):
    def snapshot(self):
        return [(root, sorted(files), sorted(folders)) for root, folders, files in os.walk(self.root)]

    def test_version_and_help_anywhere_touch_nothing(self):
        version = project_version()
        table = [
            ("vitrine", ["--version"], b"vitrine " + version + b"\n"),
            ("describe", ["--version"], b"describe " + version + b"\n"),
            # The first request wins; everything else on the line is not looked at.
            ("vitrine", ["-md5sum", "--VERSION", "--help"], b"vitrine " + version + b"\n"),
            ("describe", ["-batch", "--version", "*"], b"describe " + version + b"\n"),
            ("vitrine", ["--help"], None),
            ("describe", ["--help"], None),
        ]
        for name, args, expected in table:
            for with_ini in (False, True):
                with self.subTest(program=name, args=args, with_ini=with_ini):
                    ini = self.path("vitrine.ini")
                    if with_ini:
                        self.write("vitrine.ini", b"[vitrine]" + CRLF + b"output=index.html" + CRLF)
                        self.write("a.txt", b"a")
                    elif os.path.exists(ini):
                        os.remove(ini)
                        os.remove(self.path("a.txt"))
                    before = self.snapshot()
                    contents = self.read("vitrine.ini") if with_ini else None
                    result = run(name, args, cwd=self.dir, env=self.env())
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    if expected is not None:
                        self.assertEqual(result.stdout, expected)
                    else:
                        self.assertTrue(result.stdout.startswith(b"Usage: " + name.encode() + b" "), result.stdout)
                        for word in (VITRINE_WORDS if name == "vitrine" else DESCRIBE_WORDS):
                            self.assertIn(word, result.stdout)
                    # No configuration written back, no page, no cache, no descript.ion.
                    self.assertEqual(self.snapshot(), before)
                    if with_ini:
                        self.assertEqual(self.read("vitrine.ini"), contents)


class UnknownOptionsTest(ScratchTestCase):
    def vitrine_run(self, folder, args, env):
        os.makedirs(folder)
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(b"[vitrine]" + CRLF + b"output=index.html" + CRLF + b"Exclude01=vitrine.ini" + CRLF)
        with open(os.path.join(folder, "a.txt"), "wb") as f:
            f.write(b"alpha")
        os.utime(os.path.join(folder, "a.txt"), (1136797506, 1136797506))
        result = run("vitrine", ["-NoLastUpdate"] + args, cwd=folder, env=self.env(TZ="UTC", **env))
        with open(os.path.join(folder, "index.html"), "rb") as f:
            page = f.read()
        return result, page

    def test_vitrine_tells_unknown_words_and_arguments_and_runs_as_without_them(self):
        plain, plain_page = self.vitrine_run(os.path.join(self.root, "plain"), [], {})
        self.assertEqual((plain.returncode, plain.stderr), (0, b""))
        table = [
            ([], {"VITRINE": "-bogus"}, b"vitrine: unknown option -bogus (ignored)\n"),
            # The one folder argument, here the folder itself, then what is left over.
            (["-frobnicate", ".", "md5sum"], {},
             b"vitrine: unknown option -frobnicate (ignored)\nvitrine: unexpected argument md5sum (ignored)\n"),
            (["/Frob", "--", ".", "-x"], {},
             b"vitrine: unknown option -Frob (ignored)\nvitrine: unexpected argument -x (ignored)\n"),
            # The words vitrine asks about, in the forms its questions answer, are not told.
            (["/dir-", "-NOJAVA-", "-md5sum-", "-NoCache", "-NoMD5-", "-NoTotal-"], {}, b""),
        ]
        for n, (args, env, told) in enumerate(table):
            with self.subTest(args=args, env=env):
                result, page = self.vitrine_run(os.path.join(self.root, "run%d" % n), args, env)
                self.assertEqual((result.returncode, result.stderr), (0, told))
                self.assertEqual(result.stdout, plain.stdout.replace(b"/plain/", b"/run%d/" % n))
                self.assertEqual(page, plain_page)

    def describe_run(self, folder, args):
        os.makedirs(folder)
        for name in ("file_id.diz", "readme.txt"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(name.encode())
        result = run("describe", args + ["-batch", "file_id.diz", "readme.txt"], cwd=folder, env=self.env())
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            return result, f.read()

    def test_describe_tells_unknown_words_and_runs_as_without_them(self):
        plain, plain_store = self.describe_run(os.path.join(self.root, "plain"), [])
        self.assertEqual((plain.returncode, plain.stderr), (0, b""))
        table = [
            (["-bogus"], b"describe: unknown option -bogus (ignored)\n"),
            (["-h", "/xyz"], b"describe: unknown option -h (ignored)\ndescribe: unknown option -xyz (ignored)\n"),
            (["-Threads=2", "-NoCache", "-MD5-", "/dir-", "-BATCH+"], b""),
        ]
        for n, (args, told) in enumerate(table):
            with self.subTest(args=args):
                result, store = self.describe_run(os.path.join(self.root, "run%d" % n), args)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (0, told, plain.stdout))
                self.assertEqual(store, plain_store)

    def test_get_without_a_name_is_a_usage_error(self):
        self.write("descript.ion", b"readme.txt Read me first\r\n")
        self.write("readme.txt", b"x")
        table = [
            (["-get"], 1, b"", b"usage: describe -get file\n"),
            (["-get", "--"], 1, b"", b"usage: describe -get file\n"),
            (["-get", "readme.txt"], 0, b"Read me first", b""),
            (["-get", "-bogus", "readme.txt"], 0, b"Read me first", b"describe: unknown option -bogus (ignored)\n"),
        ]
        for args, code, out, err in table:
            with self.subTest(args=args):
                result = run("describe", args, cwd=self.dir, env=self.env())
                self.assertEqual((result.returncode, result.stdout, result.stderr), (code, out, err))


if __name__ == "__main__":
    unittest.main()
