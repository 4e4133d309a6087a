"""End-to-end tests of what vitrine may write over: only files it wrote itself, under their exact
names, never two outputs under one name, and every list it leaves whole and checkable by md5sum -c,
sha256sum -c and sha512sum -c."""
import hashlib
import os
import subprocess
import unittest

from e2e import program
from sha2_test import OWN_DESCRIPTIONS
from vitrine_test import CRLF, OLD_PAGE, VitrineTestCase

TOOLS = {"md5sums.md5": "md5sum", "SHA256SUMS": "sha256sum", "SHA512SUMS": "sha512sum"}
HAND_WRITTEN = b"<html><head><title>Manual</title></head><body>Written by hand.</body></html>\n"


class OutputsTestCase(VitrineTestCase):
    def verify(self, list_path, stdin=subprocess.DEVNULL):
        """The checker's exit code and report for the list at list_path (from the scratch folder),
        run in the list's folder, with standard input empty."""
        folder, name = os.path.split(self.path(list_path))
        check = subprocess.run([TOOLS[name], "--strict", "-c", name], cwd=folder, stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return check.returncode, check.stdout

    def assertVerifies(self, list_path, names):
        """The list checks out, and holds a line for exactly these names."""
        code, report = self.verify(list_path)
        self.assertEqual(code, 0, report)
        self.assertEqual(sorted(report.splitlines()), sorted(n + b": OK" for n in names), list_path)

    def tree_config(self, *lines):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", *lines)


class ForeignFilesTest(OutputsTestCase):
    def make_tree(self):
        self.tree_config()
        self.write("top.txt", b"top")
        os.mkdir(self.path("docs"))
        self.write("docs/index.html", HAND_WRITTEN)
        self.write("docs/guide.txt", b"guide")
        os.mkdir(self.path("upstream"))
        self.write("upstream/pkg.tar", b"package")
        upstream_list = hashlib.sha256(b"package").hexdigest().encode() + b"  pkg.tar\n"
        self.write("upstream/SHA256SUMS", upstream_list)
        self.write("upstream/SHA256SUMS.gpg", b"signature of the list")
        # A link in a page's place: never written through, and no failure of the run.
        os.mkdir(self.path("linked"))
        self.write("linked/a.txt", b"a")
        self.write("elsewhere.html", b"not a page of this folder")
        os.symlink("../elsewhere.html", self.path("linked/index.html"))
        return upstream_list

    def test_a_tree_leaves_hand_written_pages_upstream_lists_and_links(self):
        upstream_list = self.make_tree()
        result = self.vitrine("-Tree", "-sha256sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        lines = result.out.split(b"\n")
        for told in (b"docs/index.html: not written by vitrine, left as it is",
                     b"upstream/SHA256SUMS: not written by vitrine, left as it is",
                     b"linked/index.html: is a symbolic link, left as it is"):
            self.assertIn(told, lines)
        self.assertEqual(self.read("docs/index.html"), HAND_WRITTEN)
        self.assertEqual(sorted(os.listdir(self.path("docs"))), ["guide.txt", "index.html"])
        self.assertEqual(self.read("upstream/SHA256SUMS"), upstream_list)
        self.assertVerifies("upstream/SHA256SUMS", [b"pkg.tar"])
        self.assertEqual(self.read("elsewhere.html"), b"not a page of this folder")
        self.assertTrue(os.path.islink(self.path("linked/index.html")))
        # The folders whose pages are not ours are still linked from their parent.
        top = self.read("index.html")
        self.assertIn(b'href="docs/index.html"', top)
        self.assertIn(b'href="linked/index.html"', top)
        self.assertIn(b"<meta", self.read("upstream/index.html"))
        self.assertVerifies("SHA256SUMS", [b"elsewhere.html", b"top.txt"])

        # -Force replaces what vitrine did not write; a link stays a link.
        result = self.vitrine("-Tree", "-sha256sum", "-NoLastUpdate", "-Force")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b'<meta name="GENERATOR" content="vitrine', self.read("docs/index.html"))
        self.assertVerifies("docs/SHA256SUMS", [b"guide.txt"])
        self.assertNotEqual(self.read("upstream/SHA256SUMS"), upstream_list)
        self.assertVerifies("upstream/SHA256SUMS", [b"SHA256SUMS.gpg", b"pkg.tar"])
        self.assertTrue(os.path.islink(self.path("linked/index.html")))
        self.assertIn(b"linked/index.html: is a symbolic link, left as it is", result.out.split(b"\n"))

    def test_what_counts_as_written_by_vitrine(self):
        # (file, content, replaced by a run of vitrine -md5sum -sha512sum with Json=index.json)
        modern_page = (b"<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                       b"<meta name=\"generator\" content=\"vitrine 0.95 - the folder page generator\">\r\n")
        table = [
            ("index.html", OLD_PAGE, True),
            ("index.html", modern_page, True),
            ("index.html", b"", True),
            ("index.html", b"<meta name=\"generator\" content=\"another tool\">\n", False),
            ("index.json", b"[\r\n{\"name\":\"a.txt\",\"type\":\"file\",\"size\":1,\"mtime\":\"2006-01-09T09:05:06Z\","
                           b"\"updated\":false,\"description\":\"\"}\r\n]\r\n", True),
            ("index.json", b"[\r\n\r\n]\r\n", True),
            ("index.json", b"{\"name\": \"a config of another program\"}\n", False),
            ("md5sums.md5", CRLF + b"0" * 32 + b" gone.txt" + CRLF, True),
            ("md5sums.md5", b"0" * 32 + b"  gone.txt\n", False),
            ("SHA512SUMS", b"0" * 128 + b"  gone.txt\n", False),
        ]
        for name, content, replaced in table:
            with self.subTest(name=name, content=content[:40]):
                for leftover in os.listdir(self.dir):
                    os.remove(self.path(leftover))
                self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini")
                self.write("a.txt", b"a")
                self.write(name, content)
                result = self.vitrine("-md5sum", "-sha512sum", "-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out)
                told = name.encode() + b": not written by vitrine, left as it is"
                if replaced:
                    self.assertNotEqual(self.read(name), content)
                    self.assertNotIn(told, result.out)
                else:
                    self.assertEqual(self.read(name), content)
                    self.assertIn(told, result.out.split(b"\n"))
                # A foreign page leaves the whole folder; otherwise every list of ours checks out.
                if name == "index.html" and not replaced:
                    self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "index.html", "vitrine.ini"])
                    continue
                for list_name in ("md5sums.md5", "SHA512SUMS"):
                    if list_name != name or replaced:
                        self.assertVerifies(list_name, [b"a.txt"])

    def test_a_described_sha2_list_is_ours(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        self.write("a.txt", b"a")
        self.write("SHA256SUMS", b"0" * 64 + b"  gone.txt\n")
        self.descriptions(OWN_DESCRIPTIONS)
        result = self.vitrine("-sha256sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"SHA256SUMS:  [old erased] [desc added] [done]", result.out.split(b"\n"))
        self.assertVerifies("SHA256SUMS", [b"a.txt"])


class ExactNamesTest(OutputsTestCase):
    def test_names_that_differ_only_by_case_are_other_files(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        self.write("sha256sums", b"mine\n")
        self.write("Index.HTML", b"mine\n")
        self.write("MD5SUMS.MD5", b"mine\n")
        result = self.vitrine("-sha256sum", "-md5sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"SHA256SUMS:  [desc added] [done]", result.out.split(b"\n"))
        for name in ("sha256sums", "Index.HTML", "MD5SUMS.MD5"):
            self.assertEqual(self.read(name), b"mine\n")
        self.assertVerifies("SHA256SUMS", [b"Index.HTML", b"MD5SUMS.MD5", b"sha256sums"])
        self.assertVerifies("md5sums.md5", [b"Index.HTML", b"MD5SUMS.MD5", b"sha256sums"])
        # Listed as any other entry, with its size and checksum.
        page = self.read("index.html")
        self.assertIn(b'<a href="Index.HTML">', page)
        self.assertIn(hashlib.md5(b"mine\n").hexdigest().encode(), page)


class OutputClashTest(OutputsTestCase):
    def test_two_outputs_under_one_name_are_refused_before_anything_is_written(self):
        both = ((), ("-Tree",))
        # (configuration lines, options, the two outputs told, with and without -Tree)
        table = [
            (["output=descript.ion"], (), b"the key output and the descriptions both name descript.ion", both),
            (["output=index.html", "Json=Descript.ion"], (),
             b"the key Json and the descriptions both name Descript.ion", both),
            (["output=md5sums.md5"], ("-md5sum",), b"the key output and -md5sum both name md5sums.md5", both),
            (["output=vitrine.ini"], (), b"the key output and the configuration both name vitrine.ini", both),
            (["output=index.html", "Json=index.html"], (), b"the key output and the key Json both name index.html",
             both),
            # A page in another folder would destroy that folder's descriptions.
            (["output=pub/Descript.ion"], (), b"the key output and the descriptions both name pub/Descript.ion",
             ((),)),
        ]
        for lines, options, told, runs in table:
            with self.subTest(lines=lines, options=options):
                self.ini("[vitrine]", *lines)
                self.write("a.txt", b"a")
                self.descriptions(b'"a.txt" my words\r\n')
                before = {n: self.read(n) for n in os.listdir(self.dir)}
                for tree in runs:
                    result = self.vitrine(*options, *tree)
                    self.assertEqual(result.rc, 1, result.out)
                    self.assertEqual(result.out.split(b"\n")[-2], b"ERROR: " + told + b", aborting!")
                    self.assertEqual({n: self.read(n) for n in os.listdir(self.dir)}, before)

    def test_a_subfolder_whose_own_configuration_clashes_is_refused_alone(self):
        self.tree_config()
        self.write("top.txt", b"top")
        for folder in ("own", "other"):
            os.mkdir(self.path(folder))
            self.write(folder + "/f.txt", folder.encode())
            self.write(folder + "/descript.ion", b'"f.txt" my words\r\n')
        self.ini("[vitrine]", "output=descript.ion", folder=self.path("own"))
        os.mkdir(self.path("own/below"))
        self.write("own/below/g.txt", b"g")
        result = self.vitrine("-Tree", "-md5sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 3, result.out)
        self.assertIn(b"ERROR: own/: the key output and the descriptions both name descript.ion (in vitrine.ini)",
                      result.out.split(b"\n"))
        self.assertEqual(self.read("own/descript.ion"), b'"f.txt" my words\r\n')
        self.assertEqual(sorted(os.listdir(self.path("own"))), ["below", "descript.ion", "f.txt", "vitrine.ini"])
        self.assertEqual(os.listdir(self.path("own/below")), ["g.txt"])
        # Its neighbours are listed as ever, and the parent lists it without a link to a page.
        self.assertVerifies("other/md5sums.md5", [b"f.txt"])
        self.assertIn(b'"f.txt" my words\r\n', self.read("other/descript.ion"))
        self.assertVerifies("md5sums.md5", [b"top.txt"])
        self.assertNotIn(b'href="own/', self.read("index.html"))


class WholeListsTest(OutputsTestCase):
    def test_runs_at_the_same_time_never_list_their_own_files(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        for i in range(20):
            self.write("f%02d.txt" % i, b"file %d" % i)
        command = [program("vitrine"), "-md5sum", "-sha256sum", "-NoLastUpdate", "-NoCache"]
        for attempt in range(60):
            self.write("changing.txt", b"change %d" % attempt)
            runs = [subprocess.Popen(command, cwd=self.dir, env=self.env(TZ="UTC"), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL) for _ in range(2)]
            self.assertEqual([run.wait(timeout=60) for run in runs], [0, 0])
            for list_name in ("md5sums.md5", "SHA256SUMS"):
                code, report = self.verify(list_name)
                self.assertEqual(code, 0, (attempt, list_name, report))
                self.assertEqual(len(report.splitlines()), 21, (attempt, list_name, report))

    def test_a_folder_with_nothing_to_list_gets_no_list(self):
        self.tree_config("Style=Modern")
        os.makedirs(self.path("r/1"))
        self.write("r/1/f", b"x\n")
        self.write("top.txt", b"top")
        # What such a folder was given before: lists that the checkers refuse.
        self.write("r/SHA256SUMS", b"")
        self.write("r/md5sums.md5", CRLF)
        self.write("r/descript.ion", b'"md5sums.md5" MD5 checksums of this folder\r\n'
                                     b'"SHA256SUMS" SHA-256 checksums of this folder\r\n')
        result = self.vitrine("-Tree", "-sha256sum", "-md5sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"r/SHA256SUMS:  [old erased] [nothing to list] [done]", result.out.split(b"\n"))
        self.assertEqual(sorted(os.listdir(self.path("r"))), ["1", "index.html"])
        self.assertNotIn(b"SHA256SUMS", self.read("r/index.html"))
        self.assertNotIn(b"md5sums.md5", self.read("r/index.html"))
        for list_name in ("md5sums.md5", "SHA256SUMS"):
            self.assertVerifies("r/1/" + list_name, [b"f"])
            self.assertVerifies(list_name, [b"top.txt"])
        self.assertIn(b"sha256sum -c SHA256SUMS", self.read("index.html"))

        # The folder's last file goes: so does its list of ours, with its description, and the
        # page no longer tells how to check it.
        os.remove(self.path("top.txt"))
        result = self.vitrine("-Tree", "-sha256sum", "-md5sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"SHA256SUMS:  [old erased] [nothing to list] [done]", result.out.split(b"\n"))
        self.assertFalse(os.path.exists(self.path("SHA256SUMS")))
        self.assertFalse(os.path.exists(self.path("md5sums.md5")))
        self.assertFalse(os.path.exists(self.path("descript.ion")))
        self.assertNotIn(b"sha256sum -c", self.read("index.html"))

    def test_a_file_named_dash_is_checked_from_the_folder(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        self.write("-", b"dash\n")
        self.write("a.txt", b"a")
        result = self.vitrine("-md5sum", "-sha256sum", "-sha512sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(hashlib.sha256(b"dash\n").hexdigest().encode() + b"  ./-\n", self.read("SHA256SUMS"))
        self.assertIn(hashlib.md5(b"dash\n").hexdigest().encode() + b" ./-" + CRLF, self.read("md5sums.md5"))
        for list_name in TOOLS:
            # Standard input holds other bytes: a checker that read it would fail the line.
            with open(self.path("a.txt"), "rb") as other:
                code, report = self.verify(list_name, stdin=other)
            self.assertEqual(code, 0, report)
            self.assertEqual(sorted(report.splitlines()), [b"./-: OK", b"a.txt: OK"])


if __name__ == "__main__":
    unittest.main()
