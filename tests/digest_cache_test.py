"""End-to-end tests of the digest cache: what a run writes does not depend on what the cache holds,
a file that a shared mapping may still be changing is read, and a cache that is not trusted is
told."""
import hashlib
import mmap
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from e2e import NOBODY, as_nobody, program, run
from checksums_test import ChecksumTestCase, bytes_read_by, message
from vitrine_test import PINNED


def snapshot(top):
    """Every file of the tree but the configuration, which each run rewrites: relative path -> bytes."""
    files = {}
    for folder, _, names in os.walk(top):
        for name in names:
            if name == "vitrine.ini":
                continue
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, top)] = f.read()
    return files


def cache_files(home):
    """The cache files under the cache folder of `home`, in whichever of its subfolders."""
    top = os.path.join(home, ".cache", "vitrine")
    return sorted(os.path.join(folder, name) for folder, _, names in os.walk(top) for name in names)


class SameOutputsTest(ChecksumTestCase):
    def setUp(self):
        super().setUp()
        self.files = {"a.bin": message(70000), "b.txt": b"bee\n", "sub/c.bin": message(5000), "sub/d.txt": b"dee"}
        for name, data in self.files.items():
            self.write(name, data, mtime=PINNED)
        # Digests of a file changed within two seconds of their reading are not kept: wait until
        # these are older, so that the cache holds them.
        time.sleep(2.1)

    def run_tree(self, threads, *options):
        for folder in (self.dir, self.path("sub")):
            self.ini("[vitrine]", "output=index.html", "Json=index.json", "Sort=Name", "Threads=%d" % threads,
                     "Exclude01=vitrine.ini", "Exclude02=index.html", "Exclude03=index.json", folder=folder)
        result = self.vitrine("-Tree", "-NoLastUpdate", *options)
        self.assertEqual(result.rc, 0, result.out)
        return result.out, snapshot(self.dir)

    def test_a_run_writes_the_same_with_and_without_the_cache(self):
        # The cache is filled with other algorithm sets first; each later run asks for fewer.
        for recorded in (["-md5sum", "-sha256sum", "-sha512sum"], ["-sha256sum"]):
            self.run_tree(1, *recorded)
            for asked in ([], ["-md5sum"], ["-sha512sum"]):
                for threads in (1, 8):
                    with self.subTest(recorded=recorded, asked=asked, threads=threads):
                        # A first run leaves the lists of this set in place (and the cache as it
                        # is), so that the two runs compared find the same files.
                        self.run_tree(threads, "-NoCache", *asked)
                        cached = self.run_tree(threads, *asked)
                        self.assertEqual(cached, self.run_tree(threads, "-NoCache", *asked))

    def test_describe_stores_the_text_of_the_digests_asked_for(self):
        self.run_tree(1, "-md5sum", "-sha256sum", "-sha512sum")
        data = self.files["a.bin"]
        for option, text in (("-md5", hashlib.md5(data).hexdigest()),
                             ("-sha256", hashlib.sha256(data).hexdigest()),
                             ("-sha512", hashlib.sha512(data).hexdigest())):
            with self.subTest(option=option):
                result = self.describe_run(option, "-batch", "a.bin")
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = [l for l in self.read("descript.ion").split(b"\r\n") if l.startswith(b'"a.bin"')]
                self.assertEqual(lines, [b'"a.bin" ' + text.encode() + b" "])

    def describe_run(self, *args):
        return run("describe", args, cwd=self.dir, env=self.env())


class SharedMappingTest(ChecksumTestCase):
    """A write through a shared mapping to a page that is dirty already moves neither time of the
    file: until the kernel writes the page back, only reading the file tells."""

    def folders(self):
        """The scratch folder, and one on tmpfs where there is one: both keep mapped pages."""
        yield self.dir
        if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
            shm = tempfile.mkdtemp(prefix="vt-e2e-", dir="/dev/shm")
            self.addCleanup(shutil.rmtree, shm)
            yield shm

    def sha256sums(self, folder, writeback):
        """A run writing SHA256SUMS in the folder, with the kernel's writeback time (None) or that
        many seconds standing in for it; then sha256sum's verdict on the list."""
        result = run("vitrine", ["-sha256sum", "-NoLastUpdate"], cwd=folder,
                     env=self.env(TZ="UTC", VITRINE_WRITEBACK_SECONDS=writeback))
        self.assertEqual(result.returncode, 0, result.stdout)
        check = subprocess.run(["sha256sum", "--strict", "--quiet", "-c", "SHA256SUMS"], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return check.returncode, check.stdout

    def mapped(self, folder):
        """The file d of 4096 bytes, mapped and written through the mapping, and the time of that write."""
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html", folder=folder)
        f = open(os.path.join(folder, "d"), "w+b")
        self.addCleanup(f.close)
        f.write(b"A" * 4096)
        f.flush()
        mapping = mmap.mmap(f.fileno(), 4096)
        self.addCleanup(mapping.close)
        mapping[0:1] = b"B"
        return mapping, os.stat(f.fileno()).st_mtime

    def test_a_file_changed_through_a_mapping_is_read_again(self):
        # With the kernel's own writeback times, as a user meets it.
        for folder in self.folders():
            with self.subTest(folder=folder):
                mapping, _ = self.mapped(folder)
                time.sleep(3)
                self.assertEqual(self.sha256sums(folder, None), (0, b""))
                mapping[1:2] = b"C"
                self.assertEqual(self.sha256sums(folder, None), (0, b""))

    def test_without_periodic_writeback_every_file_is_read(self):
        # Nothing bounds how long a mapped page stays writable: no time tells a settled file.
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html")
        self.write("big.bin", message(4 << 20), mtime=PINNED)
        time.sleep(2.1)
        # The cache holds the file's digest after the first run; without writeback it answers
        # nothing, and is left as it was.
        for writeback, expect_read in (("0", True), ("0", False), ("off", True), ("0", False)):
            result, read = bytes_read_by([program("vitrine"), "-NoLastUpdate"], cwd=self.dir,
                                         env=self.env(TZ="UTC", VITRINE_WRITEBACK_SECONDS=writeback))
            if read is None:
                self.skipTest("/proc/self/io cannot be read here")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read > 4 << 20, expect_read, (writeback, read))

    def test_digests_taken_while_a_mapping_may_change_the_file_never_answer(self):
        # Four seconds stand for the kernel's writeback time, so that the file settles in the test.
        cases = [
            # A run reads the file while it is recent; by the next run it has settled, and only
            # a record kept from the first run could answer.
            ("kept while recent", "4", 4.5, "4"),
            # A record kept under a shorter settling time (an earlier run, an older version)
            # answers nothing while the file is recent under the present one.
            ("kept under a shorter time", "0", 2.5, None),
        ]
        for what, first, second_at, second in cases:
            with self.subTest(what):
                folder = tempfile.mkdtemp(dir=self.root)
                mapping, written = self.mapped(folder)
                time.sleep(max(0.0, written + 2.5 - time.time()))
                self.assertEqual(self.sha256sums(folder, first), (0, b""))
                mapping[1:2] = b"C"
                time.sleep(max(0.0, written + second_at - time.time()))
                self.assertEqual(self.sha256sums(folder, second), (0, b""))


class ToldTest(ChecksumTestCase):
    def test_a_file_without_checksum_is_named_from_the_top_of_the_tree(self):
        as_other = self.other_user()
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html")
        os.chmod(self.path("vitrine.ini"), 0o666)
        for folder in ("sub", "sub/deeper"):
            os.mkdir(self.path(folder))
            os.chmod(self.path(folder), 0o777)
        for name in ("f.txt", "sub/f.txt", "sub/deeper/f.txt"):
            self.write(name, b"secret")
            os.chmod(self.path(name), 0)
        command = [program("vitrine"), "-Tree", "-NoLastUpdate"]
        result = subprocess.run(as_nobody(command) if as_other else command, cwd=self.dir, env=self.env(TZ="UTC"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        told = [l for l in result.stdout.split(b"\n") if b"no checksum" in l]
        self.assertEqual(told, [b"f.txt: no checksum, Permission denied",
                                b"sub/f.txt: no checksum, Permission denied",
                                b"sub/deeper/f.txt: no checksum, Permission denied"])

    def test_a_cache_that_others_could_have_written_is_told_once_and_not_used(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html")
        os.mkdir(self.path("sub"))
        os.mkdir(self.path("sub/deeper"))
        for name in ("f.txt", "sub/f.txt", "sub/deeper/f.txt"):
            self.write(name, b"f", mtime=PINNED)
        time.sleep(2.1)
        cache = os.path.join(self.home, ".cache", "vitrine")
        os.makedirs(cache)
        os.chmod(cache, 0o777)
        note = b"The digest cache is not used: others can write " + cache.encode()
        for options in ([], ["-Tree"], ["-Tree", "-md5sum"]):
            with self.subTest(options=options):
                result = self.vitrine("-NoLastUpdate", *options)
                self.assertEqual(result.rc, 0, result.out)
                self.assertEqual([l for l in result.out.split(b"\n") if b"digest cache" in l], [note])
                self.assertEqual(os.listdir(cache), [])
        # Not told where the cache is not asked for.
        result = self.vitrine("-NoLastUpdate", "-Tree", "-NoCache")
        self.assertNotIn(b"digest cache", result.out)

    def test_a_cache_file_of_another_user_is_told_in_its_folder(self):
        if os.geteuid() != 0:
            self.skipTest("giving a file to another user needs root")
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html")
        self.write("f.txt", b"f", mtime=PINNED)
        time.sleep(2.1)
        self.assertEqual(self.vitrine("-NoLastUpdate").rc, 0)
        (file,) = cache_files(self.home)
        os.chown(file, NOBODY, NOBODY)
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertEqual([l for l in result.out.split(b"\n") if b"digest cache" in l],
                         [b"The digest cache is not used: " + file.encode() + b" belongs to another user"])


class OlderCacheTest(ChecksumTestCase):
    def test_a_cache_an_older_version_left_is_ignored_once_and_replaced(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=index.html")
        self.write("f.bin", message(1 << 20), mtime=PINNED)
        time.sleep(2.1)
        expected = self.vitrine("-NoLastUpdate", "-NoCache", "-md5sum")
        self.assertEqual(expected.rc, 0, expected.out)
        listed = self.read("md5sums.md5")
        # Where the older version kept it, all in one folder, under the folder's device and inode;
        # its bytes (a digest of something else) are of no use to this one.
        stat = os.stat(self.dir)
        top = os.path.join(self.home, ".cache", "vitrine")
        os.makedirs(top, mode=0o700)
        old = os.path.join(top, "%x-%x" % (stat.st_dev, stat.st_ino))
        with open(old, "wb") as f:
            f.write(b"VTDIGEST\x03\x00\x00\x00" + b"\x00" * 40 + hashlib.md5(b"other").digest() + b"\x00" * 8)
        os.chmod(old, 0o600)
        for run in ("first", "second"):
            with self.subTest(run=run):
                result, read = bytes_read_by([program("vitrine"), "-md5sum", "-NoLastUpdate"], cwd=self.dir,
                                             env=self.env(TZ="UTC"))
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(self.read("md5sums.md5"), listed)
                # Read once, while the new cache is made; answered by it the second time.
                self.assertEqual(read >= 1 << 20, run == "first", read)
                self.assertFalse(os.path.exists(old))
                (new,) = cache_files(self.home)
                with open(new, "rb") as f:
                    self.assertEqual(f.read(12), b"VTDIGEST\x04\x00\x00\x00")


if __name__ == "__main__":
    unittest.main()
