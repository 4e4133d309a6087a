"""End-to-end tests of how vitrine takes its command line: option words with extra letters told
and taken as before, the help screen without a configuration, one folder argument listed as if
vitrine had been started there, --init writing a starting configuration and never over one, and
the "not found" error naming where it looked; and the bash completions in a real terminal."""
import hashlib
import os
import queue
import re
import signal
import subprocess
import threading

from e2e import ScratchTestCase, TmuxTerminal, program, run, tree_state

HERE = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"
INI = b"[vitrine]" + CRLF + b"output=index.html" + CRLF + b"Exclude01=vitrine.ini" + CRLF


def page_without_times(page):
    """The page with the run's own dates taken out, so two runs' pages compare."""
    return re.sub(rb"\d{2}\.\d{2}\.\d{4}|\d{2}:\d{2}(:\d{2})?", b"#", page)


class OptionWordsTest(ScratchTestCase):
    def site(self, name):
        folder = os.path.join(self.root, name)
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(INI)
        with open(os.path.join(folder, "a.txt"), "wb") as f:
            f.write(b"alpha")
        with open(os.path.join(folder, "sub", "b.txt"), "wb") as f:
            f.write(b"beta")
        return folder

    def test_longer_words_are_told_and_taken_as_before(self):
        # (words with extra letters, the plain words they are taken as, what standard error says)
        table = [
            (["-Treehouse"], ["-Tree"], b"vitrine: -Treehouse taken as -Tree\n"),
            (["-md5sumX", "-Dirty"], ["-md5sum", "-Dir"],
             b"vitrine: -md5sumX taken as -md5sum\nvitrine: -Dirty taken as -Dir\n"),
            # The long forms and the -/+ forms are what the questions are meant for: not told.
            (["--tree", "--md5sum", "--dir", "-NoMD5-"], ["-Tree", "-md5sum", "-Dir", "-NoMD5-"], b""),
        ]
        for n, (words, plain, told) in enumerate(table):
            with self.subTest(words=words):
                said = self.site("said%d" % n)
                meant = self.site("meant%d" % n)
                result = run("vitrine", words, cwd=said, env=self.env(TZ="UTC"))
                expected = run("vitrine", plain, cwd=meant, env=self.env(TZ="UTC"))
                self.assertEqual((expected.returncode, expected.stderr), (0, b""))
                self.assertEqual((result.returncode, result.stderr), (0, told))
                self.assertEqual(result.stdout.replace(b"/said%d" % n, b"/meant%d" % n), expected.stdout)
                self.assertEqual(sorted(os.listdir(said)), sorted(os.listdir(meant)))
                for root, _, files in os.walk(meant):
                    for name in files:
                        if name.endswith(".html"):
                            other = os.path.join(said, os.path.relpath(os.path.join(root, name), meant))
                            with open(other, "rb") as a, open(os.path.join(root, name), "rb") as b:
                                self.assertEqual(page_without_times(a.read()), page_without_times(b.read()))

    def test_describe_tells_longer_words_and_takes_them_as_before(self):
        stores = []
        for n, words in enumerate((["-md5"], ["-md5sum"])):
            self.write("f%d/readme.txt" % n, b"A tool")
            result = run("describe", words + ["readme.txt"], cwd=self.path("f%d" % n), env=self.env(),
                         stdin=b"Read me\n")
            self.assertEqual((result.returncode, result.stderr),
                             (0, b"describe: -md5sum taken as -md5\n" if n else b""))
            stores.append(self.read("f%d/descript.ion" % n))
        self.assertEqual(stores[0], stores[1])
        self.assertIn(hashlib.md5(b"A tool").hexdigest().encode(), stores[0].lower())

    def test_help_screen_with_and_without_a_configuration(self):
        for with_ini in (False, True):
            for word in ("-?", "-h", "/H"):
                with self.subTest(word=word, with_ini=with_ini):
                    folder = os.path.join(self.root, "%s%d" % (word.strip("-/?") or "q", with_ini))
                    os.makedirs(folder, exist_ok=True)
                    if with_ini:
                        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
                            f.write(INI)
                    result = run("vitrine", [word], cwd=folder, env=self.env())
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertIn(b"This help screen", result.stdout)
                    self.assertEqual(b"Using config file: " in result.stdout, with_ini)
                    self.assertNotIn(b"Fatal Error", result.stdout)
                    self.assertEqual(os.listdir(folder), ["vitrine.ini"] if with_ini else [])

    def test_quiet_leaves_errors_and_the_summary_line(self):
        def steps(line):  # what a run tells on its way, which -q leaves out
            return (line.startswith((b"md5sums.md5:", b"SHA256SUMS:")) or
                    re.match(rb"^\S*index\.html: \d+ from \d+ files processed! +[\d.]+ bytes\.$", line))
        # (configuration lines after output=, options; the quiet run's console is the plain run's
        # without the banner, the "Using config file" line and the steps)
        table = [
            ([], []),
            ([], ["-md5sum", "-sha256sum"]),
            ([], ["-Tree"]),
            ([b"TextBefore0=INCLUDE=missing.txt"], []),  # a fatal error stays whole
        ]
        for n, (lines, options) in enumerate(table):
            for quiet in ("-q", "--quiet"):
                with self.subTest(lines=lines, options=options, quiet=quiet):
                    plain_site, quiet_site = self.site("plain%d%s" % (n, quiet)), self.site("quiet%d%s" % (n, quiet))
                    for folder in (plain_site, quiet_site):
                        with open(os.path.join(folder, "vitrine.ini"), "ab") as f:
                            f.write(b"".join(line + CRLF for line in lines))
                    plain = run("vitrine", options, cwd=plain_site, env=self.env(TZ="UTC"))
                    result = run("vitrine", [quiet] + options, cwd=quiet_site, env=self.env(TZ="UTC"))
                    self.assertEqual((result.returncode, result.stderr), (plain.returncode, plain.stderr))
                    kept = [line for line in plain.stdout.split(b"\n")[4:] if not steps(line)]
                    self.assertEqual(result.stdout, b"\n".join(kept))
                    self.assertIn(b"Good Bye!" if plain.returncode == 0 else b"Include file missing.txt not found!",
                                  result.stdout)
                    self.assertEqual(sorted(os.listdir(quiet_site)), sorted(os.listdir(plain_site)))


class DryRunTest(ScratchTestCase):
    INI = INI + b"Json=index.json" + CRLF

    def make_site(self):
        self.write("vitrine.ini", self.INI)
        self.write("a.txt", b"alpha")
        self.write("sub/deeper/b.txt", b"beta")

    def vitrine(self, *args):
        return run("vitrine", ["-Tree", "-md5sum", "-sha256sum", "-NoLastUpdate"] + list(args), self.dir,
                   env=self.env())

    def told(self, out):
        """(what, path from the top) of each line a dry run told."""
        lines = []
        for line in out.decode().split("\n"):
            for what in ("would write", "would replace", "would remove", "unchanged"):
                if line.startswith(what + " " + self.dir + "/"):
                    lines.append((what, line[len(what) + len(self.dir) + 2:]))
        return sorted(lines)

    def test_a_dry_run_tells_what_a_run_would_write_and_writes_nothing(self):
        self.make_site()
        outputs = ["descript.ion", "index.html", "index.json", "md5sums.md5", "SHA256SUMS"]
        # sub holds no file: it gets a page and an index, and no list to describe.
        every = [folder + o for folder in ("", "sub/deeper/") for o in outputs] + ["sub/index.html", "sub/index.json"]
        for words in (["-n"], ["--dry-run"], ["-N"]):
            with self.subTest(words=words):
                before = tree_state(self.dir)
                result = self.vitrine(*words)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(tree_state(self.dir), before)
                self.assertEqual(self.told(result.stdout),
                                 sorted([("would write", f) for f in every] + [("would replace", "vitrine.ini")]))
                # Told after the run, in the order of their paths.
                lines = result.stdout.split(b"\n")
                self.assertEqual(lines.index(b"would replace " + os.fsencode(self.dir) + b"/vitrine.ini"),
                                 len(lines) - 2, result.stdout)
                # Nor the digest cache, which lives beside the tree.
                self.assertFalse(os.path.exists(os.path.join(self.home, ".cache")))

        # After the real runs, nothing would change; a change two levels down would replace what
        # lists it, up to the top's index, which shows the newest time below.
        for _ in range(2):
            self.assertEqual(self.vitrine().returncode, 0)
        result = self.vitrine("-n")
        self.assertEqual({what for what, _ in self.told(result.stdout)}, {"unchanged"}, result.stdout)
        self.write("sub/deeper/b.txt", b"changed")
        before = tree_state(self.dir)
        result = self.vitrine("-n")
        self.assertEqual(tree_state(self.dir), before)
        replaced = {path for what, path in self.told(result.stdout) if what == "would replace"}
        self.assertTrue({"sub/deeper/index.html", "sub/deeper/md5sums.md5", "sub/deeper/SHA256SUMS"} <= replaced,
                        result.stdout)

        # A folder left with nothing to list would have its list removed.
        os.unlink(self.path("sub/deeper/b.txt"))
        result = self.vitrine("-n")
        self.assertIn(("would remove", "sub/deeper/md5sums.md5"), self.told(result.stdout))
        self.assertTrue(os.path.exists(self.path("sub/deeper/md5sums.md5")))

    def test_the_no_options_are_no_dry_run(self):
        self.make_site()
        result = self.vitrine("-NoMD5", "-NoTotal")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.told(result.stdout), [])
        self.assertTrue(os.path.exists(self.path("sub/index.html")))


class FolderArgumentTest(ScratchTestCase):
    def test_a_folder_argument_is_listed_as_if_started_there(self):
        site = os.path.join(self.root, "srv", "downloads")
        os.makedirs(os.path.join(site, "sub"))
        with open(os.path.join(site, "vitrine.ini"), "wb") as f:
            f.write(INI + b"Title=Downloads" + CRLF)
        with open(os.path.join(site, "a.txt"), "wb") as f:
            f.write(b"alpha")
        with open(os.path.join(site, "sub", "b.txt"), "wb") as f:
            f.write(b"beta")
        # The folder the run is started in has a configuration of its own, which is not used.
        self.write("vitrine.ini", b"[vitrine]" + CRLF + b"output=wrong.html" + CRLF)
        here = run("vitrine", ["-Tree"], cwd=site, env=self.env(TZ="UTC"))
        with open(os.path.join(site, "index.html"), "rb") as f:
            page_here = f.read()
        for args in (["-Tree", os.path.relpath(site, self.dir)], [site, "-Tree"], ["-Tree", "--", site]):
            with self.subTest(args=args):
                os.remove(os.path.join(site, "index.html"))
                result = run("vitrine", args, cwd=self.dir, env=self.env(TZ="UTC"))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, here.stdout)
                with open(os.path.join(site, "index.html"), "rb") as f:
                    self.assertEqual(page_without_times(f.read()), page_without_times(page_here))
                self.assertTrue(os.path.exists(os.path.join(site, "sub", "index.html")))
                self.assertEqual(sorted(os.listdir(self.dir)), ["vitrine.ini"])

    def test_a_watch_of_a_folder_argument_watches_that_folder(self):
        site = os.path.join(self.root, "site")
        os.mkdir(site)
        with open(os.path.join(site, "vitrine.ini"), "wb") as f:
            f.write(INI + b"WatchDelay=0.2" + CRLF)
        watch = subprocess.Popen([program("vitrine"), "-Watch", site], cwd=self.dir, env=self.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(watch.kill)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in iter(watch.stdout.readline, b"")],
                         daemon=True).start()

        def wait_for(text):
            while text not in lines.get(timeout=20):
                pass
        wait_for(b"Watching 1 folder")
        with open(os.path.join(site, "new.txt"), "wb") as f:
            f.write(b"new")  # a change in the folder given starts a run there
        wait_for(b"files processed!")
        watch.send_signal(signal.SIGTERM)
        self.assertEqual(watch.wait(timeout=30), 0)
        with open(os.path.join(site, "index.html"), "rb") as f:
            self.assertIn(b"new.txt", f.read())
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_name_that_is_no_folder_is_refused(self):
        self.write("vitrine.ini", INI)
        self.write("a.txt", b"alpha")
        # (argument, what standard error says)
        table = [
            ("a.txt", b"vitrine: a.txt: not a folder\n"),
            ("missing", b"vitrine: missing: No such file or directory\n"),
            ("a.txt/x", b"vitrine: a.txt/x: not a folder\n"),
        ]
        for name, told in table:
            with self.subTest(name=name):
                result = run("vitrine", [name], cwd=self.dir, env=self.env())
                self.assertEqual((result.returncode, result.stderr), (1, told))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "vitrine.ini"])
                self.assertEqual(self.read("vitrine.ini"), INI)

    def test_more_arguments_than_one_folder_are_told(self):
        self.write("site/vitrine.ini", INI)
        result = run("vitrine", ["site", "other"], cwd=self.dir, env=self.env())
        self.assertEqual((result.returncode, result.stderr), (0, b"vitrine: unexpected argument other (ignored)\n"))
        self.assertTrue(os.path.exists(self.path("site/index.html")))


class StartTest(ScratchTestCase):
    def starter(self):
        with open(os.path.join(HERE, "..", "dist", "vitrine.ini"), "rb") as f:
            return f.read().replace(b"\n", CRLF)

    def test_init_writes_a_configuration_that_a_run_then_uses(self):
        self.write("a.txt", b"alpha")
        result = run("vitrine", ["--init"], cwd=self.dir, env=self.env())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"Written: " + os.path.realpath(self.path("vitrine.ini")).encode(), result.stdout)
        self.assertEqual(self.read("vitrine.ini"), self.starter())
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "vitrine.ini"])
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(os.stat(self.path("vitrine.ini")).st_mode & 0o777, 0o666 & ~mask)
        listed = run("vitrine", [], cwd=self.dir, env=self.env())
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        self.assertIn(b"a.txt", self.read("index.html"))
        # With a folder argument it goes into that folder.
        os.mkdir(self.path("sub"))
        result = run("vitrine", ["--init", "sub"], cwd=self.dir, env=self.env())
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("sub/vitrine.ini"), self.starter())

    def test_init_never_writes_over_an_entry(self):
        # (what stands under the name already, made by the test)
        table = [
            ("a configuration", lambda path: self.write(os.path.relpath(path, self.dir), INI)),
            ("a dangling link", lambda path: os.symlink("elsewhere.ini", path)),
            ("a folder", os.mkdir),
        ]
        for n, (what, make) in enumerate(table):
            with self.subTest(what=what):
                folder = os.path.join(self.root, "f%d" % n)
                os.mkdir(folder)
                make(os.path.join(folder, "vitrine.ini"))
                result = run("vitrine", ["--init"], cwd=folder, env=self.env())
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"vitrine: " + os.path.realpath(folder).encode() +
                                 b"/vitrine.ini exists already; it is left as it is\n")
                self.assertEqual(os.listdir(folder), ["vitrine.ini"])
                self.assertFalse(os.path.exists(os.path.join(folder, "elsewhere.ini")))
                if what == "a configuration":
                    with open(os.path.join(folder, "vitrine.ini"), "rb") as f:
                        self.assertEqual(f.read(), INI)

    def test_not_found_names_every_place_searched_and_the_way_out(self):
        xdg = os.path.join(self.root, "xdg")
        tools = os.path.join(self.root, "tools")
        result = run("vitrine", [], cwd=self.dir, env=self.env(XDG_CONFIG_HOME=xdg, PATH=tools + ":/usr/bin:/bin:/usr/bin"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Reason: vitrine.ini: INI file not found, aborting!", result.stdout)
        # The listed folder, the program's own, PATH (each folder once), the configuration folders.
        own = os.path.dirname(os.path.realpath(program("vitrine")))
        folders = [os.path.realpath(self.dir), own, tools, "/usr/bin", "/bin", xdg, "/etc"]
        self.assertEqual(result.stderr, b"vitrine: no vitrine.ini in any of these folders:\n" +
                         b"".join(b"  " + f.encode() + b"\n" for f in folders) +
                         b'vitrine: "vitrine --init" in ' + folders[0].encode() +
                         b" writes a commented vitrine.ini there to start from\n")
        self.assertEqual(os.listdir(self.dir), [])


class CompletionTest(ScratchTestCase):
    def test_completions_in_bash(self):
        for name in ("release notes.txt", "readme.txt", "my file.txt"):
            self.write(name, b"x")
        os.mkdir(self.path("my site"))
        pane = TmuxTerminal(self.root, self.env(TERM="xterm", PS1="$ "))
        self.addCleanup(pane.stop)
        pane.start("bash", "--norc", "--noprofile", "-i", cwd=self.dir)
        completions = os.path.join(HERE, "..", "dist", "completions")
        pane.keys("=. %s/describe; . %s/vitrine; clear" % (completions, completions), "Enter")
        pane.wait_for(lambda: pane.screen()[0] == "$", "a clear screen")
        # (what is typed before Tab, the command line after it; a blank at its end is the cursor's
        # place after the word)
        table = [
            ("describe rel", "describe release\\ notes.txt "),  # a name with blanks is one word
            ("describe -- rel", "describe -- release\\ notes.txt "),
            ("describe -Th", "describe -Threads="),  # no backslash, and room for the value
            ("describe -ba", "describe -batch "),
            ("vitrine my", "vitrine my\\ site/"),  # folders only: vitrine lists one
            ("vitrine --in", "vitrine --init "),
        ]
        for typed, line in table:
            with self.subTest(typed=typed):
                pane.keys("=" + typed, "Tab")
                pane.wait_for(lambda: pane.screen()[0] == "$ " + line.rstrip(), repr(line))
                self.assertEqual(pane.cursor(), (len("$ " + line) + 1, 1))
                pane.keys("C-u", "=clear", "Enter")
                pane.wait_for(lambda: pane.screen()[0] == "$", "a clear screen")


if __name__ == "__main__":
    import unittest
    unittest.main()
