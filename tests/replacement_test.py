"""Files put in place whole: the modes they get, what a killed run leaves, descript.ion hidden from
its first moment, and the exit code of a file that cannot be put in place."""
import json
import os
import random
import re
import shutil
import stat
import subprocess
import time
import unittest

import e2e

CONFIG = b"[vitrine]\r\noutput=index.html\r\nJson=index.json\r\n"


def with_umask(mask):
    return lambda: os.umask(mask)


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class ReplacementTestCase(e2e.ScratchTestCase):
    def run_program(self, name, *args, cwd=None, umask=0o022):
        return subprocess.run([e2e.program(name)] + list(args), cwd=cwd or self.dir, env=self.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, preexec_fn=with_umask(umask))


class ModesTest(ReplacementTestCase):
    """A new file is 0666 less the umask; a replacement keeps the old mode, less the group and other
    write bits the umask takes. A tree's workers make files at once, so any reading of the mask
    that changes it for the whole process shows here as a file writable for all."""

    OUTPUTS = ("index.html", "index.json", "md5sums.md5", "SHA256SUMS", "descript.ion")

    def make_tree(self, folders=40):
        self.write("vitrine.ini", CONFIG)
        os.chmod(self.path("vitrine.ini"), 0o640)
        self.write("top", b"top\n")  # a folder with nothing to list gets no list
        for i in range(folders):
            self.write("d%02d/f" % i, b"%d\n" % i)
        return ["."] + ["d%02d" % i for i in range(folders)]

    def modes(self, folders):
        return {(folder, name): mode_of(os.path.join(self.dir, folder, name))
                for folder in folders for name in self.OUTPUTS}

    def test_a_tree_run_makes_and_replaces_files_with_the_modes_of_the_umask(self):
        folders = self.make_tree()
        done = self.run_program("vitrine", "-Tree", "-md5sum", "-sha256sum")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        made = self.modes(folders)
        self.assertEqual({key for key, mode in made.items() if mode != 0o644}, set())
        self.assertEqual(mode_of(self.path("vitrine.ini")), 0o640)

        # Old files of every mode, each replaced by the next run: a new file in every folder
        # changes every page, index and list, and describe rewrites each descript.ion.
        old = {}
        for i, folder in enumerate(folders):
            for j, name in enumerate(self.OUTPUTS):
                old[(folder, name)] = (0o666, 0o600, 0o664, 0o646, 0o640)[(i + j) % 5]
                os.chmod(os.path.join(self.dir, folder, name), old[(folder, name)])
            self.write(os.path.join(folder, "g"), b"new")
            described = self.run_program("describe", "-md5", "-batch", "g", cwd=os.path.join(self.dir, folder))
            self.assertEqual(described.returncode, 0, described.stdout + described.stderr)
        done = self.run_program("vitrine", "-Tree", "-md5sum", "-sha256sum")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        expected = {key: mode & ~0o022 for key, mode in old.items()}
        self.assertEqual(self.modes(folders), expected)
        self.assertEqual(mode_of(self.path("vitrine.ini")), 0o640)

    def test_a_new_file_follows_the_umask_of_the_run(self):
        self.write("vitrine.ini", CONFIG)
        self.write("f", b"x")
        for mask, page_mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
            with self.subTest(umask=oct(mask)):
                for name in self.OUTPUTS:
                    if os.path.exists(self.path(name)):
                        os.unlink(self.path(name))
                done = self.run_program("vitrine", "-md5sum", umask=mask)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                for name in ("index.html", "index.json", "md5sums.md5", "descript.ion"):
                    self.assertEqual(oct(mode_of(self.path(name))), oct(page_mode), name)


HIDDEN_TEMPORARY = re.compile(rb"^\..+\.[A-Za-z0-9]{6}$")


class KilledTreeRunTest(ReplacementTestCase):
    """A tree run killed at any moment leaves every page, index and list old or complete, and what
    it leaves of its replacements under hidden names goes with the next run."""

    FOLDERS = 200
    KILLS = 100

    def check_outputs(self, top, when):
        for folder, dirs, files in os.walk(top):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                if name == "index.html":
                    self.assertTrue(data.endswith(b"</html>\r\n\r\n"), (when, path))
                elif name == "index.json":
                    json.loads(data)
                elif name in ("md5sums.md5", "SHA256SUMS"):
                    self.assertTrue(data == b"" or data.endswith(b"\n"), (when, path, data))

    def leftovers(self, top):
        return sorted(os.path.join(folder, name) for folder, dirs, files in os.walk(top)
                      for name in files if HIDDEN_TEMPORARY.match(name.encode()))

    def kill_loop(self, top, kills):
        self.write(os.path.join(top, "vitrine.ini"), CONFIG)
        for i in range(self.FOLDERS):
            self.write(os.path.join(top, "d%d" % (i % 10), "e%03d" % i, "f"), b"%d" % i)
        command = [e2e.program("vitrine"), "-Tree", "-md5sum", "-sha256sum"]
        first = subprocess.run(command, cwd=os.path.join(self.dir, top), env=self.env(), stdout=subprocess.DEVNULL)
        self.assertEqual(first.returncode, 0)
        randomness = random.Random(7)
        for kill in range(kills):
            # New content in every folder, so that every page, index and list is replaced.
            for i in range(self.FOLDERS):
                self.write(os.path.join(top, "d%d" % (i % 10), "e%03d" % i, "f"), b"%d %d" % (i, kill))
            run = subprocess.Popen(command, cwd=os.path.join(self.dir, top), env=self.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            time.sleep(randomness.uniform(0.0, 0.4))
            run.kill()
            run.wait(timeout=60)
            self.check_outputs(self.path(top), kill)
        done = subprocess.run(command, cwd=os.path.join(self.dir, top), env=self.env(), stdout=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.leftovers(self.path(top)), [])
        self.check_outputs(self.path(top), "clean run")

    def test_kills_on_this_file_system(self):
        self.kill_loop("tree", self.KILLS)

    def test_kills_on_a_fresh_ext4_image(self):
        if os.geteuid() != 0 or shutil.which("mkfs.ext4") is None:
            self.skipTest("needs root and mkfs.ext4 for a loop-mounted ext4 image")
        image = os.path.join(self.root, "ext4.img")
        with open(image, "wb") as f:
            f.truncate(64 << 20)
        if subprocess.run(["mkfs.ext4", "-q", "-F", image], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("mkfs.ext4 failed")
        os.mkdir(self.path("tree"))
        if subprocess.run(["mount", "-o", "loop", image, self.path("tree")], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no loop device to mount an ext4 image on")
        self.addCleanup(subprocess.run, ["umount", "-l", self.path("tree")])
        self.kill_loop("tree", self.KILLS // 2)


class HiddenDescriptIonTest(ReplacementTestCase):
    """descript.ion is hidden from the moment its new content is made: a listing that meets it in
    the middle of describe's rewrite never takes it for a file to list and checksum."""

    def test_listings_beside_rewrites_never_list_descript_ion(self):
        self.write("vitrine.ini", b"[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n")
        for i in range(20):
            self.write("f%02d" % i, b"%d" % i * 100)
        done = self.run_program("vitrine", "-md5sum")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Each describe run changes every description, so each one rewrites the file.
        describe = subprocess.Popen(
            ["sh", "-c", 'while :; do "$1" -md5 -batch "f*"; "$1" -sha256 -batch "f*"; done', "sh",
             e2e.program("describe")],
            cwd=self.dir, env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(describe.wait)
        self.addCleanup(os.killpg, describe.pid, 9)
        rewrites = set()
        for run in range(300):
            done = self.run_program("vitrine", "-md5sum", "-NoLastUpdate")
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            listed = self.read("md5sums.md5")
            self.assertNotIn(b" descript.ion\r\n", listed, run)
            check = subprocess.run(["md5sum", "--quiet", "-c", "md5sums.md5"], cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual((check.returncode, check.stdout), (0, b""), run)
            rewrites.add(os.stat(self.path("descript.ion")).st_mtime_ns)
        # The runs did meet rewrites under way.
        self.assertGreater(len(rewrites), 20)
        self.assertEqual(os.getxattr(self.path("descript.ion"), "user.DOSATTRIB"), b"0x2")


class NotPutInPlaceTest(ReplacementTestCase):
    """A list or descript.ion that cannot take the old file's place ends the run with exit code 2,
    after the line that names it and says why; the run itself goes on, and its date is not stored."""

    def test_a_file_that_cannot_be_put_in_place_ends_the_run_with_2(self):
        os.chmod(self.root, 0o755)  # the other user must reach the scratch folder
        elsewhere = os.path.join(self.root, "elsewhere")

        def link_in_place_of_the_list():
            os.symlink("../elsewhere", self.path("SHA256SUMS"))

        def anothers_descript_ion_in_a_sticky_folder():
            os.chmod(self.dir, 0o1777)
            os.chown(self.path("vitrine.ini"), e2e.NOBODY, e2e.NOBODY)

        def folder_in_place_of_the_list():
            os.mkdir(self.path("SHA256SUMS"))

        # (what is in the way, runs as the other user, the program and options, a piece of the line)
        cases = [
            (link_in_place_of_the_list, False, ["vitrine", "-sha256sum"],
             b"SHA256SUMS:  [fwrite error!] (it is a symbolic link) [fclose error!] [desc added] [append error!]"
             b" [done]\n"),
            (folder_in_place_of_the_list, False, ["vitrine", "-sha256sum"],
             b"SHA256SUMS:  [fwrite error!] (Is a directory) [fclose error!] [desc added] [append error!] [done]\n"),
            (anothers_descript_ion_in_a_sticky_folder, True, ["vitrine", "-md5sum"],
             b"md5sums.md5:  [desc failed!] (descript.ion cannot be replaced: Operation not permitted) [done]\n"),
            (anothers_descript_ion_in_a_sticky_folder, True, ["describe", "-md5", "-batch", "a.txt"],
             b"descript.ion cannot be replaced: Operation not permitted\n"),
        ]
        for make, other_user, command, told in cases:
            with self.subTest(command=command, told=told):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.write("vitrine.ini", b"[vitrine]\r\noutput=index.html\r\n")
                self.write("a.txt", b"alpha")
                self.write("descript.ion", b'"a.txt" kept\r\n')
                make()
                before = {name: self.read(name) for name in ("vitrine.ini", "descript.ion")}
                argv = [e2e.program(command[0])] + command[1:]
                done = subprocess.run(e2e.as_nobody(argv) if other_user else argv, cwd=self.dir, env=self.env(),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=60)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(told, done.stdout + done.stderr)
                self.assertFalse(os.path.exists(elsewhere))
                if command[0] == "vitrine":
                    self.assertTrue(os.path.isfile(self.path("index.html")))
                    self.assertEqual(self.read("vitrine.ini"), before["vitrine.ini"])  # no LastRun
                if other_user:
                    self.assertEqual(self.read("descript.ion"), before["descript.ion"])


if __name__ == "__main__":
    unittest.main()
