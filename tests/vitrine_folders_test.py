"""End-to-end tests of vitrine on folders whose paths cannot be trusted: a parent that cannot be
searched, a path deeper than PATH_MAX, a path swapped under the run, a folder deleted before the run,
and files of the run that are links or do not fit on the disk. The run works on the folder it was
started in, through that folder alone, and tells every file it could not put in place."""
import hashlib
import os
import shutil
import subprocess
import threading
import unittest

from e2e import ScratchTestCase, program

CRLF = b"\r\n"
OTHER_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def ini(*lines):
    return b"".join(line.encode("latin-1") + CRLF for line in lines)


def snapshot(top):
    """Every path below top with its bytes (None for a folder, the target for a link)."""
    found = {}
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[path] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[path] = None
            else:
                with open(path, "rb") as f:
                    found[path] = f.read()
    return found


class FoldersTestCase(ScratchTestCase):
    def vitrine(self, *args, cwd=None, as_other_user=False, preexec_fn=None, env=None):
        command = ([] if not as_other_user else OTHER_USER) + [program("vitrine")] + list(args)
        return subprocess.run(command, cwd=cwd or self.dir, env=env or self.env(TZ="UTC"), preexec_fn=preexec_fn,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)

    def md5sum_check(self, cwd=None, preexec_fn=None):
        return subprocess.run(["md5sum", "-c", "--quiet", "md5sums.md5"], cwd=cwd, preexec_fn=preexec_fn,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class UnreachablePathTest(FoldersTestCase):
    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to run as another user")
    def test_parent_that_cannot_be_searched(self):
        # The scratch root is the parent: only its owner may search it.
        os.chmod(self.root, 0o700)
        os.chmod(self.dir, 0o777)
        self.write("vitrine.ini", ini("[vitrine]", "output=index.html", "Title=Behind a closed door"))
        self.write("descript.ion", b"a.zip the first archive\r\n")
        self.write("a.zip", b"A")
        for name in ("vitrine.ini", "descript.ion"):
            os.chmod(self.path(name), 0o666)
        result = self.vitrine("-md5sum", as_other_user=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"Using config file: " + os.path.realpath(self.path("vitrine.ini")).encode() + b"\n",
                      result.stdout)
        page = self.read("index.html")
        self.assertIn(b"<title>Behind a closed door</title>", page)
        self.assertIn(b"the first archive", page)
        self.assertIn(b"LastRun=", self.read("vitrine.ini"))
        described = [line for line in self.read("descript.ion").split(CRLF) if b"md5sums.md5" in line]
        self.assertEqual(len(described), 1)
        self.assertTrue(described[0].endswith(b" MD5 checksums of this folder"), described)
        self.assertEqual(self.md5sum_check(cwd=self.dir).returncode, 0)

    def test_folder_deeper_than_the_longest_path(self):
        top = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        depth = 0
        fd = top
        while depth < 5000:
            name = "d" * 99
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            if fd != top:
                os.close(fd)
            fd = below
            depth += len(name) + 1
        self.addCleanup(os.close, top)
        self.addCleanup(os.close, fd)
        files = {"a.txt": b"deep", "b b.txt": b"blank in the name"}
        for name, data in files.items():
            with open(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                f.write(data)
        with open(os.open("vitrine.ini", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
            f.write(ini("[vitrine]", "output=index.html", "Title=Deep down"))

        def inside():
            os.fchdir(fd)

        result = self.vitrine("-md5sum", cwd="/", preexec_fn=inside)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.open("index.html", os.O_RDONLY, dir_fd=fd), "rb") as f:
            page = f.read()
        self.assertIn(b"<title>Deep down</title>", page)
        with open(os.open("md5sums.md5", os.O_RDONLY, dir_fd=fd), "rb") as f:
            listed = f.read()
        for name, data in files.items():
            self.assertIn(hashlib.md5(data).hexdigest().encode() + b" " + name.encode() + CRLF, listed)
        self.assertEqual(self.md5sum_check(cwd="/", preexec_fn=inside).returncode, 0)

    def test_long_path_uses_the_folders_own_configuration(self):
        # The folder's path is 256 bytes: a path cut at 255 would name the parent's file ddd.
        base = os.path.join(self.root, "x", "p" * 120)
        parent = os.path.join(base, "q" * (251 - len(base) - 1))
        self.assertEqual(len(parent), 251)
        folder = os.path.join(parent, "dddd")
        os.makedirs(folder)
        with open(os.path.join(parent, "ddd"), "wb") as f:
            f.write(b"keep\n")
        with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
            f.write(ini("[vitrine]", "output=index.html", "Title=Own settings"))
        result = self.vitrine(cwd=folder)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"Using config file: " + os.path.join(folder, "vitrine.ini").encode() + b"\n", result.stdout)
        with open(os.path.join(folder, "index.html"), "rb") as f:
            self.assertIn(b"<title>Own settings</title>", f.read())
        with open(os.path.join(folder, "vitrine.ini"), "rb") as f:
            self.assertIn(b"LastRun=", f.read())
        with open(os.path.join(parent, "ddd"), "rb") as f:
            self.assertEqual(f.read(), b"keep\n")

    def test_parent_swapped_for_a_link_during_the_run(self):
        listed = os.path.join(self.root, "a", "site")
        decoy = os.path.join(self.root, "b", "site")
        for folder in (listed, decoy):
            os.makedirs(folder)
            with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
                f.write(ini("[vitrine]", "output=index.html"))
            with open(os.path.join(folder, "descript.ion"), "wb") as f:
                f.write(b"keep.txt stays as it is\r\n")
        for i in range(20000):
            with open(os.path.join(listed, "f%05d.txt" % i), "wb") as f:
                f.write(b"%d" % i)
        before = snapshot(os.path.join(self.root, "b"))
        parent = os.path.join(self.root, "a")
        aside = os.path.join(self.root, "a.real")
        done = threading.Event()

        def swap():
            while not done.is_set():
                os.rename(parent, aside)
                os.symlink(os.path.join(self.root, "b"), parent)
                os.unlink(parent)
                os.rename(aside, parent)

        swapper = threading.Thread(target=swap)
        child = subprocess.Popen([program("vitrine"), "-md5sum"], cwd=listed, env=self.env(TZ="UTC"),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        swapper.start()
        out, err = child.communicate(timeout=300)
        done.set()
        swapper.join()
        self.assertEqual(child.returncode, 0, out + err)
        self.assertEqual(snapshot(os.path.join(self.root, "b")), before)
        self.assertEqual(self.md5sum_check(cwd=listed).returncode, 0)
        with open(os.path.join(listed, "vitrine.ini"), "rb") as f:
            self.assertIn(b"LastRun=", f.read())

    def test_deleted_current_folder(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "vitrine.ini"), "wb") as f:
            f.write(ini("[vitrine]", "output=index.html"))
        before = snapshot(self.home)
        root_before = sorted(os.listdir("/"))
        gone = os.path.join(self.root, "gone")
        os.mkdir(gone)

        def into_a_deleted_folder():
            os.chdir(gone)
            os.rmdir(gone)

        result = self.vitrine("-md5sum", cwd=self.root, preexec_fn=into_a_deleted_folder)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.endswith(b"Reason: The current folder has been deleted, aborting!\n"),
                        result.stdout)
        self.assertNotIn(b"Using config file", result.stdout)
        self.assertEqual(snapshot(self.home), before)
        self.assertEqual(sorted(os.listdir("/")), root_before)


class FilesOfTheRunTest(FoldersTestCase):
    def test_group_far_into_a_large_configuration(self):
        filler = b";; a long note of a hand-made configuration file, kept as it is\r\n"
        head = filler * (70000 // len(filler))
        self.assertGreater(len(head), 65535)
        self.write("vitrine.ini", head + ini("[vitrine]", "output=far.html", "Title=Far down", "Exclude01=hidden.txt"))
        self.write("hidden.txt", b"not listed")
        self.write("shown.txt", b"listed")
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        page = self.read("far.html")
        self.assertIn(b"<title>Far down</title>", page)
        self.assertIn(b"shown.txt", page)
        self.assertNotIn(b"hidden.txt", page)
        written = self.read("vitrine.ini")
        self.assertTrue(written.startswith(head + ini("[vitrine]", "output=far.html")), written[:200])
        self.assertIn(b"LastRun=", written[len(head):])

    def test_links_to_the_files_the_run_replaces_get_no_checksum(self):
        self.write("vitrine.ini", ini("[vitrine]", "output=index.html"))
        self.write("a.txt", b"A")
        self.assertEqual(self.vitrine("-md5sum").returncode, 0)
        links = {"list-link.md5": "md5sums.md5", "ini-link.txt": "vitrine.ini", "page-link.html": "index.html"}
        for link, target in links.items():
            os.symlink(target, self.path(link))
        result = self.vitrine("-md5sum")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        listed = self.read("md5sums.md5")
        self.assertIn(hashlib.md5(b"A").hexdigest().encode() + b" a.txt" + CRLF, listed)
        for link in links:
            with self.subTest(link=link):
                self.assertNotIn(link.encode(), listed)
                self.assertIn(b'<a href="%s">%s</a>' % (link.encode(), link.encode()), self.read("index.html"))
        self.assertEqual(self.md5sum_check(cwd=self.dir).returncode, 0)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("mount"), "needs root to mount a small tmpfs")
    def test_list_that_does_not_fit_after_the_page(self):
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.dir]).returncode != 0:
            self.skipTest("no tmpfs to mount")
        self.addCleanup(subprocess.run, ["umount", "-l", self.dir])
        configuration = ini("[vitrine]", "output=")
        self.write("vitrine.ini", configuration)
        old = b"\r\nold list, kept byte for byte\r\n"
        self.write("md5sums.md5", old)
        self.write("descript.ion", b"md5sums.md5 MD5 checksums of this folder\r\n")
        # Empty files take no room; their long names make a list of several pages.
        for i in range(40):
            self.write("%03d" % i + "n" * 200, b"")
        free = os.statvfs(self.dir)
        self.write("filler", b"\0" * (free.f_bavail * free.f_frsize - 2 * free.f_frsize))
        result = self.vitrine("-md5sum")
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertTrue(result.stdout.startswith(b"<!DOCTYPE"), result.stdout[:100])
        self.assertIn(b"md5sums.md5: [fclose error!] No space left on device, the old list stays\n", result.stderr)
        self.assertEqual(self.read("md5sums.md5"), old)
        self.assertEqual(self.read("vitrine.ini"), configuration)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])


if __name__ == "__main__":
    unittest.main()
