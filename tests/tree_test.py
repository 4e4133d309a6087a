"""vitrine -Tree: a page in every folder of a tree, linked up and down."""
import html.parser
import os
import resource
import signal
import subprocess
import time
import unittest
import urllib.parse

import e2e

CONFIG = b"[vitrine]\r\noutput=index.html\r\nExclude01=private\r\n"
# Odd names three levels deep: blanks, UTF-8, "#", "%", "?", a leading "-".
TREE = {
    "top.txt": b"top",
    "a b/one.zip": b"1" * 3000,
    "a b/caf\u00e9 #1/two%.txt": b"two",
    "a b/caf\u00e9 #1/-q?/three.bin": b"\x00\x01",
    "-lead/four.txt": b"four",
    "-lead/private/hidden-by-sub.txt": b"x",
    "private/never.txt": b"x",
    ".hidden/never.txt": b"x",
}


class Hrefs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if tag == "a" and name == "href":
                self.hrefs.append(value)


def hrefs_of(page):
    parser = Hrefs()
    parser.feed(page.decode("utf-8", "replace"))
    return parser.hrefs


class TreeTestCase(e2e.ScratchTestCase):
    def make_tree(self, files=TREE, config=CONFIG):
        self.write("vitrine.ini", config)
        for name, data in files.items():
            self.write(name, data)

    def vitrine(self, *args, cwd=None):
        return e2e.run("vitrine", ["-Tree", "-NoLastUpdate"] + list(args), cwd or self.dir, env=self.env())

    def pages(self):
        """Every page of the tree, relative to the top."""
        found = []
        for folder, dirs, files in os.walk(self.dir):
            dirs.sort()
            if "index.html" in files:
                found.append(os.path.relpath(os.path.join(folder, "index.html"), self.dir))
        return sorted(found)

    def stamps(self):
        """Bytes, inode and time of every page and list of the tree."""
        out = {}
        for folder, _, files in os.walk(self.dir):
            for name in files:
                if name in ("index.html", "md5sums.md5"):
                    full = os.path.join(folder, name)
                    st = os.stat(full)
                    with open(full, "rb") as f:
                        out[os.path.relpath(full, self.dir)] = (f.read(), st.st_ino, st.st_mtime_ns)
        return out


class LinksAndListsTest(TreeTestCase):
    def test_every_link_resolves_and_every_list_checks(self):
        self.make_tree()
        self.write("-lead/vitrine.ini", b"[vitrine]\r\nTitle=Lead\r\nExclude01=private\r\n")
        os.symlink("a b", self.path("alias"))
        for style in (b"", b"Style=Modern\r\n"):
            with self.subTest(style=style):
                self.write("vitrine.ini", CONFIG + style)
                result = self.vitrine("-md5sum")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(self.pages(), sorted([
                    "index.html", "-lead/index.html", "a b/index.html", "a b/caf\u00e9 #1/index.html",
                    "a b/caf\u00e9 #1/-q?/index.html"]))
                for page in self.pages():
                    folder = os.path.dirname(page)
                    body = self.read(page)
                    for href in hrefs_of(body):
                        if href.startswith(("https:", "#")):
                            continue
                        target = os.path.join(self.dir, folder, urllib.parse.unquote(href))
                        self.assertTrue(os.path.exists(target), (page, href))
                    # Every page but the top one leads up; the top one does not.
                    self.assertEqual("../index.html" in hrefs_of(body), folder != "", page)
                    check = subprocess.run(["md5sum", "-c", "md5sums.md5"], cwd=os.path.join(self.dir, folder),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual(check.returncode, 0, (page, check.stdout, check.stderr))
                top = self.read("index.html")
                self.assertIn(b'href="a%20b/index.html"', top)
                self.assertIn(b'href="-lead/index.html"', top)
                # A link to a folder is listed, with the folder's own address, never entered.
                self.assertIn(b'href="alias', top)
                self.assertNotIn(b'alias/index.html', top)
                self.assertNotIn(b"private", top)
                self.assertNotIn(b'href=".hidden', top)
                # The folder's own configuration counts there and below, not beside it.
                lead = self.read("-lead/index.html")
                # The modern page's title names the folder too.
                self.assertRegex(lead, rb"<title>Lead( \xe2\x80\x93 work/-lead)?</title>")
                self.assertNotIn(b"private", lead)
                self.assertNotIn(b"Lead", self.read("a b/index.html"))
                self.assertIn(b'href="caf%C3%A9%20%231/index.html"', self.read("a b/index.html"))

    def test_console_lines_follow_the_walk_and_threads_change_nothing(self):
        self.make_tree()
        outputs = []
        for threads in (1, 8):
            self.write("vitrine.ini", CONFIG + b"Threads=%d\r\n" % threads)
            result = self.vitrine("-md5sum")
            self.assertEqual(result.returncode, 0)
            pages = {name: data for name, (data, _, _) in self.stamps().items()}
            outputs.append((result.stdout, pages))
            for name in pages:
                os.remove(self.path(name))
        self.assertEqual(outputs[0], outputs[1])
        lines = outputs[0][0].decode().split("\n")
        summaries = [line.split(":")[0] for line in lines if "files processed" in line]
        self.assertEqual(summaries, ["index.html", "-lead/index.html", "a b/index.html",
                                     "a b/caf\u00e9 #1/index.html", "a b/caf\u00e9 #1/-q?/index.html"])
        self.assertTrue(lines[-2].startswith("5 folders, "), lines[-2])

    def test_a_wide_tree_is_walked_whole_within_few_descriptors(self):
        # More subfolders than the walk opens ahead, under a limit of descriptors far below one
        # for each folder of the tree.
        files = {"w%03d/s%d/f.txt" % (i, j): b"x" for i in range(120) for j in range(3)}
        self.make_tree(files)
        low = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (100, 100))
        outputs = []
        for threads in (1, 8):
            self.write("vitrine.ini", CONFIG + b"Threads=%d\r\n" % threads)
            result = subprocess.run([e2e.program("vitrine"), "-Tree", "-NoLastUpdate", "-md5sum"], cwd=self.dir,
                                    env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=low, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(len(self.pages()), 1 + 120 * 4)
            pages = {name: data for name, (data, _, _) in self.stamps().items()}
            outputs.append((result.stdout, pages))
            for name in pages:
                os.remove(self.path(name))
        self.assertEqual(outputs[0], outputs[1])
        summaries = [line.split(":")[0] for line in outputs[0][0].decode().split("\n")
                     if "files processed" in line]
        self.assertEqual(summaries[:6], ["index.html", "w000/index.html", "w000/s0/index.html", "w000/s1/index.html",
                                         "w000/s2/index.html", "w001/index.html"])
        self.assertEqual(len(summaries), 1 + 120 * 4)

    def test_only_a_terminal_gets_the_progress_line(self):
        self.make_tree()
        self.assertNotIn(b"Folders ", self.vitrine().stdout)
        code, out = e2e.run_on_terminal([e2e.program("vitrine"), "-Tree", "-NoLastUpdate"], self.dir, self.env())
        self.assertEqual(code, 0)
        self.assertIn(b"Folders 5 of 5, ", out)

    def test_a_folder_part_in_output_is_refused_before_anything_is_written(self):
        self.make_tree(config=b"[vitrine]\r\noutput=pub/index.html\r\n")
        result = self.vitrine()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"must be a plain name", result.stdout)
        self.assertEqual(self.pages(), [])


class FolderEntriesTest(TreeTestCase):
    def test_a_folder_of_a_tree_lists_its_entries_as_a_run_in_it_alone(self):
        """The walk's look at each entry serves the folder's page: stored attributes, the owner's
        write permission, links, times before 1970 and odd kinds come out as a run in the folder
        alone gives them."""
        self.make_tree({"top.txt": b"top"})
        entries = {"plain.txt": b"plain", "archive.txt": b"a" * 70, "system.txt": b"s", "hidden-bit.txt": b"h",
                   "read-only.txt": b"r", "old.txt": b"o", ".dot.txt": b"d"}
        for name, data in entries.items():
            self.write("s/" + name, data, mtime=1700000000)
        # Its own configuration, the same for the tree and for a run in it alone.
        self.write("s/vitrine.ini", b"[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\n")
        os.setxattr(self.path("s/archive.txt"), "user.DOSATTRIB", b"0x20")
        os.setxattr(self.path("s/system.txt"), "user.DOSATTRIB", b"0x4")
        os.setxattr(self.path("s/hidden-bit.txt"), "user.DOSATTRIB", b"0x2")
        os.chmod(self.path("s/read-only.txt"), 0o444)
        os.utime(self.path("s/old.txt"), ns=(-1500000000, -1500000000))
        os.symlink("plain.txt", self.path("s/link.txt"))
        os.symlink("missing", self.path("s/dangling"))
        os.mkfifo(self.path("s/fifo"))
        os.mkdir(self.path("s/inner"))
        self.write("s/inner/deep.txt", b"deep", mtime=1700000000)
        done = self.vitrine("-md5sum", "-sha256sum")
        self.assertEqual(done.returncode, 0, done.stdout)
        in_tree = {name: self.read("s/" + name) for name in ("index.html", "md5sums.md5", "SHA256SUMS")}
        alone = e2e.run("vitrine", ["-NoLastUpdate", "-md5sum", "-sha256sum", "-NoCache"], self.path("s"),
                        env=self.env())
        self.assertEqual(alone.returncode, 0, alone.stdout)
        for name in ("md5sums.md5", "SHA256SUMS"):
            self.assertEqual(self.read("s/" + name), in_tree[name], name)
        page = self.read("s/index.html")
        # A tree's pages take their pictures from the top: the one difference a line may have.
        tree_page = in_tree["index.html"].replace(b'src="../', b'src="')
        for name in sorted(entries) + ["link.txt", "dangling", "fifo"]:
            lines = [line for line in page.split(b"\r\n") if name.encode() in line]
            self.assertEqual([line for line in tree_page.split(b"\r\n") if name.encode() in line], lines, name)
        self.assertIn(b"archive.txt", page)
        self.assertNotIn(b"hidden-bit.txt", page)


class OwnNamesTest(TreeTestCase):
    def test_a_configuration_or_ignore_file_of_another_case_is_another_file(self):
        self.make_tree({"top.txt": b"top", "s/a.txt": b"a", "s/b.tmp": b"b"})
        self.write("s/Vitrine.ini", b"[vitrine]\r\noutput=other.html\r\n")
        self.write("s/.VitrineIgnore", b"*.tmp\n")
        done = self.vitrine()
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertFalse(os.path.exists(self.path("s/other.html")))
        self.assertIn(b"b.tmp", self.read("s/index.html"))
        # Spelled exactly, both are read.
        os.rename(self.path("s/Vitrine.ini"), self.path("s/vitrine.ini"))
        os.rename(self.path("s/.VitrineIgnore"), self.path("s/.vitrineignore"))
        done = self.vitrine()
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertNotIn(b"b.tmp", self.read("s/other.html"))


class UnchangedTreeTest(TreeTestCase):
    def test_a_second_run_touches_only_the_folder_that_changed(self):
        # The configuration is rewritten by every run; listed, it would move the top page's date.
        self.make_tree(config=CONFIG + b"Exclude02=vitrine.ini\r\n")
        # The first run makes the lists, whose sizes count in the totals of the next one.
        for _ in range(2):
            self.assertEqual(self.vitrine("-md5sum").returncode, 0)
        first = self.stamps()
        time.sleep(0.05)
        self.assertEqual(self.vitrine("-md5sum").returncode, 0)
        self.assertEqual(self.stamps(), first)
        self.write("a b/one.zip", b"2" * 3000)
        self.assertEqual(self.vitrine("-md5sum").returncode, 0)
        changed = {name for name, stamp in self.stamps().items() if stamp != first[name]}
        self.assertEqual(changed, {"a b/index.html", "a b/md5sums.md5"})


@unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
class FailingFolderTest(TreeTestCase):
    def test_the_other_folders_are_done_and_the_exit_code_tells(self):
        self.make_tree()
        os.chmod(self.root, 0o755)
        subprocess.run(["chown", "-R", "nobody:nogroup", self.dir], check=True)
        os.chmod(self.path("-lead"), 0o000)        # cannot be read
        os.chmod(self.path("a b/caf\u00e9 #1"), 0o555)  # its page cannot be written
        result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                 e2e.program("vitrine"), "-Tree", "-NoLastUpdate"], cwd=self.dir,
                                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.chmod(self.path("-lead"), 0o755)
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
        self.assertIn(b"ERROR: -lead/: cannot be opened (Permission denied)", result.stdout)
        self.assertIn("ERROR: a b/caf\u00e9 #1/: Can not create index.html".encode(), result.stdout)
        self.assertEqual(self.pages(), ["a b/caf\u00e9 #1/-q?/index.html", "a b/index.html", "index.html"])


@unittest.skipUnless(os.geteuid() == 0, "needs root to bind-mount")
class BindMountLoopTest(TreeTestCase):
    def test_a_folder_reached_twice_is_entered_once(self):
        self.make_tree()
        os.mkdir(self.path("a b/loop"))
        if subprocess.run(["mount", "--bind", self.dir, self.path("a b/loop")],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("bind mounts are not allowed here")
        self.addCleanup(subprocess.run, ["umount", "-l", self.path("a b/loop")])
        result = self.vitrine()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.count(b"files processed"), 5)
        self.assertIn(b'href="loop/index.html"', self.read("a b/index.html"))

    def test_a_sibling_mounted_inside_the_tree_is_listed_once_and_linked(self):
        self.make_tree()
        os.mkdir(self.path("-lead/again"))
        if subprocess.run(["mount", "--bind", self.path("a b"), self.path("-lead/again")],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("bind mounts are not allowed here")
        self.addCleanup(subprocess.run, ["umount", "-l", self.path("-lead/again")])
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout)
        # Entered once, under the name the walk meets first; the other place links that page,
        # which the mount shows there too.
        self.assertEqual(result.stdout.count(b"files processed"), 5, result.stdout)
        self.assertEqual(result.stdout.count(b"caf\xc3\xa9 #1/index.html:"), 1, result.stdout)
        self.assertIn(b'href="again/index.html"', self.read("-lead/index.html"))
        self.assertIn(b'href="a%20b/index.html"', self.read("index.html"))
        self.assertEqual(self.read("-lead/again/index.html"), self.read("a b/index.html"))


class OwnPageNameTest(TreeTestCase):
    def test_a_subfolder_with_its_own_page_name_is_linked_both_ways(self):
        self.make_tree()
        self.write("a b/vitrine.ini", b"[vitrine]\r\noutput=list.html\r\n")
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertFalse(os.path.exists(self.path("a b/index.html")))
        # Down from the top to the folder's own name, up from it to the page of the top; the
        # folders below take the name too, and link up to it.
        self.assertIn("a%20b/list.html", hrefs_of(self.read("index.html")))
        self.assertIn("../index.html", hrefs_of(self.read("a b/list.html")))
        self.assertIn("../list.html", hrefs_of(self.read("a b/caf\u00e9 #1/list.html")))
        self.assertIn("../index.html", hrefs_of(self.read("-lead/index.html")))


class KilledRunTest(TreeTestCase):
    def test_every_page_is_old_or_complete(self):
        files = {"d%03d/f%d.bin" % (d, f): os.urandom(20000) for d in range(150) for f in range(20)}
        self.make_tree(files)
        self.assertEqual(self.vitrine().returncode, 0)
        old = {name: data for name, (data, _, _) in self.stamps().items()}
        for name in files:
            if name.endswith("f0.bin"):
                self.write(name, b"changed")
        child = subprocess.Popen([e2e.program("vitrine"), "-Tree", "-NoLastUpdate", "-NoCache"], cwd=self.dir,
                                 env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.15)
        child.send_signal(signal.SIGKILL)
        child.wait()
        for name, (data, _, _) in self.stamps().items():
            self.assertTrue(data == old[name] or data.endswith(b"</html>\r\n\r\n"), name)
        leftovers = [n for _, _, names in os.walk(self.dir) for n in names if n.startswith(".index.html.")]
        self.assertEqual(leftovers, [])


class SettledTreeTest(TreeTestCase):
    """A folder's row shows the newest of what it holds and what lies below it, the runs' own
    files left out: a run over a tree that did not change finds every row as it was."""
    OLD = 1577880000  # 01.01.2020, 12:00 UTC
    FILES = {"top.txt": b"top", "a/b/f.txt": b"f", "c/e/d.txt": b"d"}
    CONFIG = b"[vitrine]\r\noutput=index.html\r\nJson=index.json\r\nExclude01=vitrine.ini\r\n"

    def setUp(self):
        super().setUp()
        self.write("vitrine.ini", self.CONFIG)
        for name, data in self.FILES.items():
            self.write(name, data, mtime=self.OLD)
        os.mkdir(self.path("empty"))

    def everything(self):
        """Bytes and mtime_ns of every file of the tree but the top's configuration, which every
        run writes back."""
        out = {}
        for folder, _, files in os.walk(self.dir):
            for name in files:
                full = os.path.join(folder, name)
                if full == self.path("vitrine.ini"):
                    continue
                with open(full, "rb") as f:
                    out[os.path.relpath(full, self.dir)] = (f.read(), os.stat(full).st_mtime_ns)
        return out

    def test_the_second_run_changes_nothing(self):
        for lists in ([], ["-md5sum", "-sha256sum"]):
            with self.subTest(lists=lists):
                # The run that makes the lists sees none of them; their sizes, and descript.ion's
                # lines for them, count from the next run on.
                for _ in range(2 if lists else 1):
                    self.assertEqual(self.vitrine(*lists).returncode, 0)
                first = self.everything()
                time.sleep(1.1)  # a time moved by the next run would show
                self.assertEqual(self.vitrine(*lists).returncode, 0)
                self.assertEqual(self.everything(), first)

    def test_a_folder_holding_only_a_subfolder_shows_the_newest_time_below(self):
        # From the second run on the folders below hold the lists and descript.ion lines the
        # first one made.
        for _ in range(2):
            self.assertEqual(self.vitrine("-md5sum").returncode, 0)
        top = self.read("index.html").decode("latin-1")
        for folder in ("a", "c"):
            row = next(line for line in top.split("\r\n") if '<a href="%s/index.html">%s</a>' % (folder, folder) in line)
            self.assertIn("01.01.2020", row)
        row = next(line for line in self.read("a/index.html").decode("latin-1").split("\r\n")
                   if '<a href="b/index.html">b</a>' in line)
        self.assertIn("01.01.2020", row)

    def test_a_change_two_levels_down_rewrites_the_pages_up_to_the_top_only(self):
        for _ in range(2):
            self.assertEqual(self.vitrine().returncode, 0)
        before = self.everything()
        time.sleep(1.1)
        self.write("a/b/g.txt", b"g")
        self.assertEqual(self.vitrine().returncode, 0)
        after = self.everything()
        changed = {n for n in after if after[n] != before.get(n) and n.endswith(".html")}
        self.assertEqual(changed, {"a/b/index.html", "a/index.html", "index.html"})


if __name__ == "__main__":
    unittest.main()
