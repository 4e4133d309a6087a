"""End-to-end tests of runs started the way a careless script or a hostile name would start them:
standard descriptors closed, control bytes in names and descriptions."""
import hashlib
import os
import subprocess
import unittest

from e2e import program
from vitrine_test import CRLF, PINNED, Entry, VitrineTestCase, page


class ClosedStandardDescriptorsTest(VitrineTestCase):
    """A file opened first takes the lowest free descriptor: with 1 closed, that would be the list,
    and every console line would land in it."""

    def shell(self, command):
        return subprocess.run(["bash", "-c", command], cwd=self.dir, env=self.env(TZ="UTC"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def md5sum_check(self):
        return subprocess.run(["md5sum", "--strict", "-c", "md5sums.md5"], cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def test_vitrine_list_holds_only_checksum_lines(self):
        data = b"some data\n"
        line = hashlib.md5(data).hexdigest().encode() + b" data.txt" + CRLF
        # The page in a file, or on standard output with the console lines on standard error.
        for output, redirections in (("index.html", ">&-"), ("", ">&-"), ("", ">&- 2>&- <&-")):
            with self.subTest(output=output, redirections=redirections):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.ini("[vitrine]", "output=" + output, "Exclude01=vitrine.ini", "Exclude02=index.html")
                self.write("data.txt", data)
                result = self.shell("'%s' -md5sum -NoLastUpdate %s" % (program("vitrine"), redirections))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read("md5sums.md5"), CRLF + line)
                check = self.md5sum_check()
                self.assertEqual((check.returncode, check.stdout), (0, b"data.txt: OK\n"))
                self.assertTrue(self.read("vitrine.ini").startswith(b"[vitrine]" + CRLF))

    def test_describe_keeps_descript_ion_clean(self):
        data = b"checked\n"
        self.write("data.txt", data)
        result = self.shell("'%s' -md5 -batch data.txt >&- 2>&- <&-" % program("describe"))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("descript.ion"),
                         b'"data.txt" ' + hashlib.md5(data).hexdigest().encode() + b" " + CRLF)


class ControlBytesOnThePageTest(VitrineTestCase):
    def test_control_bytes_show_as_question_marks_and_stay_encoded_in_links(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        raw = b"a\x01b\rc\nd.txt"
        path = os.path.join(os.fsencode(self.dir), raw)
        with open(path, "wb") as f:
            f.write(b"odd")
        os.utime(path, (PINNED, PINNED))
        odd = Entry(raw.decode("latin-1"), b"odd")
        plain = self.entry("plain.txt", b"plain", desc=b"one?two?[1mthree?")
        self.descriptions(b"plain.txt one\x01two\x1b[1mthree\x7f\r\n")
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        order = {name: i for i, name in enumerate(os.listdir(os.fsencode(self.dir)))}
        listed = sorted([odd, plain], key=lambda e: order[e.name.encode("latin-1")])
        expected = page(listed).replace(b">" + raw + b"</a>", b">a?b?c?d.txt</a>")
        self.assertIn(b'<a href="a%01b%0Dc%0Ad.txt">', expected)
        self.assertEqual(self.read("index.html"), expected)



class StandardOutputCheckedTest(VitrineTestCase):
    """Output lost to a full disk behind a redirection is told, and the run does not end as a success."""

    def test_a_failed_write_to_standard_output_is_told_and_ends_with_1(self):
        self.entry("f.txt", b"data")
        self.write("descript.ion", b"f.txt the file\r\n")
        self.ini("[vitrine]", "output=index.html")
        write_error = "%s: write error: No space left on device\n"
        # The page on standard output tells its own failure, as a page that cannot be made does.
        page_error = "ERROR: Can not create , aborting! (No space left on device)\n"
        cases = [
            ("describe -get", "describe", ["-get", "f.txt"], None, write_error),
            ("describe's console", "describe", ["-batch", "f.txt"], None, write_error),
            ("vitrine's console", "vitrine", ["-NoLastUpdate"], None, write_error),
            ("vitrine's help", "vitrine", ["-?"], None, write_error),
            ("vitrine's page", "vitrine", ["-NoLastUpdate"], "output=", page_error),
        ]
        for what, name, args, output, error in cases:
            if output is not None:
                self.ini("[vitrine]", output)
            for target, failed in (("/dev/null", False), ("/dev/full", True)):
                with self.subTest(what, to=target), open(target, "wb") as out:
                    result = subprocess.run([program(name)] + args, cwd=self.dir, env=self.env(TZ="UTC"),
                                            stdout=out, stderr=subprocess.PIPE, timeout=60)
                    told = (error.replace("%s", name)).encode()
                    self.assertEqual(result.returncode, 1 if failed else 0, result.stderr)
                    self.assertEqual(result.stderr.endswith(told), failed, result.stderr)


class BidirectionalControlsTest(VitrineTestCase):
    """A right-to-left override in a name would make "invoice<U+202E>fdp.exe" read as
    "invoiceexe.pdf": on both pages the controls show as text, and the links still lead to the file."""

    def test_bidirectional_controls_show_as_text_on_both_pages(self):
        name = "invoice\u202efdp.exe"
        path = os.path.join(os.fsencode(self.dir), name.encode())
        with open(path, "wb") as f:
            f.write(b"x")
        # Every control of both kinds: embeddings and overrides, and isolates.
        described = "a\u202ab\u202bc\u202cd\u202de\u2066f\u2067g\u2068h\u2069i"
        self.descriptions(b'"' + name.encode() + b'" ' + described.encode() + b"\r\n")
        shown_description = b"a&lt;U+202A&gt;b&lt;U+202B&gt;c&lt;U+202C&gt;d&lt;U+202D&gt;e&lt;U+2066&gt;f" \
                            b"&lt;U+2067&gt;g&lt;U+2068&gt;h&lt;U+2069&gt;i"
        for style in ("Classic", "Modern"):
            with self.subTest(style):
                self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Style=" + style)
                result = self.vitrine("-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out)
                shown = self.read("index.html")
                self.assertIn(b">invoice&lt;U+202E&gt;fdp.exe<", shown)
                self.assertIn(shown_description, shown)
                self.assertIn(b'href="invoice%E2%80%AEfdp.exe"', shown)
                for control in range(0x202A, 0x202F):
                    self.assertNotIn(chr(control).encode(), shown)
                    self.assertNotIn(b"&#%d;" % control, shown)
                for control in range(0x2066, 0x206A):
                    self.assertNotIn(chr(control).encode(), shown)
                    self.assertNotIn(b"&#%d;" % control, shown)


if __name__ == "__main__":
    unittest.main()
