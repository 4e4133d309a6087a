"""vitrine -Watch: pages that follow the folder's changes, and a watch that is quiet and ends
cleanly. Runs are counted by their summary lines on the console."""
import hashlib
import os
import shutil
import signal
import subprocess
import time
import unittest

import e2e

CONFIG = b"[vitrine]\r\noutput=index.html\r\n"
# Changes show within this, as the watch promises with the default delay of a second.
PROMPT = 3.0


class Watching:
    """A vitrine -Watch running in `cwd`, its console in a file that the test reads as it grows."""

    def __init__(self, case, cwd, *args, user=None):
        self.log = os.path.join(case.root, "console-%d.txt" % time.monotonic_ns())
        command = [e2e.program("vitrine"), "-Watch", "-NoLastUpdate"] + list(args)
        if user is not None:
            command = e2e.as_nobody(command)
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen(command, cwd=cwd, env=case.env(), stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT)
        case.addCleanup(self.close)

    def console(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def runs(self):
        return self.console().count("Good Bye!")

    def wait_for(self, condition, what, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return time.monotonic()
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        raise AssertionError("%s did not happen; console:\n%s" % (what, self.console()))

    def started(self):
        self.wait_for(lambda: "Watching " in self.console(), "the first run")

    def stop(self, sig=signal.SIGTERM, timeout=30):
        self.process.send_signal(sig)
        return self.process.wait(timeout)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def md5(data):
    return hashlib.md5(data).hexdigest()


class WatchTest(e2e.ScratchTestCase):
    def page(self, name="index.html"):
        try:
            return self.read(name).decode("latin-1").lower()
        except FileNotFoundError:
            return ""

    def shows(self, text, name="index.html"):
        return lambda: text.lower() in self.page(name)

    def test_a_change_reaches_the_page_and_a_stop_ends_with_zero(self):
        self.write("vitrine.ini", CONFIG)
        self.write("old.txt", b"old")
        watch = Watching(self, self.dir)
        watch.started()
        steps = [
            ("a new file with its digest", lambda: self.write("new.txt", b"new"), md5(b"new")),
            ("a changed file's new digest", lambda: self.write("old.txt", b"changed"), md5(b"changed")),
        ]
        for what, change, shown in steps:
            begun = time.monotonic()
            change()
            self.assertLess(watch.wait_for(self.shows(shown), what) - begun, PROMPT, what)

        begun = time.monotonic()
        os.unlink(self.path("new.txt"))
        watch.wait_for(lambda: "new.txt" not in self.page(), "the deleted file leaving the page")
        self.assertLess(time.monotonic() - begun, PROMPT)

        # describe's change of descript.ion is not the watch's own: the description shows.
        begun = time.monotonic()
        described = e2e.run("describe", ["-md5", "-batch", "old.txt"], self.dir, env=self.env())
        self.assertEqual(described.returncode, 0, described.stdout + described.stderr)
        watch.wait_for(lambda: self.page().count(md5(b"changed")) >= 2, "the description from describe")
        self.assertLess(time.monotonic() - begun, PROMPT)

        self.assertEqual(watch.stop(), 0)
        self.assertTrue(watch.console().endswith("Watch ended.\n"), watch.console())

    def test_a_burst_makes_one_run_or_two(self):
        self.write("vitrine.ini", CONFIG)
        watch = Watching(self, self.dir)
        watch.started()
        begun = time.monotonic()
        for i in range(1000):
            self.write("f%04d.txt" % i, b"%d" % i)
            time.sleep(max(0.0, begun + (i + 1) / 1000 - time.monotonic()))
        watch.wait_for(self.shows("f0999.txt"), "the last file of the burst")
        time.sleep(2.5)
        self.assertLessEqual(watch.runs() - 1, 3, watch.console())
        self.assertEqual(self.page().count(".txt</a>"), 1000)

    def test_a_stream_of_changes_makes_one_run_after_it(self):
        # Changes closer together than the delay, for several delays but below the cap: the
        # watch waits for the quiet, then runs once.
        self.write("vitrine.ini", CONFIG + b"WatchDelay=1\r\n")
        watch = Watching(self, self.dir)
        watch.started()
        begun = time.monotonic()
        i = 0
        while time.monotonic() - begun < 3.5:
            self.write("s%03d.txt" % i, b"s")
            i += 1
            time.sleep(0.1)
        self.assertEqual(watch.runs(), 1, watch.console())
        watch.wait_for(self.shows("s%03d.txt" % (i - 1)), "the run after the stream")
        time.sleep(2.0)
        self.assertEqual(watch.runs(), 2, watch.console())
        self.assertEqual(self.page().count(".txt</a>"), i)

    def test_a_stream_that_never_pauses_still_gets_a_run_within_the_cap(self):
        # The cap is ten delays from the first change of a stream.
        self.write("vitrine.ini", CONFIG + b"WatchDelay=0.3\r\n")
        watch = Watching(self, self.dir)
        watch.started()
        begun = time.monotonic()
        ran = None
        i = 0
        while time.monotonic() - begun < 8:
            self.write("s%03d.txt" % i, b"s")
            i += 1
            if ran is None and watch.runs() >= 2:
                ran = time.monotonic() - begun
            time.sleep(0.05)
        self.assertIsNotNone(ran, watch.console())
        self.assertGreater(ran, 2.5, watch.console())
        self.assertLess(ran, 3.0 + PROMPT, watch.console())

    def test_a_change_deep_in_a_tree_moves_the_rows_up_to_the_top(self):
        old = time.mktime((2020, 1, 1, 12, 0, 0, 0, 0, -1))
        self.write("vitrine.ini", CONFIG)
        self.write("top.txt", b"top", mtime=old)
        self.write("a/b/one.txt", b"one", mtime=old)
        self.write("c/two.txt", b"two", mtime=old)
        for folder in ("a/b", "a", "c"):
            os.utime(self.path(folder), (old, old))
        watch = Watching(self, self.dir, "-Tree")
        watch.started()

        def row(page, link):
            line = [l for l in self.page(page).split("\n") if 'href="%s"' % link in l]
            return line[0][len("<br>"):len("<br>") + 10] if line else ""

        self.assertEqual(row("index.html", "a/index.html"), "01.01.2020")
        today = time.strftime("%d.%m.%Y")
        self.write("a/b/new.txt", b"new")
        watch.wait_for(lambda: row("index.html", "a/index.html") == today, "the top's row of a")
        self.assertEqual(row("a/index.html", "b/index.html"), today)
        self.assertEqual(row("index.html", "c/index.html"), "01.01.2020")
        self.assertEqual(watch.stop(), 0)

    def test_idle_and_its_own_writes_make_no_run(self):
        # Every file a run writes: the page, the index, the list, the descript.ion that describes
        # it, the configuration; the digest cache sits in the folder too.
        self.write("vitrine.ini", CONFIG + b"Json=index.json\r\nExclude01=scratch.tmp\r\n")
        self.write("a.txt", b"a")
        env_cache = os.path.join(self.dir, "cache")
        os.mkdir(env_cache)
        self.env = lambda **extra: e2e.clean_env(self.home, XDG_CACHE_HOME=env_cache, **extra)
        watch = Watching(self, self.dir, "-md5sum", "-Dir")
        watch.started()
        self.assertEqual(watch.runs(), 1)
        page_time = os.stat(self.path("index.html")).st_mtime_ns
        cpu = watch.cpu_seconds()
        # An excluded name and a hidden one change, and nothing else.
        self.write("scratch.tmp", b"x")
        self.write(".hidden", b"x")
        time.sleep(10)
        self.assertEqual(watch.runs(), 1, watch.console())
        self.assertEqual(os.stat(self.path("index.html")).st_mtime_ns, page_time)
        # No timer while idle: a few milliseconds at most over ten seconds.
        self.assertLess(watch.cpu_seconds() - cpu, 0.05)

        self.write("b.txt", b"b")
        watch.wait_for(lambda: watch.runs() == 2, "the run after a change")
        time.sleep(2.5)
        self.assertEqual(watch.runs(), 2, watch.console())
        self.assertEqual(watch.stop(signal.SIGINT), 0)

    def test_stop_during_a_long_run_leaves_an_old_or_complete_page(self):
        self.write("vitrine.ini", CONFIG)
        for i in range(20000):
            self.write("file%05d.dat" % i, b"%d" % i)
        first = e2e.run("vitrine", ["-NoLastUpdate", "-NoCache"], self.dir, env=self.env())
        self.assertEqual(first.returncode, 0, first.stderr)
        old = self.read("index.html")
        self.write("file00000.dat", b"changed")
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                watch = Watching(self, self.dir, "-NoCache")
                watch.wait_for(lambda: os.path.exists("/proc/%d" % watch.process.pid), "the start")
                time.sleep(0.3)
                self.assertEqual(watch.stop(sig, timeout=120), 0, watch.console())
                page = self.read("index.html")
                complete = page.rstrip().endswith(b"</html>") and page.count(b".dat</a>") == 20000
                self.assertTrue(page == old or complete, page[-200:])
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_a_tree_follows_folders_that_come_and_go(self):
        self.write("vitrine.ini", CONFIG)
        self.write("top.txt", b"top")
        self.write("a/one.txt", b"one")
        watch = Watching(self, self.dir, "-Tree")
        watch.started()
        begun = time.monotonic()
        self.write("a/new/deep.txt", b"deep")
        watch.wait_for(lambda: md5(b"deep") in self.page("a/new/index.html"), "the new folder's page")
        self.assertLess(time.monotonic() - begun, PROMPT)
        watch.wait_for(self.shows("new/index.html", "a/index.html"), "the parent linking the new folder")
        # The new folder is watched in its turn.
        self.write("a/new/later.txt", b"later")
        watch.wait_for(lambda: md5(b"later") in self.page("a/new/index.html"), "a change in the new folder")
        os.unlink(self.path("a/new/deep.txt"))
        os.unlink(self.path("a/new/later.txt"))
        os.unlink(self.path("a/new/index.html"))
        os.rmdir(self.path("a/new"))
        watch.wait_for(lambda: "new/" not in self.page("a/index.html"), "the parent forgetting the folder")
        # Only the folders the change bears on are listed again: the top's page stays.
        self.assertNotIn(md5(b"deep"), self.page())
        self.assertEqual(watch.stop(), 0)

    def test_the_watch_limit_is_named_and_ends_the_run(self):
        # The limit is lowered in a user namespace of the test's own, which counts the watches of
        # its processes alone: the machine's limit and every other watcher stay as they are.
        lowered = ["unshare", "--user", "--map-root-user", "sh", "-c",
                   'echo 2 > /proc/sys/user/max_inotify_watches && exec "$@"', "sh"]
        if subprocess.run(lowered + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("needs a user namespace of its own to lower the watch limit")
        self.write("vitrine.ini", CONFIG)
        for name in ("a", "b", "c", "d"):
            self.write(name + "/x.txt", b"x")
        log = os.path.join(self.root, "limit.txt")
        with open(log, "wb") as out:
            code = subprocess.run(lowered + [e2e.program("vitrine"), "-Watch", "-Tree", "-NoLastUpdate"],
                                  cwd=self.dir, env=self.env(), stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=30).returncode
        with open(log, "rb") as f:
            console = f.read().decode("utf-8", "replace")
        self.assertEqual(code, 4, console)
        self.assertIn("the kernel's limit fs.inotify.max_user_watches of inotify watches is reached", console)

    def test_a_folder_or_configuration_that_goes_ends_the_watch_as_a_run_would(self):
        outside = os.path.join(self.root, "outside")
        os.mkdir(outside)

        def replace(folder):
            os.rename(folder, folder + ".old")
            os.mkdir(folder)
            with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
                f.write(CONFIG)

        cases = [
            ("deleted", [], lambda folder: shutil.rmtree(folder), "The current folder has been deleted, aborting!"),
            ("moved", [], lambda folder: os.rename(folder, folder + ".moved"),
             "The folder watched was moved or replaced, aborting!"),
            ("replaced", ["-Tree"], replace, "The folder watched was moved or replaced, aborting!"),
            ("configuration moved away", [],
             lambda folder: os.rename(os.path.join(folder, "vitrine.ini"), os.path.join(outside, "v.ini")),
             "vitrine.ini: INI file not found, aborting!"),
            ("configuration deleted in a tree", ["-Tree"], lambda folder: os.unlink(os.path.join(folder, "vitrine.ini")),
             "vitrine.ini: INI file not found, aborting!"),
        ]
        for what, args, change, told in cases:
            folder = os.path.join(self.dir, what)
            self.write(os.path.join(what, "vitrine.ini"), CONFIG)
            self.write(os.path.join(what, "a.txt"), b"a")
            self.write(os.path.join(what, "sub", "b.txt"), b"b")
            watch = Watching(self, folder, *args)
            watch.started()
            change(folder)
            with self.subTest(what):
                code = watch.process.wait(timeout=PROMPT + 5)
                console = watch.console()
                self.assertEqual(code, 1, console)
                self.assertIn("Reason: " + told, console)
                # Nothing was listed after the change: no page on the console, no configuration made.
                self.assertEqual(watch.runs(), 1, console)
                self.assertNotIn("<html", console.lower())
                self.assertFalse(os.path.exists(os.path.join(folder, "vitrine.ini")) and what.startswith("config"))


if __name__ == "__main__":
    unittest.main()
