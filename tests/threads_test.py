"""Threads the system refuses: every run that would use them does its work with fewer, or on its
own thread, and writes exactly what it writes with all of them."""
import os
import unittest

import e2e

SHIM = os.path.join(e2e.BIN, "..", "tests", "librefuse_threads.so")
TREE = {"top.txt": b"top", "a/one.txt": b"1" * 3000, "a/b/two.txt": b"two", "a/b/three.txt": b"3",
        "c/four.txt": b"four", "c/five.txt": b"five"}


@unittest.skipUnless(os.path.exists(SHIM), "the library that refuses threads is not built")
class RefusedThreadsTest(e2e.ScratchTestCase):
    def setUp(self):
        super().setUp()
        for name, data in TREE.items():
            self.write(name, data, mtime=1700000000)

    def refusing(self, allowed=None, **extra):
        """The environment of a run whose threads are refused after `allowed` (None: none refused)."""
        if allowed is None:
            return self.env(**extra)
        # The sanitizers want to be loaded first; the shim only passes the call on to them.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        return self.env(LD_PRELOAD=os.path.abspath(SHIM), VT_THREADS_ALLOWED=str(allowed), ASAN_OPTIONS=asan,
                        **extra)

    def outputs(self):
        """Every file of the tree, and the tree cleared of what the programs wrote."""
        found = {}
        for folder, _, files in os.walk(self.dir):
            for name in files:
                full = os.path.join(folder, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, self.dir)] = f.read()
                if os.path.relpath(full, self.dir) not in TREE:
                    os.remove(full)
        return found

    def test_every_run_gives_the_same_outputs_with_threads_refused(self):
        config = b"[vitrine]\r\noutput=index.html\r\nThreads=4\r\n"
        runs = [
            ("tree", "vitrine", ["-Tree", "-NoLastUpdate", "-md5sum", "-sha256sum"], "."),
            ("folder", "vitrine", ["-NoLastUpdate", "-md5sum"], "a"),
            ("describe", "describe", ["-md5", "-batch", "*.txt"], "c"),
        ]
        for what, name, args, where in runs:
            results = {}
            for allowed in (None, 0, 1, 3):
                if name == "vitrine":
                    self.write(os.path.join(where, "vitrine.ini"), config)
                result = e2e.run(name, args, os.path.join(self.dir, where), env=self.refusing(allowed))
                results[allowed] = (result.returncode, result.stdout, result.stderr, self.outputs())
            with self.subTest(what):
                self.assertEqual(results[None][0], 0, results[None])
                for allowed in (0, 1, 3):
                    self.assertEqual(results[allowed], results[None], "threads refused after %d" % allowed)

    def test_threads_are_started_only_for_the_work_there_is(self):
        # Four folders of one or two files each: however many threads the setting asks for, the
        # run has work for a few dozen at most, far from the two thousand asked for.
        self.write("vitrine.ini", b"[vitrine]\r\noutput=index.html\r\nThreads=2000\r\n")
        asked = os.path.join(self.root, "asked")
        result = e2e.run("vitrine", ["-Tree", "-md5sum"], self.dir,
                         env=self.refusing(100000, VT_THREADS_ASKED=asked))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(asked) as f:
            self.assertLessEqual(int(f.read()), 64)


if __name__ == "__main__":
    unittest.main()
