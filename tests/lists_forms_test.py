"""End-to-end tests of the lists in the forms release folders publish: the tagged (BSD) form, checked by
md5sum, sha256sum, sha512sum, b2sum and signify; BLAKE2b's B2SUMS; and one list for a whole tree, checked
by sha256sum from the top and by vitrine -Check."""
import hashlib
import os
import shutil
import subprocess
import unittest

from e2e import program
from vitrine_test import CRLF, VitrineTestCase

ODD_NAMES = [b"with blank.txt", b"back\\slash", b"line\nfeed", "na\u00efve \u20ac.txt".encode(), b"-", b"plain.bin"]
# (list, tool, tag, digest)
LISTS = [("md5sums.md5", "md5sum", b"MD5", hashlib.md5), ("SHA256SUMS", "sha256sum", b"SHA256", hashlib.sha256),
         ("SHA512SUMS", "sha512sum", b"SHA512", hashlib.sha512), ("B2SUMS", "b2sum", b"BLAKE2b", hashlib.blake2b)]
ALL_LISTS = ("-md5sum", "-sha256sum", "-sha512sum", "-b2sum")


def escaped(name):
    """A name as the tools write it: a flag for the line's leading backslash, and the name's escapes."""
    text = name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
    return text != name, (b"./-" if name == b"-" else text)


def tag_line(tag, digest, name):
    flagged, text = escaped(name)
    return (b"\\" if flagged else b"") + tag + b" (" + text + b") = " + digest.encode() + b"\n"


class ListsFormsTestCase(VitrineTestCase):
    def put(self, name, data):
        full = os.path.join(os.fsencode(self.dir), name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def check(self, tool, list_name, cwd=None):
        """The tool's exit code and the names it says OK, with --strict so that a malformed line fails."""
        result = subprocess.run([tool, "--strict", "-c", list_name], cwd=cwd or self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return result.returncode, result.stdout

    def in_order(self, names, folder=b""):
        order = {n: i for i, n in enumerate(os.listdir(os.path.join(os.fsencode(self.dir), folder)))}
        return sorted(names, key=order.__getitem__)


class TaggedFormTest(ListsFormsTestCase):
    def test_every_list_in_the_tagged_form_passes_its_tool(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "ChecksumFormat=BSD")
        files = {name: b"data of " + name for name in ODD_NAMES}
        for name, data in files.items():
            self.put(name, data)
        result = self.vitrine(*ALL_LISTS, "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        for list_name, tool, tag, digest in LISTS:
            with self.subTest(list=list_name):
                # Every line tagged and ended by LF, md5sums.md5 too, in the listing's order.
                self.assertEqual(self.read(list_name), b"".join(
                    tag_line(tag, digest(files[n]).hexdigest(), n) for n in self.in_order(list(files))))
                code, said = self.check(tool, list_name)
                self.assertEqual(code, 0, said)
                self.assertEqual(said.count(b": OK\n"), len(files))
        # An unknown value is told and the tools' own forms are written.
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "ChecksumFormat=tags")
        result = self.vitrine("-sha256sum", "-NoLastUpdate")
        self.assertIn(b"ChecksumFormat=tags: not BSD or GNU, using GNU", result.err)
        self.assertFalse(self.read("SHA256SUMS").startswith(b"SHA256 ("))
        self.assertEqual(self.check("sha256sum", "SHA256SUMS")[0], 0)

    def test_signify_checks_the_tagged_sha2_lists(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=key.*",
                 "ChecksumFormat=bsd")
        for name in (b"release 1.0.tar.gz", "\u00fcber.txt".encode(), b"plain"):
            self.put(name, name * 3)
        self.assertEqual(self.vitrine("-sha256sum", "-sha512sum").rc, 0)
        keys = ["-p", os.path.join(self.dir, "key.pub")]
        subprocess.run(["signify-openbsd", "-G", "-n", *keys, "-s", os.path.join(self.dir, "key.sec")], check=True,
                       stdout=subprocess.DEVNULL)
        for list_name in ("SHA256SUMS", "SHA512SUMS"):
            with self.subTest(list=list_name):
                subprocess.run(["signify-openbsd", "-S", "-e", "-s", "key.sec", "-m", list_name, "-x",
                                list_name + ".sig"], cwd=self.dir, check=True)
                checked = subprocess.run(["signify-openbsd", "-C", *keys, "-x", list_name + ".sig"], cwd=self.dir,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual(checked.returncode, 0, checked.stdout)
                self.assertEqual(checked.stdout.count(b": OK\n"), 3)
                # A changed file fails the check: signify reads the lines, it does not skip them.
                self.put(b"plain", b"changed")
                self.assertNotEqual(subprocess.run(["signify-openbsd", "-C", *keys, "-x", list_name + ".sig"],
                                                   cwd=self.dir, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode, 0)
                self.put(b"plain", b"plain" * 3)

    def test_check_reads_tagged_lists_of_every_algorithm(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "ChecksumFormat=BSD")
        self.put(b"a.txt", b"a")
        self.put(b"b\\c", b"b")
        self.assertEqual(self.vitrine(*ALL_LISTS).rc, 0)
        self.assertEqual(self.vitrine("-Check").rc, 0)
        self.put(b"b\\c", b"changed")
        result = self.vitrine("-Check")
        self.assertEqual(result.rc, 5, result.out)
        # Each tagged list read: the file is told changed in each algorithm.
        for algorithm in (b"MD5", b"SHA-256", b"SHA-512", b"BLAKE2b"):
            self.assertIn(b"CHANGED b\\c (" + algorithm + b")\n", result.out)


class Blake2bTest(ListsFormsTestCase):
    def test_b2sums_passes_b2sum_and_is_described(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        files = {name: b"data of " + name for name in ODD_NAMES}
        for name, data in files.items():
            self.put(name, data)
        result = self.vitrine("-b2sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"B2SUMS:  [desc added] [done]", result.out)
        code, said = self.check("b2sum", "B2SUMS")
        self.assertEqual((code, said.count(b": OK\n")), (0, len(files)), said)
        self.assertIn(b'"B2SUMS" BLAKE2b checksums of this folder' + CRLF, self.read("descript.ion"))
        # The page's MD5 and the list's BLAKE2b from one read of each file; the cache keeps both,
        # so a second run reads nothing and writes the same list.
        first = self.read("B2SUMS")
        self.assertEqual(self.vitrine("-b2sum", "-NoLastUpdate").rc, 0)
        self.assertEqual(self.read("B2SUMS"), first)


    def test_the_list_takes_the_name_its_key_gives(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "ListBLAKE2b=b2sums.txt",
                 "ListSHA256=sub/SUMS")
        files = {b"a.iso": b"a", b"b.iso": b"b"}
        for name, data in files.items():
            self.put(name, data)
        for run in (1, 2):
            with self.subTest(run=run):
                result = self.vitrine("-b2sum", "-sha256sum", "-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out + result.err)
                self.assertIn(b"ListSHA256=sub/SUMS: not a plain file name, using the list's own name", result.err)
                self.assertFalse(os.path.exists(self.path("B2SUMS")))
                code, said = self.check("b2sum", "b2sums.txt")
                self.assertEqual((code, said.count(b": OK\n")), (0, len(files)), said)
                self.assertIn(b'"b2sums.txt" BLAKE2b checksums of this folder' + CRLF, self.read("descript.ion"))
                # Each list is an output of the run under its name: no list names another, on the
                # second run as on the first.
                self.assertNotIn(b"b2sums.txt", self.read("SHA256SUMS"))
                self.assertNotIn(b"SHA256SUMS", self.read("b2sums.txt"))
        self.assertEqual(self.vitrine("-Check").rc, 0)
        self.put(b"a.iso", b"changed")
        self.assertIn(b"CHANGED a.iso (BLAKE2b)", self.vitrine("-Check").out)


class TreeListTest(ListsFormsTestCase):
    # Blanks, a newline, a backslash and UTF-8 in names and folders, three levels deep.
    TREE = {
        b"top file.txt": b"top",
        b"a dir/one.txt": b"one",
        "a dir/\u00e9t\u00e9/line\nfeed".encode(): b"newline",
        "a dir/\u00e9t\u00e9/deep\\er/back\\slash".encode(): b"backslash",
        "a dir/\u00e9t\u00e9/deep\\er/\u20ac uro.txt".encode(): b"euro",
        b"b/two": b"two",
    }

    def make_tree(self, *keys):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "TreeList=yes", *keys)
        for name, data in self.TREE.items():
            self.put(name, data)

    def tree(self, *options):
        return self.vitrine("-Tree", "-NoLastUpdate", *options)

    def walk_order(self):
        """The paths of the tree's files as the walk meets them: a folder's files in its listing's
        order, then its folders by name, in byte order, each with all below it."""
        paths = []

        def visit(folder):
            full = os.path.join(os.fsencode(self.dir), folder)
            names = [n for n in os.listdir(full) if not n.startswith(b".")]
            files = [n for n in names if os.path.isfile(os.path.join(full, n))
                     and n not in (b"index.html", b"vitrine.ini", b"SHA256SUMS", b"descript.ion")]
            paths.extend(folder + n for n in self.in_order(files, folder))
            for sub in sorted(n for n in names if os.path.isdir(os.path.join(full, n))):
                visit(folder + sub + b"/")

        visit(b"")
        return paths

    def test_one_list_at_the_top_checks_the_whole_tree(self):
        self.make_tree()
        result = self.tree("-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        paths = self.walk_order()
        self.assertEqual(sorted(paths), sorted(self.TREE))
        self.assertEqual(self.read("SHA256SUMS"), b"".join(
            (b"\\" if escaped(p)[0] else b"") + hashlib.sha256(self.TREE[p]).hexdigest().encode() + b"  " +
            escaped(p)[1] + b"\n" for p in paths))
        code, said = self.check("sha256sum", "SHA256SUMS")
        self.assertEqual((code, said.count(b": OK\n")), (0, len(self.TREE)), said)
        # The folders below keep lists of their own, each checked from its folder.
        for folder in (b"a dir", "a dir/\u00e9t\u00e9/deep\\er".encode(), b"b"):
            with self.subTest(folder=folder):
                code, said = self.check("sha256sum", "SHA256SUMS", cwd=os.path.join(os.fsencode(self.dir), folder))
                self.assertEqual(code, 0, said)
                self.assertNotIn(b"/", said)
        # vitrine -Check reads the tree's list too: a changed deep file is told by its path.
        self.assertEqual(self.vitrine("-Check").rc, 0)
        self.put("a dir/\u00e9t\u00e9/deep\\er/\u20ac uro.txt".encode(), b"changed")
        checked = self.vitrine("-Check")
        self.assertEqual(checked.rc, 5, checked.out)
        self.assertIn("CHANGED a dir/\u00e9t\u00e9/deep\\er/\u20ac uro.txt".encode(), checked.out)

    def test_the_same_bytes_for_any_number_of_threads_and_in_the_tagged_form(self):
        lists = {}
        for threads in (1, 8):
            with self.subTest(threads=threads):
                self.make_tree("ChecksumFormat=BSD", "FolderLists=no", "Threads=%d" % threads)
                for name in ("SHA256SUMS", "B2SUMS"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                result = self.tree("-sha256sum", "-b2sum", "-NoCache")
                self.assertEqual(result.rc, 0, result.out + result.err)
                lists[threads] = (self.read("SHA256SUMS"), self.read("B2SUMS"))
                for name, tool in (("SHA256SUMS", "sha256sum"), ("B2SUMS", "b2sum")):
                    code, said = self.check(tool, name)
                    self.assertEqual((code, said.count(b": OK\n")), (0, len(self.TREE)), said)
                self.assertTrue(lists[threads][1].startswith(b"BLAKE2b (top file.txt) = "), lists[threads][1])
                # FolderLists=no: only the top has lists.
                self.assertEqual([d for d, _, files in os.walk(self.dir) if "SHA256SUMS" in files], [self.dir])
        self.assertEqual(lists[1], lists[8])

    def test_folder_lists_no_takes_back_the_lists_of_ours_below_the_top(self):
        self.make_tree()
        self.put(b"c/published.txt", b"published")
        self.put(b"c/SHA256SUMS", b"made by hand\n")
        self.assertEqual(self.tree("-sha256sum").rc, 0)
        self.assertTrue(os.path.exists(self.path("a dir/SHA256SUMS")))
        self.make_tree("FolderLists=no")
        result = self.tree("-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertIn(b"a dir/SHA256SUMS:  [old erased] [in the tree's list] [done]\n", result.out)
        self.assertEqual([os.path.relpath(d, self.dir) for d, _, files in sorted(os.walk(self.dir))
                          if "SHA256SUMS" in files], [".", "c"])
        # Its description went with it: it was the folder's one description.
        self.assertFalse(os.path.exists(self.path("a dir/descript.ion")))
        # A list vitrine did not write stays as it is; the tree's list names the files beside it.
        self.assertEqual(self.read("c/SHA256SUMS"), b"made by hand\n")
        self.assertIn(b"  c/published.txt\n", self.read("SHA256SUMS"))
        self.assertEqual(self.check("sha256sum", "SHA256SUMS")[0], 0)

    def test_a_folder_that_fails_keeps_the_old_tree_list(self):
        self.make_tree()
        self.assertEqual(self.tree("-sha256sum").rc, 0)
        before = self.read("SHA256SUMS")
        self.put(b"top file.txt", b"changed")
        # A folder the run cannot open (run as a user who is not root): the list would lack its files.
        os.chmod(self.root, 0o755)
        subprocess.run(["chown", "-R", "nobody:nogroup", self.dir], check=True)
        os.chmod(self.path("b"), 0o000)
        self.addCleanup(os.chmod, self.path("b"), 0o755)
        result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", program("vitrine"),
                                 "-Tree", "-NoLastUpdate", "-sha256sum"], cwd=self.dir, env=self.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
        self.assertIn(b"The tree's checksum lists were not replaced", result.stdout)
        self.assertEqual(self.read("SHA256SUMS"), before)

    def test_the_tree_list_is_never_a_line_of_itself_and_never_replaces_a_foreign_list(self):
        self.make_tree()
        self.put(b"SHA256SUMS", b"published by hand\n")
        result = self.tree("-sha256sum")
        self.assertEqual(self.read("SHA256SUMS"), b"published by hand\n")
        self.assertIn(b"SHA256SUMS", result.out)
        os.remove(self.path("SHA256SUMS"))
        self.assertEqual(self.tree("-sha256sum").rc, 0)
        self.assertEqual(self.tree("-sha256sum").rc, 0)
        self.assertNotIn(b"SHA256SUMS)", self.read("SHA256SUMS"))
        self.assertNotIn(b"  SHA256SUMS\n", self.read("SHA256SUMS"))
        self.assertNotIn(b"/SHA256SUMS\n", self.read("SHA256SUMS"))


if __name__ == "__main__":
    unittest.main()
