"""A folder of ordinary and odd entries listed on the modern page, for the tests of that page in a
parser and in a browser."""
import os
import sys

import e2e

# Debian's python3-html5lib and python3-selenium, for a Python of the same version that is not
# Debian's own.
DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"
if os.path.isdir(DEBIAN_PACKAGES) and DEBIAN_PACKAGES not in sys.path:
    sys.path.append(DEBIAN_PACKAGES)

PINNED = 1798140126  # 2026-12-24 19:22:06 UTC
CRLF = b"\r\n"

# name (bytes) -> (content, description as descript.ion holds it, archive bit)
FILES = {
    b"readme.txt": (b"read me\n", b"Read me first", False),
    b"big.bin": (b"\0" * 1500000, b"A big one", True),
    b"file2.txt": (b"22", b"", False),
    b"file10.txt": (b"1010101010", b"", False),
    b"<b>&\"quoted\" it's.txt": (b"markup", b"", False),
    b"hash#1 100%.txt": (b"hash", b"<i>not markup</i> & more", False),
    "café ünï 日本.txt".encode(): (b"utf8", "Größe – UTF-8".encode(), False),
    # A name of code page 1252 without a description: its line would make descript.ion a file of
    # the code page, and the UTF-8 description above would read as that code page's characters.
    b"caf\xe9-1252.txt": (b"1252", b"", False),
    b"long.txt": (b"x" * 3000, b"line one\\n" + b"unbreakable" * 12 + b"\x04\xc2", False),
}
FOLDERS = [b"docs"]


def shown(name):
    """A name as the page shows it: UTF-8, or else code page 1252."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return name.decode("cp1252")


class ModernSiteTestCase(e2e.ScratchTestCase):
    def make_site(self, *ini, options=("-md5sum", "-Dir"), sort="Name"):
        os.chmod(self.root, 0o755)
        for name, (data, _, archive) in FILES.items():
            path = os.path.join(self.dir.encode(), name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (PINNED, PINNED))
            if archive:
                os.setxattr(path, "user.DOSATTRIB", b"0x20")
        for name in FOLDERS:
            os.mkdir(os.path.join(self.dir.encode(), name))
        lines = b"".join(b'"' + name + b'" ' + desc + CRLF for name, (_, desc, _) in FILES.items()
                         if desc and b'"' not in name)
        self.write("descript.ion", lines)
        os.setxattr(self.path("descript.ion"), "user.DOSATTRIB", b"0x2")
        self.write("vitrine.ini", b"".join(l.encode() + CRLF for l in [
            "[vitrine]", "output=index.html", "Title=Odd & ordinary", "Style=Modern", "Json=index.json",
            "Sort=" + sort, "Exclude01=vitrine.ini", "Exclude02=descript.ion"] + list(ini)))
        result = e2e.run("vitrine", list(options), cwd=self.dir, env=self.env(TZ="UTC"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def page_url(self):
        return "file://" + self.path("index.html")
