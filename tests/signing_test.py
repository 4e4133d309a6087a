"""End-to-end tests of signed checksum lists: a throwaway OpenPGP key (gpg through GPGME) and a
minisign key pair made in each test, and the tools that check them as the judges: gpg --verify,
minisign -V, and the checksum tools on the lists themselves."""
import json
import os
import shutil
import subprocess
import time
import unittest

from e2e import clean_env, tree_state
from vitrine_test import VitrineTestCase

LISTS = (("md5sums.md5", "-md5sum", "md5sum"), ("SHA256SUMS", "-sha256sum", "sha256sum"),
         ("SHA512SUMS", "-sha512sum", "sha512sum"))
OPTIONS = [option for _, option, _ in LISTS]
USER_ID = "List Signer <lists@example.org>"


@unittest.skipUnless(shutil.which("gpg") and shutil.which("minisign"), "gpg or minisign missing")
class SigningTestCase(VitrineTestCase):
    def setUp(self):
        super().setUp()
        self.gnupg = os.path.join(self.root, "gnupg")
        os.mkdir(self.gnupg, 0o700)
        # The agent that gpg starts for the key lives as long as its home: it ends with the test.
        self.addCleanup(subprocess.run, ["gpgconf", "--kill", "all"], env=self.env(), capture_output=True)
        made = subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", USER_ID, "ed25519",
                               "sign", "never"], env=self.env(), capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.minisign_public = os.path.join(self.root, "lists.pub")
        self.minisign_secret = os.path.join(self.root, "lists.key")
        made = subprocess.run(["minisign", "-G", "-W", "-p", self.minisign_public, "-s", self.minisign_secret],
                              env=self.env(), capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.entry("tool.sh", b"#!/bin/sh\necho tool\n")
        self.entry("with blank.txt", b"blank\n")
        self.entry("back\\slash", b"escaped\n")

    def env(self, **extra):
        return clean_env(self.home, GNUPGHOME=self.gnupg, **extra)

    def tool(self, *command):
        return subprocess.run(list(command), cwd=self.dir, env=self.env(), capture_output=True)

    def verifies(self, list_name, signature, how):
        """True when the signature verifies the list with the tool its users check it with."""
        if how == "minisign":
            command = ["minisign", "-V", "-p", self.minisign_public, "-m", list_name, "-x", signature]
        elif how == "openpgp-clear":
            command = ["gpg", "--verify", signature]
        else:
            command = ["gpg", "--verify", signature, list_name]
        return self.tool(*command).returncode == 0

    def state(self, names):
        """Bytes and modification time of each named file."""
        return {name: (self.read(name), os.stat(self.path(name)).st_mtime_ns) for name in names}


class SignedListsTest(SigningTestCase):
    WAYS = (
        # Sign=, SignatureSuffix=, the signature's suffix
        ("openpgp:lists@example.org", None, ".asc", "openpgp"),
        ("openpgp:lists@example.org", ".gpg", ".gpg", "openpgp"),
        ("openpgp:lists@example.org", "sign", ".sign", "openpgp"),
        ("openpgp-clear:lists@example.org", None, ".asc", "openpgp-clear"),
        ("minisign:{secret}", None, ".minisig", "minisign"),
    )

    def test_every_list_verifies_and_a_changed_list_fails(self):
        for sign, suffix, extension, how in self.WAYS:
            with self.subTest(sign=sign, suffix=suffix):
                for name in os.listdir(self.dir):
                    if name.startswith(("md5sums", "SHA", "descript", "index")):
                        os.remove(self.path(name))
                lines = ["[vitrine]", "output=index.html", "Sign=" + sign.format(secret=self.minisign_secret)]
                if suffix:
                    lines.append("SignatureSuffix=" + suffix)
                self.ini(*lines)
                result = self.vitrine(*OPTIONS)
                self.assertEqual(result.rc, 0, result.out + result.err)
                for list_name, _, checker in LISTS:
                    signature = list_name + extension
                    self.assertTrue(self.verifies(list_name, signature, how), signature)
                    check = self.tool(checker, "-c", signature if how == "openpgp-clear" else list_name)
                    self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                    # A signature is no entry of any list.
                    self.assertNotIn(signature.encode(), self.read("SHA256SUMS"))
                # One changed byte of a signed list, and its signature no longer holds.
                target = "SHA256SUMS.asc" if how == "openpgp-clear" else "SHA256SUMS"
                data = self.read(target)
                changed = data.replace(b"tool.sh", b"tool.sH")
                self.assertNotEqual(changed, data)
                with open(self.path(target), "wb") as f:
                    f.write(changed)
                self.assertFalse(self.verifies("SHA256SUMS", "SHA256SUMS" + extension, how))

    def test_an_unchanged_rerun_leaves_lists_and_signatures_as_they_are(self):
        for sign in ("openpgp:lists@example.org", "minisign:" + self.minisign_secret):
            with self.subTest(sign=sign):
                self.ini("[vitrine]", "output=index.html", "Sign=" + sign)
                self.assertEqual(self.vitrine(*OPTIONS).rc, 0)
                extension = ".minisig" if sign.startswith("minisign") else ".asc"
                names = [n for n, _, _ in LISTS] + [n + extension for n, _, _ in LISTS]
                before = self.state(names)
                # A signature made anew a second later differs in its time, and so in its bytes.
                time.sleep(1.1)
                result = self.vitrine(*OPTIONS)
                self.assertEqual(result.rc, 0, result.out + result.err)
                self.assertEqual(self.state(names), before)
                # A changed folder changes the lists, and each is signed anew.
                self.entry("new.txt", sign.encode())
                self.assertEqual(self.vitrine(*OPTIONS).rc, 0)
                after = self.state(names)
                for name in names:
                    self.assertNotEqual(after[name][0], before[name][0], name)
                for list_name, _, _ in LISTS:
                    self.assertTrue(self.verifies(list_name, list_name + extension, sign.split(":")[0]))
                os.remove(self.path("new.txt"))

    def test_a_signature_that_covers_an_older_list_is_made_anew(self):
        # A run without signing changes the list and leaves the old signature (excluded, as a
        # publisher would); the next signed run finds the list as it would write it, but a
        # signature that covers the older list, and signs it again.
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:lists@example.org")
        self.assertEqual(self.vitrine("-sha256sum").rc, 0)
        self.entry("later.txt", b"later\n")
        self.ini("[vitrine]", "output=index.html", "Exclude01=SHA256SUMS.asc")
        self.assertEqual(self.vitrine("-sha256sum").rc, 0)
        self.assertFalse(self.verifies("SHA256SUMS", "SHA256SUMS.asc", "openpgp"))
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:lists@example.org")
        result = self.vitrine("-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertTrue(self.verifies("SHA256SUMS", "SHA256SUMS.asc", "openpgp"))

    def test_a_signing_failure_keeps_the_old_pair_and_exits_2(self):
        cases = (
            ("openpgp:nobody@example.org", ".asc", b"no secret key nobody@example.org that can sign"),
            ("minisign:" + os.path.join("/nonexistent", "lists.key"), ".minisig", b"minisign exited with"),
            ("gpg:lists@example.org", ".asc", b"names no way of signing"),
        )
        for sign, extension, reason in cases:
            with self.subTest(sign=sign):
                good = "minisign:" + self.minisign_secret if extension == ".minisig" else "openpgp:lists@example.org"
                self.ini("[vitrine]", "output=index.html", "Sign=" + good)
                self.assertEqual(self.vitrine("-sha256sum").rc, 0)
                names = ["SHA256SUMS", "SHA256SUMS" + extension]
                before = self.state(names)
                self.entry("changed.txt", sign.encode())
                self.ini("[vitrine]", "output=index.html", "Sign=" + sign)
                result = self.vitrine("-sha256sum")
                self.assertEqual(result.rc, 2, result.out + result.err)
                self.assertIn(b"SHA256SUMS: cannot be signed (", result.out)
                self.assertIn(reason, result.out)
                self.assertIn(b"the old list and signature stay", result.out)
                self.assertEqual(self.state(names), before)
                os.remove(self.path("changed.txt"))

    def test_a_first_list_that_cannot_be_signed_is_not_left_behind(self):
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:nobody@example.org")
        result = self.vitrine("-sha256sum")
        self.assertEqual(result.rc, 2, result.out + result.err)
        self.assertFalse(os.path.exists(self.path("SHA256SUMS")))
        self.assertFalse(os.path.exists(self.path("SHA256SUMS.asc")))

    def test_an_upstream_signature_is_left_as_it_is(self):
        upstream = b"-----BEGIN PGP SIGNATURE-----\n\nupstream\n-----END PGP SIGNATURE-----\n"
        self.write("SHA256SUMS.asc", upstream)
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:lists@example.org")
        result = self.vitrine("-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertIn(b"SHA256SUMS.asc: not written by vitrine, left as it is, and so is SHA256SUMS", result.out)
        self.assertEqual(self.read("SHA256SUMS.asc"), upstream)
        self.assertFalse(os.path.exists(self.path("SHA256SUMS")))
        result = self.vitrine("-sha256sum", "-Force")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertTrue(self.verifies("SHA256SUMS", "SHA256SUMS.asc", "openpgp"))


    def test_a_strict_check_takes_the_signatures_for_no_new_files(self):
        for sign in ("openpgp:lists@example.org", "minisign:" + self.minisign_secret):
            with self.subTest(sign=sign):
                self.ini("[vitrine]", "output=index.html", "Sign=" + sign)
                self.assertEqual(self.vitrine("-sha256sum").rc, 0)
                result = self.vitrine("-Check", "-Strict")
                self.assertEqual(result.rc, 0, result.out + result.err)

    def test_a_tree_signs_the_lists_of_every_folder(self):
        self.ini("[vitrine]", "output=index.html", "Sign=minisign:" + self.minisign_secret)
        for folder in ("sub", "sub/deeper three"):
            self.write(folder + "/file.txt", folder.encode())
        result = self.vitrine("-Tree", "-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        for folder in (".", "sub", "sub/deeper three"):
            with self.subTest(folder=folder):
                self.assertTrue(self.verifies(os.path.join(folder, "SHA256SUMS"),
                                              os.path.join(folder, "SHA256SUMS.minisig"), "minisign"))
                self.assertNotIn(b".minisig", self.read(os.path.join(folder, "SHA256SUMS")))

    def test_a_list_that_goes_takes_its_signature_along(self):
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:lists@example.org")
        self.assertEqual(self.vitrine("-sha256sum").rc, 0)
        for name in ("tool.sh", "with blank.txt", "back\\slash"):
            os.remove(self.path(name))
        result = self.vitrine("-sha256sum")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertFalse(os.path.exists(self.path("SHA256SUMS")))
        self.assertFalse(os.path.exists(self.path("SHA256SUMS.asc")))

    def test_a_dry_run_signs_nothing_and_tells_the_signature(self):
        self.ini("[vitrine]", "output=index.html", "Sign=openpgp:lists@example.org")
        before = tree_state(self.dir)
        result = self.vitrine("-sha256sum", "-n")
        self.assertEqual(result.rc, 0, result.out + result.err)
        self.assertIn(("would write " + self.path("SHA256SUMS.asc")).encode(), result.out)
        self.assertEqual(tree_state(self.dir), before)


class PageAndIndexTest(SigningTestCase):
    CHECK = b"gpg --verify SHA256SUMS.asc SHA256SUMS &amp;&amp; sha256sum -c SHA256SUMS"

    def test_both_pages_name_list_signature_and_check(self):
        for style in ("Classic", "Modern"):
            with self.subTest(style=style):
                self.ini("[vitrine]", "output=index.html", "Style=" + style, "Sign=openpgp:lists@example.org")
                self.assertEqual(self.vitrine("-sha256sum").rc, 0)
                page = self.read("index.html")
                self.assertIn(b'<a href="SHA256SUMS">SHA256SUMS</a> (GNU form), signed: '
                              b'<a href="SHA256SUMS.asc">SHA256SUMS.asc</a> (OpenPGP)', page)
                self.assertIn(self.CHECK, page)

    def test_the_classic_page_without_signing_is_unchanged_by_it(self):
        self.ini("[vitrine]", "output=index.html")
        self.assertEqual(self.vitrine("-sha256sum", "-NoLastUpdate").rc, 0)
        unsigned = self.read("index.html")
        self.assertNotIn(b"signed:", unsigned)
        self.assertNotIn(b"Checksums:", unsigned)

    def test_the_index_carries_lists_and_signatures(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Sign=minisign:" + self.minisign_secret)
        self.assertEqual(self.vitrine("-sha256sum").rc, 0)
        # The second run lists the signature the first one made.
        self.assertEqual(self.vitrine("-sha256sum").rc, 0)
        entries = {e["name"]: e for e in json.loads(self.read("index.json"))}
        listed = entries["SHA256SUMS"]
        self.assertEqual((listed["form"], listed["signature"], listed["signature_form"]),
                         ("GNU form", "SHA256SUMS.minisig", "minisign"))
        self.assertEqual(listed["check"], "minisign -V -p KEY.pub -m SHA256SUMS && sha256sum -c SHA256SUMS")
        signature = entries["SHA256SUMS.minisig"]
        self.assertEqual(signature["signature_of"], "SHA256SUMS")
        self.assertIsNone(signature["size"])
        self.assertNotIn("md5", signature)


if __name__ == "__main__":
    unittest.main()
