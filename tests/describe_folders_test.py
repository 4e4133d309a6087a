"""describe in a folder reached only through its handle: a parent that nobody may search, a folder
deeper than a path the system takes whole, a path just past 255 bytes, a parent swapped for a link
while the run goes on, a current folder that is gone, and a file the folder will not let it replace.

The runs as another user need root: they are skipped otherwise.
"""
import hashlib
import os
import subprocess
import threading
import time
import unittest

import e2e

BANNER = (b"Describe - one-line file descriptions in descript.ion - Copyright (c) the vitrine tools authors, free software\n"
          b"$Revision: 3.13 $ $Date: 2005/11/14 21:07:33 $\n")
GONE = b"The current folder has been deleted, aborting!\n"


def md5(data):
    return hashlib.md5(data).hexdigest().encode()


def line(name, description=None):
    head = name + b"\n" if len(name) > 22 else name.ljust(24) + b"  "
    return head + (description + b"-ok" if description is not None else b"") + b"\n"


class FoldersTestCase(e2e.ScratchTestCase):
    def describe(self, cwd, *args, nobody=False, preexec_fn=None):
        command = [e2e.program("describe")] + list(args)
        return subprocess.run(e2e.as_nobody(command) if nobody else command, cwd=cwd, env=self.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, preexec_fn=preexec_fn)

    def assert_run(self, result, stdout, code, stderr=b""):
        self.assertEqual((result.stdout, result.stderr, result.returncode), (stdout, stderr, code))

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run as another user")


class UnsearchableParentTest(FoldersTestCase):
    def test_stored_and_read_back_as_another_user(self):
        self.need_root()
        os.chmod(self.root, 0o700)  # the parent: only root may search it
        os.chmod(self.dir, 0o777)
        self.write("a.zip", "A")
        self.write("b.txt", "B")
        self.write("descript.ion", b'"b.txt" kept\r\n')
        cases = [
            # (arguments, standard output, the description of a.zip afterwards)
            (["-md5", "-batch", "a.zip"], BANNER + line(b"a.zip", md5(b"A") + b" "), md5(b"A") + b" "),
            (["-get", "a.zip"], md5(b"A") + b" ", md5(b"A") + b" "),
            (["b.txt"], BANNER + line(b"b.txt", b"kept"), md5(b"A") + b" "),  # the input line, left at once
            (["-dir", "a.zip"], BANNER + line(b"a.zip", b"work"), b"work"),
            (["-get", "A.ZIP"], b"work", b"work"),
        ]
        for args, stdout, stored in cases:
            with self.subTest(args=args):
                self.assert_run(self.describe(self.dir, *args, nobody=True), stdout, 0)
                self.assertEqual(e2e.descript_entries(self.read("descript.ion")), {b"b.txt": b"kept", b"a.zip": stored})
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.zip", "b.txt", "descript.ion"])


class LongPathTest(FoldersTestCase):
    def test_folder_deeper_than_a_whole_path(self):
        fd = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        for i in range(25):  # 25 components of 200 bytes: over 5,000 bytes below the scratch folder
            name = "%03d" % i + "d" * 197
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
        self.addCleanup(os.close, fd)
        file_fd = os.open("a.zip", os.O_WRONLY | os.O_CREAT, dir_fd=fd)
        os.write(file_fd, b"deep")
        os.close(file_fd)

        enter = lambda: os.fchdir(fd)
        self.assert_run(self.describe(self.dir, "-md5", "-batch", "*.zip", preexec_fn=enter),
                        BANNER + line(b"a.zip", md5(b"deep") + b" "), 0)
        self.assert_run(self.describe(self.dir, "-get", "a.zip", preexec_fn=enter), md5(b"deep") + b" ", 0)
        self.assert_run(self.describe(self.dir, "-dir", "-batch", "a.zip", preexec_fn=enter),
                        BANNER + line(b"a.zip", b"024" + b"d" * 197), 0)
        self.assertEqual(sorted(os.listdir(fd)), ["a.zip", "descript.ion"])
        self.assertEqual(os.listdir(self.dir), ["000" + "d" * 197])

    def test_path_just_past_255_bytes_leaves_the_parents_files_alone(self):
        # The parent's path is 251 bytes: cut at 255, the current folder's path would name the
        # parent's file ddd.
        padding = 251 - len(self.dir) - 2 - 123
        parent = os.path.join(self.dir, "p" * padding, "q" * 123)
        self.assertEqual(len(parent), 251)
        here = os.path.join(parent, "dddd")
        os.makedirs(here)
        with open(os.path.join(parent, "ddd"), "wb") as f:
            f.write(b"keep\n")
        with open(os.path.join(here, "a.zip"), "wb") as f:
            f.write(b"A")
        self.assert_run(self.describe(here, "-md5", "-batch", "a.zip"), BANNER + line(b"a.zip", md5(b"A") + b" "), 0)
        self.assert_run(self.describe(here, "-get", "a.zip"), md5(b"A") + b" ", 0)
        with open(os.path.join(parent, "ddd"), "rb") as f:
            self.assertEqual(f.read(), b"keep\n")
        self.assertEqual(sorted(os.listdir(parent)), ["ddd", "dddd"])
        self.assertEqual(sorted(os.listdir(here)), ["a.zip", "descript.ion"])


class SwappedParentTest(FoldersTestCase):
    def test_a_parent_swapped_for_a_link_during_the_run(self):
        parent = os.path.join(self.root, "parent")
        work = os.path.join(parent, "work")
        moved = os.path.join(self.root, "moved")
        decoy = os.path.join(self.root, "decoy", "work")
        os.makedirs(work)
        os.makedirs(decoy)
        decoy_ion = b'"f00000" the decoy\'s own\r\n'
        with open(os.path.join(decoy, "descript.ion"), "wb") as f:
            f.write(decoy_ion)
        names = [b"f%05d" % i for i in range(20000)]
        for name in names:
            with open(os.path.join(os.fsencode(work), name), "wb") as f:
                f.write(name)

        run = subprocess.Popen([e2e.program("describe"), "-md5", "-batch", "*"], cwd=work, env=self.env(),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        swaps = []

        def swap():
            # The parent goes, and a link to the decoy takes its place, again and again.
            while run.poll() is None:
                os.rename(parent, moved)
                os.symlink(os.path.dirname(decoy), parent)
                time.sleep(0.005)
                os.unlink(parent)
                os.rename(moved, parent)
                swaps.append(1)
                time.sleep(0.001)

        swapper = threading.Thread(target=swap)
        swapper.start()
        out, err = run.communicate(timeout=300)
        swapper.join()
        self.assertGreater(len(swaps), 1)
        self.assertEqual((err, run.returncode), (b"", 0))
        self.assertEqual(out.count(b"-ok\n"), len(names))
        self.assertEqual(sorted(os.listdir(decoy)), ["descript.ion"])
        with open(os.path.join(decoy, "descript.ion"), "rb") as f:
            self.assertEqual(f.read(), decoy_ion)
        with open(os.path.join(work, "descript.ion"), "rb") as f:
            self.assertEqual(e2e.descript_entries(f.read()), {name: md5(name) + b" " for name in names})


class DeletedFolderTest(FoldersTestCase):
    def test_the_run_stops_and_writes_nothing(self):
        gone = os.path.join(self.root, "gone")
        root_ion = os.path.exists("/descript.ion")
        for args in (["-md5", "-batch", "*"], ["-dir", "-batch", "*"], ["-get", "a.zip"], ["a.zip"]):
            with self.subTest(args=args):
                os.mkdir(gone)
                result = subprocess.run(["bash", "-c", 'cd gone && rmdir ../gone && exec "$@"', "bash",
                                         e2e.program("describe")] + args, cwd=self.root, env=self.env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=60)
                self.assert_run(result, b"", 1, GONE)
                self.assertEqual(sorted(os.listdir(self.root)), ["home", "work"])
                self.assertEqual(os.listdir(self.home), [])
                self.assertEqual(os.path.exists("/descript.ion"), root_ion)


class StickyFolderTest(FoldersTestCase):
    def test_another_users_file_is_a_failure_told(self):
        self.need_root()
        os.chmod(self.root, 0o755)
        os.chmod(self.dir, 0o1777)
        old = b'"a.zip" root\'s entry\r\n'
        self.write("descript.ion", old)
        self.write("a.zip", "A")
        told = b"describe: cannot store the description of a.zip: descript.ion cannot be replaced: Operation not permitted\n"
        for args in (["-md5", "-batch", "a.zip"], ["a.zip"]):
            with self.subTest(args=args):
                self.assert_run(self.describe(self.dir, *args, nobody=True), BANNER + line(b"a.zip"), 2, told)
                self.assertEqual(self.read("descript.ion"), old)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.zip", "descript.ion"])


if __name__ == "__main__":
    unittest.main()
