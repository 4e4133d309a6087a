"""End-to-end tests of vitrine -Check: every outcome made real in scratch trees, lists written by
vitrine and by the checksum tools, the exit codes, the JSON report, and a check that writes
nothing."""
import hashlib
import json
import os
import shutil
import subprocess
import time
import unittest

import e2e
from vitrine_test import HINT, VitrineTestCase, banner_lines, console

OUTCOMES = ["OK", "CHANGED", "CORRUPT", "MISSING", "NEW", "UNREADABLE", "MALFORMED"]


def summary(files, size, not_due=0, **counts):
    text = "Checked %d files, %s bytes" % (files, "{:,}".format(size).replace(",", "."))
    text += " (%d not due):" % not_due if not_due else ":"
    return (text + ", ".join(" %d %s" % (counts.get(word, 0), word) for word in OUTCOMES)
            .replace(",  ", ", ")).encode()


class CheckTestCase(VitrineTestCase):
    def check(self, *args, cwd=None, nobody=False, **env):
        command = [e2e.program("vitrine"), "-Check", *args]
        return subprocess.run(e2e.as_nobody(command) if nobody else command, cwd=cwd or self.dir,
                              env=self.env(TZ="UTC", **env), stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def head(self, folder=None):
        return console(*banner_lines(), HINT, self.using(os.path.join(folder or self.dir, "vitrine.ini")))

    def listed_names(self, list_name):
        """The names of a list vitrine wrote, in its order (no escaped names)."""
        with open(self.path(list_name), "rb") as f:
            lines = [line.rstrip(b"\r") for line in f.read().split(b"\n") if line.strip()]
        return [line.split(b" ", 1)[1].lstrip(b" ") for line in lines]

    def publish(self, *lists):
        # The cache keeps a digest only of a file that has been still for a while before its read.
        time.sleep(2.2)
        result = self.vitrine("-Tree", *lists)
        self.assertEqual(result.rc, 0, result.out)


class OutcomesTest(CheckTestCase):
    def test_every_outcome_of_a_published_tree_its_exit_code_and_nothing_written(self):
        self.ini("[vitrine]", "output=index.html")
        self.write("a.txt", b"alpha\n")
        self.write("b.txt", b"beta\n")
        self.write("gone.txt", b"gone\n")
        self.write("sub/c.txt", b"gamma\n")
        self.write("sub/with blank.txt", b"delta\n")
        self.publish("-md5sum", "-sha256sum", "-sha512sum")

        result = self.check("-Tree")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, self.head() + console(summary(5, 28, OK=15)))

        self.write("b.txt", b"BETA\n")  # a writer, same size
        os.remove(self.path("gone.txt"))
        self.write("new.txt", b"news\n")
        self.write(".hidden", b"never listed\n")
        with open(self.path("sub/SHA512SUMS"), "ab") as f:
            f.write(b"not a checksum line\n" + b"0" * 128 + b"  ../a.txt\n")
        # A list edited by hand while its file stayed as the cache recorded it: the list changed,
        # not the file's bytes.
        with open(self.path("sub/md5sums.md5"), "rb") as f:
            edited = f.read().replace(hashlib.md5(b"gamma\n").hexdigest().encode(), b"0" * 32)
        with open(self.path("sub/md5sums.md5"), "wb") as f:
            f.write(edited)
        before = e2e.tree_state(self.dir)
        result = self.check("-Tree")
        self.assertEqual(result.returncode, 5, result.stdout)
        # The lines of each list come in the list's order, which is the listing's.
        top = []
        for list_name, algorithm in (("md5sums.md5", b"MD5"), ("SHA256SUMS", b"SHA-256"), ("SHA512SUMS", b"SHA-512")):
            for name in self.listed_names(list_name):
                word = {b"b.txt": b"CHANGED", b"gone.txt": b"MISSING"}.get(name)
                if word:
                    top.append(word + b" " + name + b" (" + algorithm + b")")
        self.assertEqual(result.stdout, self.head() + console(
            *top, b"NEW new.txt",
            b"MALFORMED sub/SHA512SUMS:3", b"MALFORMED sub/SHA512SUMS:4: names a file outside the folder",
            b"CHANGED sub/c.txt (MD5)",
            summary(4, 23, OK=8, CHANGED=4, MISSING=3, NEW=1, MALFORMED=2)))
        # No page, list, descript.ion or LastRun: not a byte and not a time.
        self.assertEqual(e2e.tree_state(self.dir), before)

        # NEW alone passes, unless -Strict says otherwise.
        self.write("b.txt", b"beta\n")
        self.write("gone.txt", b"gone\n")
        with open(self.path("sub/md5sums.md5"), "wb") as f:
            f.write(edited.replace(b"0" * 32, hashlib.md5(b"gamma\n").hexdigest().encode()))
        with open(self.path("sub/SHA512SUMS"), "rb") as f:
            lines = f.read().split(b"\n")
        with open(self.path("sub/SHA512SUMS"), "wb") as f:
            f.write(b"\n".join(lines[:2] + [b""]))
        for strict, code in (((), 0), (("-Strict",), 5)):
            with self.subTest(strict=strict):
                result = self.check("-Tree", *strict)
                self.assertEqual(result.returncode, code, result.stdout)
                self.assertEqual(result.stdout, self.head() + console(b"NEW new.txt", summary(5, 28, OK=15, NEW=1)))

    def test_json_report_carries_every_outcome_and_console_goes_to_standard_error(self):
        self.ini("[vitrine]", "output=index.html")
        for name in ("ok.txt", "changed.txt", "missing.txt", "locked.txt"):
            self.write(name, name.encode())
        self.publish("-sha256sum")
        self.write("changed.txt", b"written again")
        os.remove(self.path("missing.txt"))
        os.chmod(self.path("locked.txt"), 0)
        self.write("new.txt", b"news")
        with open(self.path("SHA256SUMS"), "ab") as f:
            f.write(b"garbage\n")
        # As a user who may only read: the locked file cannot be read.
        os.chmod(self.root, 0o755)
        os.chmod(self.home, 0o777)
        result = self.check("-Json", nobody=True)
        self.assertEqual(result.returncode, 6, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["version"], 1)
        by_outcome = {r["outcome"]: r for r in report["results"]}
        self.assertEqual(sorted(by_outcome), ["CHANGED", "MALFORMED", "MISSING", "NEW", "OK", "UNREADABLE"])
        self.assertEqual(report["summary"], {"OK": 1, "CHANGED": 1, "CORRUPT": 0, "MISSING": 1, "NEW": 1,
                                             "UNREADABLE": 1, "MALFORMED": 1, "not_due": 0})
        listed = hashlib.sha256(b"changed.txt").hexdigest()
        self.assertEqual(by_outcome["CHANGED"], {
            "path": "changed.txt", "algorithm": "SHA-256", "outcome": "CHANGED", "listed": listed,
            "actual": hashlib.sha256(b"written again").hexdigest(), "size": 13, "line": None, "reason": None})
        self.assertEqual(by_outcome["OK"]["actual"], by_outcome["OK"]["listed"])
        self.assertEqual((by_outcome["MISSING"]["actual"], by_outcome["MISSING"]["size"]), (None, None))
        self.assertEqual((by_outcome["UNREADABLE"]["path"], by_outcome["UNREADABLE"]["reason"]),
                         ("locked.txt", "Permission denied"))
        self.assertEqual((by_outcome["NEW"]["path"], by_outcome["NEW"]["algorithm"], by_outcome["NEW"]["size"]),
                         ("new.txt", None, 4))
        self.assertEqual((by_outcome["MALFORMED"]["path"], by_outcome["MALFORMED"]["line"]), ("SHA256SUMS", 5))
        # The console, banner included, on standard error.
        self.assertTrue(result.stderr.startswith(banner_lines()[0] + b"\n"), result.stderr)
        self.assertIn(b"UNREADABLE locked.txt (SHA-256): Permission denied\n", result.stderr)


class TerminalTest(CheckTestCase):
    def test_progress_line_and_quoted_names_on_a_terminal(self):
        self.ini("[vitrine]", "output=index.html")
        hostile = "\x1b]2;owned\x07\x1b[31mred.txt"
        self.write("plain.txt", b"plain")
        self.write(hostile, b"before")
        self.publish("-sha256sum")
        self.write(hostile, b"after!")
        rc, out = e2e.run_on_terminal([e2e.program("vitrine"), "-Check"], self.dir, self.env(TZ="UTC"))
        self.assertEqual(rc, 5)
        # The last progress text before the summary: every file and byte done.
        self.assertIn(b"Files 2 of 2, 11 of 11 bytes, 0 MB/s", out)
        self.assertIn(b"CHANGED ?]2;owned??[31mred.txt (SHA-256)", out)
        self.assertNotIn(b"owned\x07", out)


class ToolListsTest(CheckTestCase):
    """Lists the checksum tools wrote: escaped names with a newline and a backslash, binary marks,
    BSD tags. With no identity recorded for them, a mismatch is CHANGED."""

    def test_lists_of_sha256sum_md5sum_and_tags(self):
        self.ini("[vitrine]", "output=index.html")
        names = ["plain.txt", "new\nline.txt", "back\\slash.txt", " blank first"]
        for name in names:
            self.write(name, name.encode() * 3)
            self.write("tags/" + name, name.encode() * 2)
        tools = [(".", ["sha256sum", "--"], "SHA256SUMS"), (".", ["md5sum", "-b", "--"], "md5sums.md5"),
                 ("tags", ["sha256sum", "--tag", "--"], "SHA256SUMS")]
        for folder, command, list_name in tools:
            out = subprocess.run(command + names, cwd=self.path(folder), stdout=subprocess.PIPE, check=True).stdout
            with open(os.path.join(self.path(folder), list_name), "wb") as f:
                f.write(out)
        with open(self.path("SHA256SUMS"), "rb") as f:
            self.assertIn(b"\n\\", f.read())  # the tool escaped the names with a newline and a backslash
        result = self.check("-Tree")
        self.assertEqual(result.returncode, 0, result.stdout)
        size = 3 * sum(len(n) for n in names) + 2 * sum(len(n) for n in names)
        self.assertEqual(result.stdout, self.head() + console(summary(8, size, OK=12)))

        self.write("tags/back\\slash.txt", b"x" * (2 * len("back\\slash.txt")))
        result = self.check("-Tree")
        self.assertEqual(result.returncode, 5, result.stdout)
        self.assertEqual(result.stdout, self.head() + console(b"CHANGED tags/back\\slash.txt (SHA-256)",
                                                              summary(8, size, OK=11, CHANGED=1)))


class RollingScrubTest(CheckTestCase):
    """CheckEvery=5: each check reads a fifth of the bytes, those never verified or verified
    longest ago first; the reads are counted by the files each check reports."""

    def checked(self, *args):
        result = self.check("-Json", *args)
        report = json.loads(result.stdout)
        return result.returncode, sorted(r["path"] for r in report["results"]), report["summary"]["not_due"]

    def test_each_check_reads_its_slice_and_a_store_others_could_write_skips_nothing(self):
        self.ini("[vitrine]", "output=index.html", "CheckEvery=5")
        names = ["file%d.bin" % i for i in range(10)]
        for name in names:
            self.write(name, name.encode() * 100)  # 900 bytes each
        self.publish("-sha256sum")
        seen = []
        for _ in range(5):
            code, read, not_due = self.checked()
            self.assertEqual((code, len(read), not_due), (0, 2, 8))
            seen += read
        self.assertEqual(sorted(seen), names)  # each once
        self.assertEqual(self.checked(), (0, [], 10))  # nothing is stale yet

        # A file written since its verification is read at once, before any other.
        self.write("file3.bin", b"X" * 900)
        code, read, not_due = self.checked()
        self.assertEqual((code, read, not_due), (5, ["file3.bin"], 9))

        # Where the store could be someone else's, or the cache is not to be used, nothing is
        # skipped.
        stores = [os.path.join(folder, name) for folder, _, files in os.walk(self.home)
                  for name in files if name.endswith(".verified")]
        self.assertEqual(len(stores), 1)
        for args in (("-NoCache",), ()):
            with self.subTest(args=args):
                if not args:
                    os.chmod(stores[0], 0o666)
                code, read, not_due = self.checked(*args)
                self.assertEqual((code, read, not_due), (5, names, 0))


@unittest.skipUnless(os.geteuid() == 0, "needs root to bind-mount")
class ReadOnlyTest(CheckTestCase):
    def test_check_as_nobody_on_a_read_only_bind_mount_changes_nothing(self):
        self.ini("[vitrine]", "output=index.html")
        self.write("a.txt", b"alpha")
        self.write("sub/b.txt", b"beta")
        self.publish("-md5sum", "-sha256sum")
        view = os.path.join(self.root, "view")
        os.mkdir(view)
        if subprocess.run(["mount", "--bind", self.dir, view], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("bind mounts are not allowed here")
        self.addCleanup(subprocess.run, ["umount", "-l", view])
        subprocess.run(["mount", "-o", "remount,bind,ro", view], check=True)
        os.chmod(self.root, 0o755)
        before = e2e.tree_state(self.dir)
        result = self.check("-Tree", cwd=view, nobody=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, self.head(view) + console(summary(2, 9, OK=4)))
        self.assertEqual(e2e.tree_state(self.dir), before)


def loop_devices():
    return os.geteuid() == 0 and all(shutil.which(t) for t in ("losetup", "mkfs.ext4", "mount", "blockdev"))


@unittest.skipUnless(loop_devices(), "needs root, losetup and mkfs.ext4 for an ext4 image on a loop device")
class CorruptionTest(CheckTestCase):
    """Bytes flipped under an unchanged file, for real: in the image of an ext4 file system while it
    is not mounted, never through the file system."""

    MARK = b"THE-BYTES-OF-A-RELEASE-" * 400

    def mount(self, loop, where):
        subprocess.run(["mount", "-t", "ext4", loop, where], check=True)

    def test_a_byte_flipped_in_the_image_is_corrupt_and_a_rewrite_is_changed(self):
        image = os.path.join(self.root, "ext4.img")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True, stdout=subprocess.DEVNULL)
        attach = subprocess.run(["losetup", "-f", "--show", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if attach.returncode != 0:
            self.skipTest("no loop device: " + attach.stderr.decode().strip())
        loop = attach.stdout.decode().strip()
        self.addCleanup(subprocess.run, ["losetup", "-d", loop])
        where = os.path.join(self.root, "mnt")
        os.mkdir(where)
        self.mount(loop, where)
        mounted = [True]
        self.addCleanup(lambda: mounted[0] and subprocess.run(["umount", where]))
        pub = os.path.join(where, "releases")
        os.mkdir(pub)
        self.ini("[vitrine]", "output=index.html", folder=pub)
        with open(os.path.join(pub, "app.iso"), "wb") as f:
            f.write(self.MARK)
        with open(os.path.join(pub, "notes.txt"), "wb") as f:
            f.write(b"first notes\n")
        time.sleep(2.2)
        made = e2e.run("vitrine", ["-md5sum", "-sha256sum"], cwd=pub, env=self.env())
        self.assertEqual(made.returncode, 0, made.stdout)
        with open(os.path.join(pub, "notes.txt"), "wb") as f:
            f.write(b"later notes\n")
        subprocess.run(["umount", where], check=True)
        mounted[0] = False

        with open(image, "r+b") as f:
            data = f.read()
            at = data.find(self.MARK)
            self.assertGreaterEqual(at, 0)
            while at >= 0:
                f.seek(at + 100)
                f.write(b"t")  # "T" becomes "t"
                at = data.find(self.MARK, at + 1)
            f.flush()
            os.fsync(f.fileno())
        subprocess.run(["blockdev", "--flushbufs", loop], check=True)
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        self.mount(loop, where)
        mounted[0] = True

        result = self.check(cwd=pub)
        self.assertEqual(result.returncode, 7, result.stdout)
        size = len(self.MARK) + len(b"later notes\n")
        head = self.head(pub)
        self.assertTrue(result.stdout.startswith(head), result.stdout)
        # Each list in the folder's own order.
        lines = result.stdout[len(head):].split(b"\n")
        self.assertEqual(sorted(lines[:4]), [b"CHANGED notes.txt (MD5)", b"CHANGED notes.txt (SHA-256)",
                                             b"CORRUPT app.iso (MD5)", b"CORRUPT app.iso (SHA-256)"])
        self.assertEqual(lines[4:], [summary(2, size, CHANGED=2, CORRUPT=2), b""])
        report = json.loads(self.check("-Json", cwd=pub).stdout)
        corrupt = [r for r in report["results"] if r["outcome"] == "CORRUPT"]
        self.assertEqual(sorted(r["algorithm"] for r in corrupt), ["MD5", "SHA-256"])
        damaged = self.MARK[:100] + b"t" + self.MARK[101:]
        for r in corrupt:
            self.assertEqual((r["path"], r["size"]), ("app.iso", len(self.MARK)))
            peer = hashlib.md5 if r["algorithm"] == "MD5" else hashlib.sha256
            self.assertEqual((r["listed"], r["actual"]), (peer(self.MARK).hexdigest(), peer(damaged).hexdigest()))
        # Without the cache nothing tells damage from a change.
        result = self.check("-NoCache", cwd=pub)
        self.assertEqual(result.returncode, 5, result.stdout)
        self.assertIn(b"CHANGED app.iso (MD5)\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
