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


class ThreadCountTest(e2e.ScratchTestCase):
    """A big folder's lines are made on the workers that looked at its entries and written in order
    by one thread: whatever the count of threads, the page, the lists and the index are the same."""

    def setUp(self):
        super().setUp()
        lines = []
        for i in range(2000):
            # Names the page escapes or spells anew, of several lengths and sizes.
            name = ["file%04d.txt", "a&b <%04d>.dat", "caf\xc3\xa9 %04d.txt", "legacy\xe9%04d.bin"][i % 4] % i
            full = os.path.join(os.fsencode(self.dir), name.encode("latin-1"))
            with open(full, "wb") as f:
                f.write(b"x" * (i * 37 % 5000))
            os.utime(full, (1700000000 + i * 3600,) * 2)
            if i % 3 == 0:
                lines.append(b'"' + name.encode("latin-1") + b'" entry <%d> & described' % i)
        for i in range(40):
            self.write("sub%02d/inner.txt" % i, b"inner %d" % i, mtime=1700000000 + i)
        self.descriptions = b"\r\n".join(lines) + b"\r\n"

    def outputs(self):
        found = {}
        for folder, _, files in os.walk(self.dir):
            for name in files:
                if name.endswith((".html", ".md5", "SUMS", ".json", ".ion")):
                    with open(os.path.join(folder, name), "rb") as f:
                        found[os.path.relpath(os.path.join(folder, name), self.dir)] = f.read()
        return found

    def test_outputs_are_the_same_for_one_thread_and_eight(self):
        for style in ("Classic", "Modern"):
            for args in (["-md5sum", "-sha256sum"], ["-Tree", "-md5sum"], ["-NoMD5", "-md5sum"]):
                for name in self.outputs():
                    os.remove(self.path(name))
                self.write("descript.ion", self.descriptions)

                def run(threads):
                    self.write("vitrine.ini", b"[vitrine]\r\noutput=index.html\r\nJson=index.json\r\nStyle=%s\r\n"
                               b"Threads=%d\r\nExclude01=vitrine.ini\r\n" % (style.encode(), threads))
                    result = e2e.run("vitrine", ["-NoLastUpdate", "-NoCache"] + args, self.dir, env=self.env())
                    self.assertEqual(result.returncode, 0, result.stderr)
                    return result.stdout, result.stderr, self.outputs()

                # The first run writes the lists and describes them; the pages of the runs after it
                # show them as they are then, unchanged.
                run(8)
                one, eight = run(1), run(8)
                with self.subTest(style=style, args=args):
                    page = one[2]["index.html"]
                    # Every described entry reached the page once, with its description.
                    self.assertEqual(page.count(b"described"), 667)
                    self.assertIn("index.json", one[2])
                    self.assertEqual(eight, one)


if __name__ == "__main__":
    unittest.main()
