"""vitrine.ini: its write-back at the end of a run, where it may be read and what it may name, its
size, the length of its values and path, and the code page a folder's own file sets."""
import fcntl
import os
import resource
import subprocess
import time
import unittest

import e2e

SECRET = b"SECRET LINE OF THE RUNNER"


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


class ConfigTestCase(e2e.ScratchTestCase):
    def setUp(self):
        super().setUp()
        # Another user must be able to reach the scratch folder.
        os.chmod(self.root, 0o755)

    def vitrine(self, *args, env=None, as_nobody=False, **extra):
        command = [e2e.program("vitrine"), "-NoLastUpdate"] + list(args)
        if as_nobody:
            command = e2e.as_nobody(command)
        return subprocess.run(command, cwd=self.dir, env=env or self.env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **extra)


class CodePageTest(ConfigTestCase):
    def test_each_folder_of_a_tree_uses_its_own_code_page(self):
        hello_1251 = b"\xcf\xf0\xe8\xe2\xe5\xf2"
        hello_refs = b"&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;"
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"CodePage=1251"))
        for folder in ("", "inherits/"):
            self.write(folder + "hello.txt", b"x")
            self.write(folder + "descript.ion", crlf(b"hello.txt " + hello_1251))
        self.write("west/vitrine.ini", crlf(b"[vitrine]", b"CodePage=1252"))
        self.write("west/cafe.txt", b"x")
        self.write("west/descript.ion", crlf(b"cafe.txt Caf\xe9 " + hello_1251))
        result = self.vitrine("-Tree")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for page in ("index.html", "inherits/index.html"):
            self.assertIn(b">hello.txt</a>", self.read(page))
            self.assertIn(hello_refs, self.read(page), page)
        west = self.read("west/index.html")
        self.assertIn(b"Caf\xe9 " + hello_1251, west)
        self.assertNotIn(b"&#", west)

    def test_a_tab_in_a_description_shows_as_a_blank(self):
        self.write("vitrine.ini", crlf(b"[vitrine]", b"output=index.html", b"TextBefore0=<p>\tkept</p>"))
        self.write("port.zip", b"x")
        self.write("descript.ion", crlf(b"port.zip Description:\tA 32-bit port\x01"))
        result = self.vitrine()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        page = self.read("index.html")
        self.assertIn(b"<small>Description: A 32-bit port?</small>", page)
        self.assertIn(b"\r\n\t<p>\tkept</p>\r\n", page)


if __name__ == "__main__":
    unittest.main()
