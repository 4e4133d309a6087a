"""Both programs as a POSIX shell starts them: bash expands the globs, quotes keep blanks, and
every argument reaches the program whole. The commands are written as a user types them."""
import os
import subprocess
import unittest

import describe_test as dt
import e2e
import vitrine_test as vt


class ShellTestCase(dt.DescribeTestCase):
    def bash(self, cwd, script, **env):
        """Runs the script in bash in cwd, with both programs on PATH."""
        environment = self.env(PATH=e2e.BIN + ":/usr/bin:/bin", **env)
        return subprocess.run(["bash", "-c", script], cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def glob(self, cwd, pattern):
        """The names bash expands the pattern to, in its order."""
        listed = self.bash(cwd, 'printf "%s\\0" ' + pattern).stdout
        return [os.fsdecode(n) for n in listed.split(b"\0")[:-1]]


class GlobTest(ShellTestCase):
    def test_every_name_of_a_glob_is_handled(self):
        files = {"z%02d.zip" % i: b"zip %d" % i for i in range(40)}
        files.update({"notes.txt": b"n", "Upper.ZIP": b"u"})
        folder = self.folder(files)
        names = self.glob(folder, "*.zip")
        self.assertEqual(len(names), 40)
        gets = {n: dt.md5(files[n]) + b" " for n in names}
        self.assert_run(self.bash(folder, "describe -md5 -batch *.zip"),
                        dt.BANNER + b"".join(dt.line(n, gets[n]) for n in names), 0)
        self.assertEqual(self.stored(folder), {n.encode(): d for n, d in gets.items()})

    def test_three_thousand_long_names(self):
        names = ["release %04d of the quarterly report, final version.txt" % i for i in range(3000)]
        folder = self.folder(dict.fromkeys(names, b""))
        order = self.glob(folder, "release*")
        self.assertEqual(sorted(order), sorted(names))
        self.assert_run(self.bash(folder, "describe -batch release*"),
                        dt.BANNER + b"".join(dt.line(n) for n in order), 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "descript.ion")))

    def test_glob_and_quoted_mask(self):
        # bash matches case-sensitively, skips names that start with "." and passes the names; a
        # quoted mask reaches describe, which matches every file without regard to case. A glob
        # that matches nothing reaches describe as it was typed.
        folder = self.folder({"a.zip": b"", "B.ZIP": b"", ".c.zip": b""})
        every = os.listdir(folder)
        for script, gets in [
            ("describe -dir *.zip", ["a.zip"]),
            ("describe -dir '*.zip'", every),
            ("describe -dir '*.ZIP'", every),
            ("describe -dir *.Zip", every),
        ]:
            with self.subTest(script=script):
                self.assert_run(self.bash(folder, script),
                                dt.BANNER + b"".join(dt.line(n, b"site") for n in gets), 0)


class WholeNamesTest(ShellTestCase):
    FILES = {"release notes.txt": b"notes", "my file.zip": b"zip", "-x.txt": b"dash", "a.zip": b"A"}

    def test_names_with_blanks_and_dashes(self):
        for script, gets, errors in [
            ('describe -md5 -batch "release notes.txt" "my file.zip"', ["release notes.txt", "my file.zip"], b""),
            ("describe -md5 -batch release\\ notes.txt", ["release notes.txt"], b""),
            ("describe -md5 -batch -- -x.txt", ["-x.txt"], b""),
            ("describe /md5 /BATCH -- -x.txt /md5", ["-x.txt"], b"/md5: no matching files found\n"),
            # After "--" even -batch is a file argument: -x.txt gets the input line, which the end
            # of standard input accepts as it stands, the checksum in front.
            ("describe -md5 -- -x.txt -batch", ["-x.txt"], b"-batch: no matching files found\n"),
        ]:
            with self.subTest(script=script):
                folder = self.folder(self.FILES)
                expected = {n: dt.md5(self.FILES[n]) + b" " for n in gets}
                result = self.bash(folder, script)
                self.assertEqual(result.stdout, dt.BANNER + b"".join(dt.line(n, expected[n]) for n in gets))
                self.assertEqual((result.stderr, result.returncode), (errors, 0))
                self.assertEqual(self.stored(folder), {n.encode(): d for n, d in expected.items()})
                for name, description in expected.items():
                    self.assert_run(self.bash(folder, 'describe -get -- "%s"' % name), description, 0)
                    # Without "--" a name that starts with "-" is an option and names no file.
                    if name.startswith("-"):
                        self.assert_run(self.bash(folder, 'describe -get "%s"' % name), b"", 1,
                                        b"describe: unknown option %s (ignored)\nusage: describe -get file\n"
                                        % name.encode())
                    else:
                        self.assert_run(self.bash(folder, 'describe -get "%s"' % name), description, 0)

    def test_absolute_path_with_blanks_beside_options(self):
        folder = self.folder({"pub dir": None, "a.zip": b"here"})
        with open(os.path.join(folder, "pub dir", "a b.zip"), "wb") as f:
            f.write(b"in pub")
        path = os.path.join(folder, "pub dir", "a b.zip")
        digest = dt.md5(b"in pub") + b" "
        self.assertTrue(path.startswith("/"))
        self.assert_run(self.bash(folder, 'describe /md5 /batch "$PWD/pub dir/a b.zip"'),
                        dt.BANNER + dt.line("a b.zip", digest), 0)
        self.assertEqual(self.stored(os.path.join(folder, "pub dir")), {b"a b.zip": digest})
        self.assertFalse(os.path.exists(os.path.join(folder, "descript.ion")))
        self.assert_run(self.bash(folder, 'describe -get "$PWD/pub dir/a b.zip"'), digest, 0)
        self.assert_run(self.bash(folder, 'describe -get "pub dir/A B.ZIP"'), digest, 0)

    def test_option_words_inside_file_names(self):
        # Each name holds an option word of one of the programs; none of them is an option here.
        names = ["how-to-get.txt", "old-dir.txt", "notes-md5.txt", "x-batch.txt", "password-cracker.zip",
                 "my-hacker.txt", "read-me-h.txt", "list-nomd5-notal-?.txt"]
        folder = self.folder(dict.fromkeys(names, b""))
        order = self.glob(folder, "*-*")
        self.assert_run(self.bash(folder, "describe -batch *-*"), dt.BANNER + b"".join(dt.line(n) for n in order), 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "descript.ion")))
        self.assert_run(self.bash(folder, "describe -md5 -batch how-to-get.txt"),
                        dt.BANNER + dt.line("how-to-get.txt", dt.md5(b"") + b" "), 0)

    def test_file_named_twice_is_handled_once(self):
        # A folder matches nothing, but is no mistake: * names the folders too.
        folder = self.folder({"a.zip": b"A", "b.zip": b"B", "pub": None})
        result = self.bash(folder, "describe -md5 -batch a.zip A.ZIP ./a.zip pub/../a.zip pub '*.zip' missing.txt")
        gets = {"a.zip": dt.md5(b"A") + b" ", "b.zip": dt.md5(b"B") + b" "}
        self.assertEqual(result.stdout, dt.BANNER + b"".join(dt.line(n, d) for n, d in gets.items()))
        self.assertEqual((result.stderr, result.returncode), (b"missing.txt: no matching files found\n", 0))
        self.assertEqual(self.stored(folder), {n.encode(): d for n, d in gets.items()})

    def test_nothing_matched(self):
        folder = self.folder({"a.zip": b""})
        result = self.bash(folder, "describe -batch x.txt y.txt")
        self.assertEqual((result.stdout, result.returncode), (dt.BANNER + dt.NO_MATCH, 1))
        self.assertEqual(result.stderr, b"x.txt: no matching files found\ny.txt: no matching files found\n")
        self.assert_run(self.bash(folder, "describe -batch x.txt"), dt.BANNER + dt.NO_MATCH, 1)


class OptionsTest(ShellTestCase):
    def test_environment_and_turned_off_options(self):
        digest = dt.md5(b"A") + b" "
        for script, env, stored in [
            ("describe a.zip", {"DESCRIBE": "-md5 -batch"}, digest),
            # A word in the environment that is no option names no file.
            ("describe a.zip", {"DESCRIBE": "-md5 notes.txt -batch"}, digest),
            ("describe -md5 -batch -md5- a.zip", {}, None),
            ("describe -md5 -batch a.zip", {"DESCRIBE": "/md5-"}, None),
            ("describe -md5- -batch -md5+ a.zip", {}, digest),
        ]:
            with self.subTest(script=script, env=env):
                folder = self.folder({"a.zip": b"A", "notes.txt": b"n"})
                self.assert_run(self.bash(folder, script, **env), dt.BANNER + dt.line("a.zip", stored), 0)
                if stored is None:
                    self.assertFalse(os.path.exists(os.path.join(folder, "descript.ion")))
                else:
                    self.assertEqual(self.stored(folder), {b"a.zip": stored})

    def test_help(self):
        folder = self.folder({"a.zip": b""})
        self.assert_run(self.bash(folder, "describe -?"), dt.BANNER + dt.USAGE, 1)
        full = [self.bash(folder, script) for script in ("describe --help", "describe --help a.zip")]
        self.assertTrue(full[0].stdout.startswith(b"Usage: describe "), full[0].stdout)
        self.assertEqual([(r.returncode, r.stdout, r.stderr) for r in full], [(0, full[0].stdout, b"")] * 2)
        vt_folder = self.folder({"vitrine.ini": b"[vitrine]\r\noutput=index.html\r\n"})
        screens = [self.bash(vt_folder, "vitrine " + option) for option in ("-h", "--help")]
        self.assertEqual(screens[0].returncode, 0)
        self.assertIn(vt.headline("Options"), screens[0].stdout)
        self.assertTrue(screens[1].stdout.startswith(b"Usage: vitrine "), screens[1].stdout)
        self.assertEqual(screens[1].returncode, 0)

    def test_vitrine_takes_no_option_from_file_names(self):
        folder = self.folder({"vitrine.ini": b"[vitrine]\r\noutput=index.html\r\n", "read-me-h.txt": b"R",
                              "sub": None})
        pages = {}
        # The folder argument first; the names after it are told and never taken for options.
        for script in ("vitrine . read-me-h.txt my-dir.txt notes-nomd5.txt", "vitrine -dir"):
            result = self.bash(folder, script)
            self.assertEqual(result.returncode, 0)
            self.assertIn(b"Good Bye!", result.stdout)
            with open(os.path.join(folder, "index.html"), "rb") as f:
                pages[script] = f.read()
        self.assertIn(dt.md5(b"R"), pages["vitrine -dir"])
        self.assertIn(dt.md5(b"R"), pages["vitrine . read-me-h.txt my-dir.txt notes-nomd5.txt"])
        self.assertIn(b'"sub"', pages["vitrine -dir"])
        self.assertNotIn(b'"sub"', pages["vitrine . read-me-h.txt my-dir.txt notes-nomd5.txt"])



class ReadmeTest(ShellTestCase):
    def commands(self):
        with open(os.path.join(e2e.HERE, "..", "README.md"), encoding="utf-8") as f:
            readme = f.read()
        block = readme.split("## describe: usage", 1)[1].split("```sh\n", 1)[1].split("```", 1)[0]
        return [line.split("  #", 1)[0].strip() for line in block.splitlines()]

    def test_describe_examples_run_as_written(self):
        folder = self.folder({"a.zip": b"a", "B.Zip": b"b", ".hidden.zip": b"h", "file_id.diz": b"",
                              "readme.txt": b"r", "release notes.txt": b"n", "-draft.txt": b"d", "notes.txt": b"t", "pub": None,
                              "descript.ion": b'"readme.txt" Read me first\r\n'})
        for name in ("x.zip", "a b.zip"):
            with open(os.path.join(folder, "pub", name), "wb") as f:
                f.write(name.encode())
        commands = self.commands()
        self.assertGreaterEqual(len(commands), 4)
        for command in commands:
            with self.subTest(command=command):
                result = self.bash(folder, command)
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                if " -get " in command:
                    self.assertNotEqual(result.stdout, b"")
                else:
                    self.assertGreater(len(result.stdout), len(dt.BANNER))
        self.assertEqual(self.stored(os.path.join(folder, "pub")),
                         {n.encode(): dt.md5(n.encode()) + b" " for n in ("x.zip", "a b.zip")})
        # The text piped in is the description.
        self.assertEqual(self.stored(folder)[b"notes.txt"], b"Release notes")

if __name__ == "__main__":
    unittest.main()
