"""End-to-end tests of the SHA-256 and SHA-512 checksums: the lists SHA256SUMS and SHA512SUMS with
GNU sha256sum and sha512sum as the judges, one read of each file for every digest a run asks for,
the checksum the page shows, and describe's -sha256 and -sha512."""
import hashlib
import json
import os
import subprocess
import time
import unittest

import describe_test
from checksums_test import ChecksumTestCase, bytes_read_by, message
from e2e import program, run_on_terminal
from vitrine_test import CRLF, PINNED, Entry, page

LISTS = (("SHA256SUMS", "sha256sum", hashlib.sha256), ("SHA512SUMS", "sha512sum", hashlib.sha512))
# What vitrine says of its SHA-2 lists in descript.ion, which tells them from lists it did not write.
OWN_DESCRIPTIONS = b'"SHA256SUMS" SHA-256 checksums of this folder\r\n"SHA512SUMS" SHA-512 checksums of this folder\r\n'
ODD_NAMES = [b"with blank.txt", b" leading blank", b"back\\slash", b"line\nfeed", b"carriage\rreturn",
             "na\u00efve \u20ac.txt".encode(), b"*star", b"plain.bin"]


def gnu_line(digest, name):
    """A line as sha256sum writes it: two blanks, LF, and the escaped form for the names it must escape."""
    escaped = name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
    return (b"\\" if escaped != name else b"") + digest.encode() + b"  " + escaped + b"\n"


class Sha2TestCase(ChecksumTestCase):
    def write_files(self, files):
        for name, data in files.items():
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(data)
            os.utime(os.path.join(os.fsencode(self.dir), name), (PINNED, PINNED))

    def check(self, tool, list_name):
        """The tool's exit code and its report of failures (quiet: every OK line left out)."""
        result = subprocess.run([tool, "--strict", "--quiet", "-c", list_name], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return result.returncode, result.stdout


class ListsTest(Sha2TestCase):
    def test_odd_names_with_folders_and_the_configuration_listed(self):
        # The configuration is listed (not excluded), and so are a folder and every list.
        self.ini("[vitrine]", "output=index.html", "Exclude01=index.html")
        files = {name: message(len(name)) for name in ODD_NAMES}
        self.write_files(files)
        os.mkdir(self.path("sub"))
        self.write("sub/inner.txt", b"not listed")
        for run_number, note in ((1, b""), (2, b" [old erased]")):
            with self.subTest(run=run_number):
                result = self.vitrine("-sha256sum", "-md5sum", "-Dir", "-sha512sum", "-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out)
                self.assertEqual(result.out.split(b"\n")[4:7], [
                    b"md5sums.md5: " + note + b" [desc added] [done]",
                    b"SHA256SUMS: " + note + b" [desc added] [done]",
                    b"SHA512SUMS: " + note + b" [desc added] [done]"])
                for list_name, tool, hash_function in LISTS:
                    # No line for the folder, the configuration or any list; names in listing order.
                    self.assertEqual(self.read(list_name), b"".join(
                        gnu_line(hash_function(files[n]).hexdigest(), n) for n in self.in_order(files)))
                    self.assertEqual(self.check(tool, list_name), (0, b""))
                self.assertEqual(self.md5sum_check("--quiet"), (0, []))
                self.assertEqual(self.read("descript.ion"), b'"md5sums.md5" MD5 checksums of this folder' + CRLF +
                                 b'"SHA256SUMS" SHA-256 checksums of this folder' + CRLF +
                                 b'"SHA512SUMS" SHA-512 checksums of this folder' + CRLF)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_a_list_alone_and_without_checksums(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        files = {b"a.txt": b"a", b"b.txt": b"bb"}
        self.write_files(files)
        result = self.vitrine("-sha512sum")
        self.assertEqual(result.rc, 0, result.out)
        self.assertEqual(self.check("sha512sum", "SHA512SUMS"), (0, b""))
        self.assertFalse(os.path.exists(self.path("SHA256SUMS")))
        self.assertFalse(os.path.exists(self.path("md5sums.md5")))
        # -NoMD5 takes the checksums off the page alone: the list is whole, described and verifies.
        self.assertEqual(self.vitrine("-sha256sum", "-NoMD5").rc, 0)
        self.assertEqual(self.read("SHA256SUMS"), b"".join(
            gnu_line(hashlib.sha256(files[n]).hexdigest(), n) for n in self.in_order(files)))
        self.assertEqual(self.check("sha256sum", "SHA256SUMS"), (0, b""))
        self.assertIn(b'"SHA256SUMS" SHA-256 checksums of this folder', self.read("descript.ion"))
        self.assertNotIn(hashlib.md5(b"a").hexdigest().encode(), self.read("index.html"))

    def test_failed_run_leaves_the_old_lists(self):
        self.ini("[vitrine]", "output=index.html", "TextAtEnd0=INCLUDE=missing.txt")
        self.write("a.txt", b"a")
        old = {name: b"old list of " + name.encode() + b"\n" for name, _, _ in LISTS}
        for name, data in old.items():
            self.write(name, data)
        self.descriptions(OWN_DESCRIPTIONS)
        result = self.vitrine("-sha256sum", "-sha512sum")
        self.assertEqual(result.rc, 1)
        for name, data in old.items():
            self.assertEqual(self.read(name), data)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])


class OneReadTest(Sha2TestCase):
    SIZE = 4 << 20

    def run_reading(self, *options):
        result, read = bytes_read_by([program("vitrine"), "-NoLastUpdate", *options], cwd=self.dir,
                                     env=self.env(TZ="UTC"))
        if read is None:
            self.skipTest("/proc/self/io cannot be read here")
        self.assertEqual(result.returncode, 0, result.stderr)
        return read

    def test_every_digest_from_one_read_and_from_the_cache(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        big = self.write("big.bin", message(self.SIZE))
        # A file changed within two seconds of its read is never trusted: wait until it is older.
        time.sleep(max(0.0, os.stat(big).st_ctime + 2.1 - time.time()))
        size = self.SIZE

        # All four lists and the page's checksum: the file's bytes once, not four times.
        read = self.run_reading("-md5sum", "-sha256sum", "-sha512sum", "-b2sum", "-NoCache")
        self.assertTrue(size <= read < 2 * size, read)
        # SHA-256 (and the page's MD5) into the cache; a new algorithm reads the file once more; then
        # everything is in the cache and nothing of it is read.
        self.assertTrue(size <= self.run_reading("-sha256sum") < 2 * size)
        self.assertTrue(size <= self.run_reading("-sha256sum", "-sha512sum") < 2 * size)
        self.assertLess(self.run_reading("-sha256sum", "-sha512sum", "-md5sum"), size)
        # BLAKE2b joins the record of the others.
        self.assertTrue(size <= self.run_reading("-b2sum") < 2 * size)
        self.assertLess(self.run_reading("-b2sum", "-sha512sum", "-md5sum"), size)
        for list_name, tool, _ in LISTS:
            self.assertEqual(self.check(tool, list_name), (0, b""))


class ThreadCountTest(Sha2TestCase):
    def test_one_thread_and_eight_give_the_same_outputs(self):
        sizes = [0, 1, 63, 64, 65, 127, 128, 129, 8192, 131073, (1 << 20) + 7] + list(range(100, 4000, 131))
        for i, size in enumerate(sizes):
            self.entry("f%03d.bin" % i, message(size))
        self.entry("f-secret", b"secret")
        os.chmod(self.path("f-secret"), 0)
        as_other = self.other_user()
        outputs = {}
        for threads in (1, 8):
            self.ini("[vitrine]", "output=index.html", "Json=index.json", "Checksum=SHA512", "Sort=Name",
                     "Exclude01=vitrine.ini", "Threads=%d" % threads)
            os.chmod(self.path("vitrine.ini"), 0o666)
            # Each run finds the same old lists (their dates on the page included) and old index.
            for name, old in (("md5sums.md5", b"\r\nold list"), ("SHA256SUMS", b"old list"),
                              ("SHA512SUMS", b"old list"), ("index.json", b"[\r\n]\r\n")):
                self.write(name, old, mtime=PINNED)
            self.descriptions(OWN_DESCRIPTIONS)
            rc, shown = run_on_terminal(as_other + [program("vitrine"), "-md5sum", "-sha256sum", "-sha512sum",
                                                    "-NoLastUpdate", "-NoCache"], self.dir, self.env(TZ="UTC"))
            self.assertEqual(rc, 0, shown)
            outputs[threads] = [shown] + [self.read(n) for n in ("index.html", "index.json", "md5sums.md5",
                                                               "SHA256SUMS", "SHA512SUMS", "descript.ion")]
        self.assertEqual(outputs[1], outputs[8])
        self.assertIn(b"f-secret: no checksum, Permission denied\n", outputs[8][0])
        for list_name, tool, _ in LISTS:
            self.assertEqual(self.check(tool, list_name), (0, b""))
        self.assertEqual(len(self.read("SHA512SUMS").split(b"\n")), len(sizes) + 1)


class PageChecksumTest(Sha2TestCase):
    def test_the_key_checksum_picks_the_digest_the_page_shows(self):
        data = self.entry("data.txt", b"data")
        secret = self.entry("secret.bin", b"secret")
        os.chmod(self.path("secret.bin"), 0)
        as_other = self.other_user()
        entries = self.in_listing_order([data, secret])
        # (value of Checksum, the page's name of the algorithm, its digest, what standard error says)
        table = [
            (None, b"MD5", hashlib.md5, b""),
            ("md5", b"MD5", hashlib.md5, b""),
            ("SHA256", b"SHA-256", hashlib.sha256, b""),
            ("sha-256 ", b"SHA-256", hashlib.sha256, b""),
            ("Sha512", b"SHA-512", hashlib.sha512, b""),
            ("blake2b", b"BLAKE2b", hashlib.blake2b, b""),
            ("SHA1", b"MD5", hashlib.md5, b"vitrine: unknown checksum SHA1 (MD5 is used)\n"),
        ]
        for value, name, hash_function, said in table:
            with self.subTest(value=value):
                lines = ["[vitrine]", "output=index.html", "Exclude01=vitrine.ini"]
                self.ini(*(lines + ([] if value is None else ["Checksum=" + value])))
                os.chmod(self.path("vitrine.ini"), 0o666)
                result = subprocess.run(as_other + [program("vitrine"), "-NoLastUpdate"], cwd=self.dir,
                                        env=self.env(TZ="UTC"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual((result.returncode, result.stderr), (0, said))
                data.digest = hash_function(b"data").hexdigest()
                secret.digest = None  # unreadable: "n/a", as under every checksum
                self.assertEqual(self.read("index.html"),
                                 page(entries).replace(b"MD5 checksum: ", name + b" checksum: "))

    def test_modern_page_and_index(self):
        self.ini("[vitrine]", "output=index.html", "Style=Modern", "Json=index.json", "Checksum=SHA256",
                 "Exclude01=vitrine.ini")
        self.write("a.txt", b"a")
        result = self.vitrine("-sha512sum")
        self.assertEqual(result.rc, 0, result.out)
        html = self.read("index.html")
        self.assertIn(b'<th scope="col">SHA-256</th>', html)
        self.assertIn(b"<code tabindex=\"0\">" + hashlib.sha256(b"a").hexdigest().encode() + b"</code></td>", html)
        self.assertIn(b"<code>sha512sum -c SHA512SUMS</code>", html)
        self.assertNotIn(b"md5sum -c", html)
        entry = next(e for e in json.loads(self.read("index.json")) if e["name"] == "a.txt")
        # Every digest the run took of the file: the page's and the list's, none else.
        self.assertEqual((entry.get("md5"), entry["sha256"], entry["sha512"]),
                         (None, hashlib.sha256(b"a").hexdigest(), hashlib.sha512(b"a").hexdigest()))


class DescribeTest(Sha2TestCase):
    def test_sha2_digests_start_the_description(self):
        files = {b"a.zip": b"a", b"b.zip": b"bb"}
        self.write_files(files)

        def hexes(data, *functions):
            return b" ".join(f(data).hexdigest().encode() for f in functions) + b" "

        table = [
            (["-sha256"], (hashlib.sha256,)),
            (["-sha512"], (hashlib.sha512,)),
            # Several: each, MD5 first and SHA-512 last, whatever the order of the options.
            (["-sha512", "-md5", "-sha256"], (hashlib.md5, hashlib.sha256, hashlib.sha512)),
            (["-b2", "-sha256"], (hashlib.sha256, hashlib.blake2b)),
        ]
        for options, functions in table:
            with self.subTest(options=options):
                result = subprocess.run([program("describe"), "-batch", *options, "*.zip"], cwd=self.dir,
                                        env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                expected = {n: hexes(d, *functions) for n, d in files.items()}
                self.assertEqual(result.stdout, describe_test.BANNER + b"".join(
                    describe_test.line(n, expected[n]) for n in self.in_order(list(files))))
                self.assertEqual(self.read("descript.ion"),
                                 b"".join(b'"' + n + b'" ' + expected[n] + CRLF for n in self.in_order(list(files))))

    def test_a_file_not_read_whole_gets_nothing_and_exit_code_2(self):
        self.write_files({b"open.bin": b"open", b"secret.bin": b"secret"})
        os.chmod(self.path("secret.bin"), 0)
        as_other = self.other_user()
        result = subprocess.run(as_other + [program("describe"), "-sha512", "-batch", "*.bin"], cwd=self.dir,
                                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stderr), (
            2, b"describe: cannot store the description of secret.bin: no checksum, Permission denied\n"))
        self.assertEqual(self.read("descript.ion"),
                         b'"open.bin" ' + hashlib.sha512(b"open").hexdigest().encode() + b" " + CRLF)


if __name__ == "__main__":
    unittest.main()
