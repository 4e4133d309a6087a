"""Writers that lose nothing: runs at once on one folder, killed runs, a full disk, a folder that
cannot be written, symbolic links, failures told, and descript.ion files in other managers' forms.

vitrine's console lines are looked for in its standard output and standard error together, since
they go to either, depending on where the page goes.
"""
import hashlib
import os
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest

import e2e
from vitrine_test import OLD_PAGE

BANNER = (b"Describe - one-line file descriptions in descript.ion - Copyright (c) the vitrine tools authors, free software\n"
          b"$Revision: 3.13 $ $Date: 2005/11/14 21:07:33 $\n")
FIXTURES = os.path.join(e2e.HERE, "fixtures", "descript")
def md5(data):
    return hashlib.md5(data).hexdigest().encode()


def line(name, description=None):
    name = name.encode() if isinstance(name, str) else name
    head = name + b"\n" if len(name) > 22 else name.ljust(24) + b"  "
    return head + (description + b"-ok" if description is not None else b"") + b"\n"


def not_stored(name, reason):
    return b"describe: cannot store the description of " + name + b": " + reason + b"\n"


def as_other_user(command):
    """The command run as the unprivileged user nobody when we are root (whom permissions do not
    stop); as it is otherwise."""
    if os.geteuid() != 0:
        return command
    return e2e.as_nobody(command)


class WritersTestCase(e2e.ScratchTestCase):
    def setUp(self):
        super().setUp()
        # Another user must be able to reach the scratch folder.
        os.chmod(self.root, 0o755)

    def run_program(self, name, *args, other_user=False, preexec_fn=None):
        command = [e2e.program(name)] + list(args)
        if other_user:
            command = as_other_user(command)
        return subprocess.run(command, cwd=self.dir, env=self.env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              preexec_fn=preexec_fn)

    def listing(self):
        return sorted(os.listdir(self.dir))

    def ini(self, *lines):
        self.write("vitrine.ini", "".join(l + "\r\n" for l in lines))


class ConcurrentRunsTest(WritersTestCase):
    def test_three_describes_and_a_vitrine_lose_nothing(self):
        names = ["%s%03d.dat" % (group, i) for group in "abc" for i in range(100)]
        for name in names:
            self.write(name, name)
        self.write("keep.txt", "keep")
        self.ini("[vitrine]", "output=index.html")
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.write("descript.ion", b'"keep.txt" Kept through it all\r\n')
                runs = [subprocess.Popen([e2e.program("describe"), "-md5", "-batch", group + "*"], cwd=self.dir,
                                         env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE) for group in "abc"]
                page = subprocess.Popen([e2e.program("vitrine"), "-md5sum"], cwd=self.dir, env=self.env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for group, run in zip("abc", runs):
                    out, err = run.communicate(timeout=60)
                    self.assertEqual((run.returncode, err), (0, b""))
                    self.assertEqual(out.count(b"-ok\n"), 100, group)
                page.communicate(timeout=60)
                self.assertEqual(page.returncode, 0)
                expected = {n.encode(): md5(n.encode()) + b" " for n in names}
                expected[b"keep.txt"] = b"Kept through it all"
                expected[b"md5sums.md5"] = b"MD5 checksums of this folder"
                self.assertEqual(e2e.descript_entries(self.read("descript.ion")), expected)


class KilledRunTest(WritersTestCase):
    def test_kill_at_several_moments_leaves_old_files_and_no_litter(self):
        names = ["f%05d" % i for i in range(20000)]
        for name in names:
            self.write(name, name)
        old = b"".join(b'"keep%02d.txt" old entry %d\r\n' % (i, i) for i in range(50))
        self.write("descript.ion", old)
        files = self.listing()
        for delay in (0.0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5):
            with self.subTest(delay=delay):
                run = subprocess.Popen([e2e.program("describe"), "-md5", "-batch", "f*"], cwd=self.dir,
                                       env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                time.sleep(delay)
                run.send_signal(signal.SIGKILL)
                run.wait(timeout=60)
                self.assertEqual(self.listing(), files)
                stored = e2e.descript_entries(self.read("descript.ion"))
                self.assertEqual({n: d for n, d in stored.items() if n.startswith(b"keep")}, e2e.descript_entries(old))
                for name, description in stored.items():
                    if not name.startswith(b"keep"):
                        self.assertEqual(description, md5(name) + b" ")


class FullDiskTest(WritersTestCase):
    """A descript.ion whose new content does not fit: the run stops with the old file in place and
    nothing left beside it."""

    def small_file_system(self):
        """A 64 KiB tmpfs mounted on the scratch folder when we may mount one; else None."""
        if os.geteuid() != 0 or shutil.which("mount") is None:
            return None
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.dir],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return None
        self.addCleanup(subprocess.run, ["umount", "-l", self.dir])
        return True

    def test_new_content_that_does_not_fit(self):
        old = b"".join(b'"keep%03d.txt" an entry that stays as it was\r\n' % i for i in range(150))
        names = ["new1.txt", "new2.txt"]
        mounted = self.small_file_system()
        self.write("descript.ion", old)
        for name in names:
            self.write(name, name)
        if mounted:
            # Less room is left than the new content needs beside the old one.
            free = os.statvfs(self.dir)
            self.write("filler", b"\0" * (free.f_bavail * free.f_frsize - 4096))
            limit, error, reason = None, 28, b"No space left on device"
        else:
            limit, error, reason = len(old) + 40, 27, b"File too large"

        def limited():
            if limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        files = self.listing()
        result = self.run_program("describe", "-md5", "-batch", "new*", preexec_fn=limited)
        self.assertEqual(result.stdout, BANNER + b"Runtime error %d at $00D10003\n" % error)
        self.assertEqual(result.stderr, b"describe: cannot write descript.ion: " + reason + b"\n")
        self.assertEqual(result.returncode, error)
        self.assertEqual(self.read("descript.ion"), old)
        self.assertEqual(self.listing(), files)


class UnwritableFolderTest(WritersTestCase):
    def test_nothing_is_stored_and_the_run_says_why(self):
        old = b'"a.zip" old\r\n"b.zip" kept\r\n'
        self.write("descript.ion", old)
        self.write("a.zip", "A")
        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        reason = b"descript.ion cannot be replaced: Permission denied"
        cases = [
            (["-md5", "-batch", "a.zip"], BANNER + line("a.zip")),
            (["a.zip"], BANNER + line("a.zip")),  # the input line, left at once: "old" again
        ]
        for args, stdout in cases:
            with self.subTest(args=args):
                result = self.run_program("describe", *args, other_user=True)
                self.assertEqual(result.stdout, stdout)
                self.assertEqual(result.stderr, not_stored(b"a.zip", reason))
                self.assertEqual(result.returncode, 2)
                self.assertEqual(self.read("descript.ion"), old)
                self.assertEqual(self.listing(), ["a.zip", "descript.ion"])

    def test_an_old_page_stays_and_the_page_cannot_be_created(self):
        self.ini("[vitrine]", "output=index.html")
        self.write("index.html", OLD_PAGE)
        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        result = self.run_program("vitrine", "-NoMD5", other_user=True)
        self.assertTrue(result.stdout.endswith(b"ERROR: Can not create index.html, aborting! (Permission denied)\n"),
                        result.stdout)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.read("index.html"), OLD_PAGE)


class SymbolicLinkTest(WritersTestCase):
    """A file the programs would replace that is a link to a file elsewhere: neither the link nor
    the file it points to changes."""

    def elsewhere(self, name, data):
        path = os.path.join(self.root, "elsewhere", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_untouched(self, link, target, data):
        self.assertEqual(os.readlink(self.path(link)), target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_descript_ion_link(self):
        target = self.elsewhere("real.ion", b'"a.zip" elsewhere\r\n')
        os.symlink(target, self.path("descript.ion"))
        self.write("a.zip", "A")
        result = self.run_program("describe", "-md5", "-batch", "a.zip")
        self.assertEqual(result.stdout, BANNER + line("a.zip"))
        self.assertEqual(result.stderr, not_stored(b"a.zip", b"descript.ion cannot be replaced: it is a symbolic link"))
        self.assertEqual(result.returncode, 2)
        self.assert_untouched("descript.ion", target, b'"a.zip" elsewhere\r\n')
        self.assertEqual(self.run_program("describe", "-get", "a.zip").stdout, b"elsewhere")

    def test_page_link(self):
        target = self.elsewhere("index.html", b"someone else's page")
        os.symlink(target, self.path("index.html"))
        self.ini("[vitrine]", "output=index.html")
        ini = self.read("vitrine.ini")
        result = self.run_program("vitrine")
        # Told on one line; the folder is left as it is, and that is no failure.
        self.assertIn(b"\nindex.html: is a symbolic link, left as it is\n", result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0)
        self.assert_untouched("index.html", target, b"someone else's page")
        self.assertEqual(self.read("vitrine.ini"), ini)

    def test_configuration_link(self):
        configuration = b"[vitrine]\r\noutput=index.html\r\n"
        target = self.elsewhere("vitrine.ini", configuration)
        os.symlink(target, self.path("vitrine.ini"))
        result = self.run_program("vitrine")
        # The page is in place; the configuration is not, and the run says so.
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"Note: " + self.path("vitrine.ini").encode() +
                      b" could not be written and is left unchanged: it is a symbolic link\n",
                      result.stdout + result.stderr)
        self.assert_untouched("vitrine.ini", target, configuration)
        self.assertTrue(self.read("index.html").startswith(b"<!DOCTYPE"))


class VitrineFailuresTest(WritersTestCase):
    def test_unreadable_configuration_is_fatal(self):
        self.ini("[vitrine]", "output=index.html")
        os.chmod(self.path("vitrine.ini"), 0)
        result = self.run_program("vitrine", other_user=True)
        self.assertIn(b"Reason: " + self.path("vitrine.ini").encode() +
                      b": INI file cannot be read (Permission denied), aborting!\n", result.stdout + result.stderr)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.listing(), ["vitrine.ini"])

    def test_unreadable_descriptions_are_noted(self):
        self.ini("[vitrine]", "output=index.html")
        os.chmod(self.path("vitrine.ini"), 0o666)
        os.chmod(self.dir, 0o777)
        self.write("a.txt", "A")
        self.write("descript.ion", b'"a.txt" secret description\r\n')
        os.chmod(self.path("descript.ion"), 0)
        result = self.run_program("vitrine", "-NoMD5", other_user=True)
        console = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0)
        self.assertEqual(console.count(b"Note: descript.ion cannot be read (Permission denied); "
                                       b"the page is made without descriptions.\n"), 1)
        page = self.read("index.html")
        self.assertIn(b">a.txt</a>", page)
        self.assertNotIn(b"secret", page)

    def test_bracket_in_a_value_hides_no_setting(self):
        self.ini("[vitrine]", "Title=[Beta] downloads", "output=index.html", "Exclude01=secret.txt")
        self.write("secret.txt", "S")
        self.write("public.txt", "P")
        result = self.run_program("vitrine", "-NoMD5")
        self.assertEqual(result.returncode, 0)
        page = self.read("index.html")
        self.assertIn(b"<title>[Beta] downloads</title>", page)
        self.assertIn(b">public.txt</a>", page)
        self.assertNotIn(b"secret.txt", page)
        self.assertNotIn(b"<title>", result.stdout)


class OtherManagersFormsTest(WritersTestCase):
    """descript.ion files as other managers write them (tests/fixtures/descript/NAME.ion): setting
    one entry keeps every other one whole; NAME.after is the file afterwards."""

    NEW = md5(b"new\n") + b" "
    LOOKUPS = {
        # fixture: (name, what -get gives)
        "multiline": [("setup.exe", None), ("plain.zip", b"A plain entry")],
        "long_lines": [("big.iso", b"L" * 500), ("small.txt", b"s")],
        "folders": [("pub/x.zip", b""), ("x.zip", b"")],
        "tabs": [("b.txt", b"\tTabbed description"), ("a.txt\tdesc", b"with tab")],
        "cr_only": [("a.txt", b"entry a"), ("m.txt", b"entry m"), ("z.txt", b"entry z")],
        "bom": [("caf\u00e9.txt", "Caf\u00e9 cr\u00e8me".encode()), ("first.txt", "Gr\u00fc\u00dfe".encode())],
    }

    def test_every_other_entry_stays_whole(self):
        for fixture, lookups in sorted(self.LOOKUPS.items()):
            with self.subTest(fixture=fixture):
                with open(os.path.join(FIXTURES, fixture + ".ion"), "rb") as f:
                    before = f.read()
                with open(os.path.join(FIXTURES, fixture + ".after"), "rb") as f:
                    after = f.read()
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.write("descript.ion", before)
                self.write("new.txt", b"new\n")
                result = self.run_program("describe", "-md5", "-batch", "new.txt")
                self.assertEqual((result.stdout, result.stderr, result.returncode),
                                 (BANNER + line("new.txt", self.NEW), b"", 0))
                self.assertEqual(self.read("descript.ion"), after)
                self.assertEqual(self.run_program("describe", "-get", "new.txt").stdout, self.NEW)
                for name, description in lookups:
                    if description is None:
                        # The whole entry as the manager wrote it: the quoted line's rest.
                        quoted = b'"' + name.encode() + b'" '
                        description = next(l for l in before.split(b"\r\n") if l.startswith(quoted))[len(quoted):]
                    got = self.run_program("describe", "-get", name).stdout
                    self.assertEqual(got, description, name)


if __name__ == "__main__":
    unittest.main()
