"""End-to-end tests of the digest cache: what a run writes does not depend on what the cache holds,
a file that a shared mapping may still be changing is read, and a cache that is not trusted is
told."""
import hashlib
import os
import time
import unittest

from e2e import run
from checksums_test import ChecksumTestCase, message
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


if __name__ == "__main__":
    unittest.main()
