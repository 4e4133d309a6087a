"""End-to-end tests of vitrine: the real program lists scratch folders; pages, console output, the
checksum list and the configuration file are compared whole, byte for byte.

The program runs with TZ=UTC, so file dates (pinned with os.utime) and the clock texts of a run are
computed here in UTC; the clock texts are those of any second between the start and the end of
the run.
"""
import calendar
import hashlib
import html.parser
import os
import subprocess
import time
import unittest
import urllib.parse

from e2e import ScratchTestCase, program, run, run_on_terminal

BANNER = b"vitrine 1.00 - the folder page generator\r\nCopyright (c) the vitrine tools authors, free software"
HOME_PAGE = b"https://vitrine-tools.example/"
REVISION = b"$Header: vitrine/main.cpp,v 1.0 vitrine tools $"
MAKER_NOTICE = b"vitrine tools, by their authors - https://vitrine-tools.example/"
STORE_REVISION = b"$Id: ini_file.cpp,v 1.1 2026/12/22 vitrine tools $"
HINT = b"vitrine -? for help about commandline options"
EMPTY_DIGEST = hashlib.md5(b"").hexdigest()
PINNED = calendar.timegm((2006, 1, 9, 9, 5, 6))
CRLF = b"\r\n"
# A page an earlier version of vitrine left: a run replaces it, as it replaces no other file.
OLD_PAGE = (b'<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 3.2//EN">\r\n\r\n<html><head>\r\n'
            b'\t<meta name="GENERATOR" content="vitrine 0.90 - the folder page generator\r\n">\r\n'
            b'</head><body>old page</body></html>\r\n')


def thousands(n):
    return f"{n:>3}" if n < 1000 else f"{n:,}".replace(",", ".")


def headline(text):
    return ("----=[ " + text + " ]=-").ljust(78, "-").encode()


def console(*lines):
    return b"".join(line + b"\n" for line in lines)


def banner_lines():
    return BANNER.split(CRLF)


def fatal_report(reason):
    return console(b"", headline("Fatal Error, Vitrine Aborted!"), b"", b"Reason: " + reason)


class Entry:
    """One listed entry as the page should show it."""

    def __init__(self, name, data=b"", folder=False, archive=False, desc=b"", size=None, mtime=PINNED):
        self.name = name
        self.mtime = mtime
        self.data = data
        self.size = len(data) if size is None else size
        self.folder = folder
        self.archive = archive
        self.desc = desc
        # Folders have no checksum.
        self.digest = None if folder else hashlib.md5(data).hexdigest()

    def line(self, md5=True):
        name = self.name.encode()
        target = urllib.parse.quote(name, safe="!$&'()*+,;=").replace("&", "&amp;").encode()
        text = name.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")
        text = text.replace(b'"', b"&quot;")
        size = "n/a" if self.size == 0 or self.name.upper() == "MD5SUMS.MD5" else thousands(self.size)
        picture = b""
        if md5:
            checksum = b"MD5 checksum: " + (self.digest or "n/a").encode() + b"  click here to download!"
            picture = b'<img src="file.gif" ALT="' + checksum + b'" title="' + checksum + b'" border=0>'
        marker = b'<img src="new.gif" ALT="updated/refreshed file!"> ' if self.archive else b""
        desc = b"<small>" + self.desc + b"</small>" if self.desc else b""
        return (b"<br>" + time.strftime("%d.%m.%Y", time.gmtime(self.mtime)).encode() + b"<b>" +
                size.rjust(12).encode() + b"</b>  " + b'<b><a href="' + target + b'">' + picture +
                b'</a>  <a href="' + target + b'">' + text + b"</a> </b>" + marker + desc)


def page(entries, when=None, tz=b"UTC", md5=True, java=True, total=True, title=b"", head=(),
         before=(), after=()):
    """The whole page; `when` is the run's time (struct_time) or None without the last-updated block."""
    lines = [b'<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 3.2//EN">', b"", b"<html><head>",
             b'\t<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">',
             b'\t<meta name="GENERATOR" content="' + BANNER + b'">',
             b'\t<meta name="Author" content="' + REVISION + b'">']
    lines += head
    lines += [b"\t<title>" + title + b"</title>", b"</head>",
              b'<body text="#F0F0F0" bgcolor="#000000" link="#FFFF00" vlink="#C0C0C0" alink="#C0FFC0"'
              b' background="background.gif">']
    if when is not None:
        lines += [b'<hr><center><font face="Arial, Helvetica, sans-serif">',
                  b"<h3>Last Updated: " + datum(when) + b" " + tz + b"  (" + clock_seconds(when) + b")</h3>",
                  b"</font></center><hr>"]
    lines += before
    lines += [b"<pre>"] + [e.line(md5) for e in entries]
    if total:
        size = sum(e.size for e in entries if not e.folder)
        lines.append(b"<hr><br>Total: <b>" + thousands(size).rjust(15).encode() + b"</b>  " +
                     thousands(len(entries)).encode() + b" Files")
    lines += [b"", b'</pre><hr><font size="-1">',
              b'Web page created with <b> <a href="' + HOME_PAGE + b'">' + BANNER + b"</a></b>"]
    if java:
        lines += [b'<SCRIPT language="JavaScript" type="text/javascript">', b"<!--",
                  b'    document.write("<br>This web page is located @ " + document.location);',
                  b"// -->", b"</SCRIPT>", b" - This site requires Java Script enabled! "]
    lines += after
    lines += [b"</font></body></html>", b""]
    return b"".join(line + CRLF for line in lines)


def datum(t):
    return time.strftime("%d.%m.%Y", t).encode()


def clock_seconds(t):
    return b"%02d:%02d:%02d" % (t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)


def long_date(t):
    day = t.tm_mday
    suffix = {1: "st", 2: "nd", 3: "rd"}.get(day, "th")
    return f"{time.strftime('%A', t)}, the {day}{suffix} of {time.strftime('%B', t)} {t.tm_year}".encode()


class Run:
    def __init__(self, result, started, ended):
        self.rc = result.returncode
        self.out = result.stdout
        self.err = result.stderr
        self.times = [time.gmtime(s) for s in range(int(started), int(ended) + 1)]


class VitrineTestCase(ScratchTestCase):
    def ini(self, *lines, folder=None):
        path = os.path.join(folder or self.dir, "vitrine.ini")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"".join(line.encode("latin-1") + CRLF for line in lines))
        return path

    def vitrine(self, *args, **env):
        env.setdefault("TZ", "UTC")
        started = time.time()
        result = run("vitrine", args, cwd=self.dir, env=self.env(**env))
        return Run(result, started, time.time())

    def entry(self, name, data=b"", archive=False, desc=b""):
        self.write(name, data, mtime=PINNED)
        if archive:
            os.setxattr(self.path(name), "user.DOSATTRIB", b"0x20")
        return Entry(name, data, archive=archive, desc=desc)

    def folder(self, name, archive=False):
        os.mkdir(self.path(name))
        os.utime(self.path(name), (PINNED, PINNED))
        if archive:
            os.setxattr(self.path(name), "user.DOSATTRIB", b"0x20")
        return Entry(name, folder=True, archive=archive)

    def descriptions(self, text):
        """A descript.ion as the description tool leaves it: hidden."""
        self.write("descript.ion", text)
        os.setxattr(self.path("descript.ion"), "user.DOSATTRIB", b"0x2")

    def in_listing_order(self, entries):
        order = {name: i for i, name in enumerate(os.listdir(self.dir))}
        return sorted(entries, key=lambda e: order[e.name])

    def using(self, path=None):
        return b"Using config file: " + (path or os.path.join(os.path.realpath(self.dir), "vitrine.ini")).encode()

    def summary(self, entries, seen, name=b"index.html"):
        size = sum(e.size for e in entries if not e.folder)
        return name + b": %d from %d files processed! " % (len(entries), seen) + thousands(size).encode() + \
            b" bytes. Good Bye!"

    def assertOneOf(self, actual, candidates):
        """The output of a run equals what one of the seconds of the run gives."""
        if actual not in candidates:
            self.assertEqual(actual, candidates[-1])


class ListingTest(VitrineTestCase):
    def fixture(self):
        self.ini("[vitrine]", "output=index.html", "Title=Fixture <b>files</b>", "Exclude01=vitrine.ini")
        files = [
            self.entry("empty.dat"),
            self.entry("small.txt", b"s" * 999, archive=True, desc=b"A <i>small</i> file"),
            self.entry("big.bin", (bytes(range(256)) * 4823)[:1234567], desc=b"big one"),
            self.entry("Mixed Case.TXT", b"hello", desc=b"Any case"),
        ]
        sub = self.folder("sub", archive=True)
        self.write("sub/inner.txt", b"not listed")
        os.utime(self.path("sub"), (PINNED, PINNED))
        self.write(".hidden", b"never listed")
        self.descriptions(b'"small.txt" A <i>small</i> file\r\nbig.bin  big one\r\n"mixed case.txt" Any case\r\n'
                          b'"sub" a folder\r\n')
        sub.desc = b"a folder"
        return files, sub

    def test_page_and_console_with_each_option(self):
        files, sub = self.fixture()
        # (options, lists folders, last-updated block, checksums, script remark, totals)
        table = [
            ((), False, True, True, True, True),
            (("-Dir",), True, True, True, True, True),
            (("-NoLastUpdate",), False, False, True, True, True),
            (("-NoJava",), False, True, True, False, True),
            (("-NoMD5",), False, True, False, True, True),
            (("-NoTotal",), False, True, True, True, False),
            (("/dir", "-NOJAVA", "/nototal", "-nomd5", "-nolastupdate"), True, False, False, False, False),
        ]
        for options, folders, last_update, md5, java, total in table:
            with self.subTest(options=options):
                if os.path.exists(self.path("index.html")):
                    os.remove(self.path("index.html"))
                result = self.vitrine(*options)
                listed = self.in_listing_order(files + ([sub] if folders else []))
                self.assertEqual(result.rc, 0, result.out)
                self.assertEqual(result.err, b"")
                # Seen besides the listed entries: vitrine.ini and the new page.
                self.assertEqual(result.out, console(*banner_lines(), HINT, self.using(),
                                                     self.summary(listed, len(listed) + 2)))
                pages = [page(listed, t if last_update else None, md5=md5, java=java, total=total,
                              title=b"Fixture <b>files</b>") for t in result.times]
                self.assertOneOf(self.read("index.html"), pages)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".index.html")], [])

    def test_page_alone_on_standard_output(self):
        self.ini("[vitrine]", "output=", "Exclude01=vitrine.ini")
        one = self.entry("one.txt", b"1")
        # The checksum list's notes come before the page is started; they go to standard error too.
        result = self.vitrine("-NoLastUpdate", "-NoMD5", "-md5sum")
        self.assertEqual(result.rc, 0)
        checksum_list = Entry("md5sums.md5", CRLF, desc=b"MD5 checksums of this folder",
                              mtime=os.stat(self.path("md5sums.md5")).st_mtime)
        listed = self.in_listing_order([one, checksum_list])
        self.assertEqual(result.out, page(listed, md5=False))
        self.assertEqual(result.err, console(*banner_lines(), HINT, self.using(),
                                             b"md5sums.md5:  [desc added] [done]",
                                             self.summary(listed, 3, name=b"")))
        self.assertEqual(sorted(os.listdir(self.dir)), ["descript.ion", "md5sums.md5", "one.txt", "vitrine.ini"])
        # A run that ends early leaves standard output empty: nothing of the page was written out.
        self.ini("[vitrine]", "output=", "TextAtEnd0=INCLUDE=missing.txt")
        failed = self.vitrine()
        self.assertEqual((failed.rc, failed.out), (1, b""))
        self.assertEqual(failed.err, console(*banner_lines(), HINT, self.using()) +
                         fatal_report(b"Include file missing.txt not found!"))
        # A page that cannot be written out whole is a failure, not a run that ended well.
        self.ini("[vitrine]", "output=")
        with open("/dev/full", "wb") as full:
            unwritten = subprocess.run([program("vitrine")], cwd=self.dir, env=self.env(TZ="UTC"),
                                       stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(unwritten.returncode, 1)
        self.assertTrue(unwritten.stderr.endswith(b"ERROR: Can not create , aborting! (No space left on device)\n"),
                        unwritten.stderr)

    def test_empty_folder_with_the_configuration_in_the_home_folder(self):
        ini = self.ini("[vitrine]", "output=index.html", folder=os.path.join(self.home, ".config"))
        result = self.vitrine()
        self.assertEqual(result.rc, 0)
        self.assertEqual(result.out, console(*banner_lines(), HINT, self.using(ini),
                                             b"index.html: 0 from 1 files processed!   0 bytes. Good Bye!"))
        content = self.read("index.html")
        self.assertIn(b"<pre>\r\n<hr><br>Total: <b>" + b" " * 14 + b"0</b>    0 Files\r\n", content)
        self.assertOneOf(content, [page([], t) for t in result.times])
        # Without TZ, nothing stands between the date's blank and the two before the time.
        unset = self.vitrine(TZ=None)
        self.assertEqual(unset.rc, 0)
        self.assertRegex(self.read("index.html"),
                         rb"\r\n<h3>Last Updated: \d\d\.\d\d\.\d{4}   \(\d\d:\d\d:\d[02468]\)</h3>\r\n")

    def test_where_the_configuration_is_found(self):
        xdg = os.path.join(self.root, "xdg")
        on_path = os.path.join(self.root, "tools")
        for folder in (xdg, on_path, os.path.join(self.home, ".config")):
            self.ini("[vitrine]", "output=", folder=folder)
        self.ini("[vitrine]", "output=")
        # (configuration files left in place, environment, the one used)
        table = [
            ((self.dir, xdg, on_path), {"XDG_CONFIG_HOME": xdg, "PATH": on_path + ":/usr/bin"}, self.dir),
            ((xdg, on_path), {"XDG_CONFIG_HOME": xdg, "PATH": on_path + ":/usr/bin"}, on_path),
            ((xdg,), {"XDG_CONFIG_HOME": xdg}, xdg),
            ((), {}, os.path.join(self.home, ".config")),
        ]
        for keep, env, used in table:
            with self.subTest(used=used):
                for folder in (self.dir, xdg, on_path):
                    if folder not in keep and os.path.exists(os.path.join(folder, "vitrine.ini")):
                        os.rename(os.path.join(folder, "vitrine.ini"), os.path.join(folder, "vitrine.off"))
                result = self.vitrine("-?", **env)
                self.assertEqual(result.rc, 0)
                self.assertIn(self.using(os.path.join(os.path.realpath(used), "vitrine.ini")) + b"\n", result.out)

    def test_exclusions(self):
        # (file, configuration line, listed)
        table = [
            ("A.txt", "Exclude01=a.TXT", False),         # whole names, without regard to case
            ("ten.txt", "Exclude0A=ten.txt", False),     # the tenth key
            ("sixteen.txt", "Exclude10=sixteen.txt", False),
            ("fifty.txt", "Exclude32=FIFTY.TXT", False),  # the last one read
            ("fiftyone.txt", "Exclude33=fiftyone.txt", False),  # no limit of 50
            ("one.txt", "Exclude1=one.txt", False),      # any number of digits
            ("star.txt", "Exclude02=s*.t?t", False),     # masks
            ("stars.md", "", True),
            ("lead.txt", "Exclude03=  lead.txt", False),  # blanks after "=" are no part of it
            ("trail.txt", "Exclude04=trail.txt \t ", False),
            ("index.html", "", False),                   # the page's own old file
            ("vitrine.ini", "", True),                   # the configuration is not excluded by itself
        ]
        self.ini("[vitrine]", "output=index.html", *[line for _, line, _ in table if line])
        entries = {name: self.entry(name, OLD_PAGE if name == "index.html" else name.encode())
                   for name, _, _ in table if name != "vitrine.ini"}
        os.utime(self.path("vitrine.ini"), (PINNED, PINNED))
        entries["vitrine.ini"] = Entry("vitrine.ini", self.read("vitrine.ini"))
        result = self.vitrine("-NoLastUpdate", "-NoMD5")
        self.assertEqual(result.rc, 0)
        listed = self.in_listing_order([entries[name] for name, _, shown in table if shown])
        self.assertEqual(self.read("index.html"), page(listed, md5=False))
        self.assertIn(self.summary(listed, len(table)), result.out)

    def test_a_new_page_counts_as_seen_where_the_search_would_meet_it(self):
        os.mkdir(self.path("sub"))
        # (output, seen: vitrine.ini and the new page when it lies here, unhidden)
        table = [("index.html", 2), ("./index.html", 2), ("sub/index.html", 1), (".page.html", 1)]
        for output, seen in table:
            with self.subTest(output=output):
                self.ini("[vitrine]", "output=" + output, "Exclude01=vitrine.ini")
                result = self.vitrine()
                self.assertEqual(result.rc, 0)
                self.assertIn(b"\n" + output.encode() + b": 0 from %d files processed!" % seen, result.out)
                os.remove(self.path(output))

    def test_sort_orders(self):
        day = 86400
        # (name, size, days after the pinned date)
        files = {name: Entry(name, b"x" * size, mtime=PINNED + days * day)
                 for name, size, days in (("file10.txt", 300, 3), ("file2.txt", 20, 1), ("File1.txt", 20, 5),
                                          ("alpha.txt", 4000, 3), ("Beta.txt", 1, 2))}
        for e in files.values():
            self.write(e.name, e.data, mtime=e.mtime)
        folder_order = [e.name for e in self.in_listing_order(list(files.values()))]
        # (configuration line, listed names)
        table = [
            ("Sort=Name", ["alpha.txt", "Beta.txt", "File1.txt", "file2.txt", "file10.txt"]),
            ("Sort=Date", ["File1.txt", "alpha.txt", "file10.txt", "Beta.txt", "file2.txt"]),
            ("Sort=Size", ["alpha.txt", "file10.txt", "File1.txt", "file2.txt", "Beta.txt"]),
            ("Sort=size ", ["alpha.txt", "file10.txt", "File1.txt", "file2.txt", "Beta.txt"]),
            ("Sort=Type", folder_order),
            ("", folder_order),
        ]
        for line, names in table:
            with self.subTest(line=line):
                self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", line)
                result = self.vitrine("-NoLastUpdate")
                self.assertEqual(result.rc, 0)
                self.assertEqual(self.read("index.html"), page([files[name] for name in names]))

    def test_sizes_beyond_32_bits(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        listed = []
        for name, size in (("dvd.iso", 5 * 2 ** 30), ("archive.tar", 10 ** 12)):
            try:
                with open(self.path(name), "wb") as f:
                    f.truncate(size)
            except OSError as error:
                self.skipTest(f"no sparse files of {size} bytes here: {error}")
            os.utime(self.path(name), (PINNED, PINNED))
            listed.append(Entry(name, size=size))
        result = self.vitrine("-NoMD5", "-NoLastUpdate")
        self.assertEqual(result.rc, 0)
        content = self.read("index.html")
        self.assertEqual(content, page(self.in_listing_order(listed), md5=False))
        self.assertIn(b"<b>5.368.709.120</b>", content)
        self.assertIn(b"<hr><br>Total: <b>1.005.368.709.120</b>    2 Files", content)
        self.assertIn(b"index.html: 2 from 4 files processed! 1.005.368.709.120 bytes. Good Bye!", result.out)

    def test_names_cannot_change_the_page(self):
        names = ['a<b>.txt', 'q"uote.txt', "amp&er.txt", "hash#1.txt", "pct%41.txt", "sp ace.txt",
                 "gr\u00fc\u00dfe.txt", "<script>alert(1)", "javascript:alert(1)", "x' onclick='y",
                 "what?.txt", "<&" * 127 + "x"]  # the last one: 255 bytes, three times as long on the page
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        for name in names:
            self.entry(name, name.encode())
        result = self.vitrine("-NoJava")
        self.assertEqual(result.rc, 0)

        class Links(html.parser.HTMLParser):
            def __init__(self):
                super().__init__()
                self.tags, self.links, self.texts, self.pictures, self.current = [], [], [], [], None

            def handle_starttag(self, tag, attrs):
                self.tags.append(tag)
                if tag == "img":
                    self.pictures.append(dict(attrs))
                if tag == "a":
                    self.links.append(dict(attrs)["href"])
                    self.current = ""

            def handle_data(self, data):
                if self.current is not None:
                    self.current += data

            def handle_endtag(self, tag):
                if tag == "a":
                    self.texts.append(self.current)
                    self.current = None

        parser = Links()
        parser.feed(self.read("index.html").decode("latin-1"))
        self.assertEqual(set(parser.tags), {"html", "head", "meta", "title", "body", "hr", "center", "font",
                                            "h3", "pre", "br", "b", "a", "img"})
        self.assertEqual(parser.tags.count("a"), 2 * len(names) + 1)
        requested = [urllib.parse.unquote(href) for href in parser.links[:-1]]
        self.assertEqual(sorted(requested), sorted(names * 2))
        for href in parser.links[:-1]:
            self.assertEqual(urllib.parse.urlsplit(href).path, href)  # no scheme, query or fragment
        # The page is declared ISO-8859-1; what a browser shows is each name itself.
        self.assertEqual(sorted(parser.texts[1:-1:2]), sorted(names))
        # On hover, each checksum picture shows its name's checksum.
        self.assertEqual(sorted(p["title"] for p in parser.pictures),
                         sorted("MD5 checksum: " + hashlib.md5(name.encode()).hexdigest() + "  click here to download!"
                                for name in names))
        self.assertEqual([p["title"] for p in parser.pictures], [p["alt"] for p in parser.pictures])


class ConfigurationTest(VitrineTestCase):
    def test_configuration_file_after_a_run(self):
        self.ini("[vitrine]", "output=index.html", "LastRun=01.01.2000", "")
        self.write("index.html", OLD_PAGE)
        os.chmod(self.path("index.html"), 0o604)
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0)
        expected = [b"".join(line + CRLF for line in [
            b"[vitrine]", b"output=index.html", b"", b"LastRun=" + datum(t), b"[ABOUTQUILLON]",
            b"vitrine_About=Last modification to this file was on " + long_date(t) + b" at " +
            time.strftime("%H:%M", t).encode() + b"h by vitrine",
            b"vitrine_Copyright=" + MAKER_NOTICE, b"vitrine_CVS=" + STORE_REVISION]) for t in result.times]
        self.assertOneOf(self.read("vitrine.ini"), expected)
        # The old page is replaced whole and keeps its permissions; it was seen, not listed.
        self.assertEqual(os.stat(self.path("index.html")).st_mode & 0o777, 0o604)
        self.assertNotIn(b"old page", self.read("index.html"))
        self.assertIn(b"index.html: 1 from 2 files processed!", result.out)

    def test_help_and_fatal_errors(self):
        ini_lines = ["[vitrine]", "output=index.html"]
        help_screen = console(b"", headline("Options"), b"",
                              b"-?  -h             This help screen :)",
                              b"-Dir               Add also subdirectories",
                              b'-NoLastUpdate      Do NOT include "last updated" in output',
                              b"-NoJava            Do NOT include JavaScript remark in output",
                              b"-NoMD5             Do NOT calculate and add MD5 checksums + icons",
                              b"-NoTotal           Do NOT include total files and size count in output",
                              b"-md5sum            Create an additionally MD5 checksum file (md5sums.md5)",
                              b"-sha256sum         Create an additionally SHA-256 checksum file (SHA256SUMS)",
                              b"-sha512sum         Create an additionally SHA-512 checksum file (SHA512SUMS)",
                              b"-b2sum             Create an additionally BLAKE2b checksum file (B2SUMS)",
                              b"-NoCache           Read every file for its MD5 checksum, without the digest cache",
                              b"-Tree              The folder and every folder below it, a page in each",
                              b"-Watch             A run, then another whenever a listed folder changes",
                              b"-Force             Replace also pages and checksum files vitrine did not write",
                              b"-Check             Verify the files named by the checksum lists, write nothing",
                              b"-Json              With -Check: the outcomes as JSON on standard output",
                              b"-Strict            With -Check: files in no checksum list fail the check",
                              b"-q  --quiet        Only errors, warnings and the summary line",
                              b"-n  --dry-run      Write nothing, tell what would be written",
                              b"--init             Write a commented vitrine.ini here to start from",
                              b"--help             All options, settings and exit codes")
        not_found = fatal_report(b"vitrine.ini: INI file not found, aborting!")
        # (configuration lines or None, options, console after the banner and hint, exit code)
        table = [
            (None, (), not_found, 1),
            (None, ("-?",), help_screen, 0),  # the help screen needs no configuration
            (ini_lines, ("-?",), console(self.using()) + help_screen, 0),
            (ini_lines, ("/H",), console(self.using()) + help_screen, 0),
            (["[vitrine]", "output=missing/index.html"], (),
             console(self.using(), b"ERROR: Can not create missing/index.html, aborting! (No such file or directory)"), 1),
            (["[vitrine]", "output=sub"], (), console(self.using(), b"ERROR: Can not create sub, aborting! (Is a directory)"), 1),
        ]
        os.mkdir(self.path("sub"))
        for lines, options, expected, code in table:
            with self.subTest(lines=lines, options=options):
                if lines is None:
                    if os.path.exists(self.path("vitrine.ini")):
                        os.remove(self.path("vitrine.ini"))
                else:
                    self.ini(*lines)
                before = sorted(os.listdir(self.dir))
                ini_before = self.read("vitrine.ini") if lines else None
                result = self.vitrine(*options)
                self.assertEqual((result.rc, result.out), (code, console(*banner_lines(), HINT) + expected))
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                if lines:
                    self.assertEqual(self.read("vitrine.ini"), ini_before)


class TextBlockTest(VitrineTestCase):
    def test_configured_lines_and_include_files(self):
        self.write("inc.txt", b"line one\r\n\r\n   indented\r\n   \r\nINCLUDE=other.txt\nlf line\n<b>markup</b>")
        self.write("empty.txt", b"\r\n\r\n")
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=inc.txt",
                 "Exclude03=empty.txt",
                 "HeaderF=last of the head",
                 "Header0=plain head line",
                 "Header1=   leading blanks go",
                 "Header2=\ttab stays",
                 "Header3=include=inc.txt",
                 "Header4=\tINCLUDE=inc.txt",
                 "Header5=text INCLUDE=inc.txt",
                 "Header6=  InClUdE=INC.TXT",
                 "Header7=INCLUDE=empty.txt",
                 "HeaderA=after nine",
                 "Header10=never read",
                 "TextBefore0=<h2>before</h2>",
                 "TextBeforeF=INCLUDE=inc.txt",
                 "TextAtEnd9=<p>at the end</p>")
        included = [b"  line one", b"     indented", b"     ", b"  INCLUDE=other.txt", b"  lf line",
                    b"  <b>markup</b>"]
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        head = ([b"\tplain head line", b"\tleading blanks go", b"\t\ttab stays"] + included +
                [b"\t\tINCLUDE=inc.txt", b"\ttext INCLUDE=inc.txt"] + included +
                [b"\tafter nine", b"\tlast of the head"])
        self.assertEqual(self.read("index.html"),
                         page([], head=head, before=[b"\t<h2>before</h2>"] + included, after=[b"\t<p>at the end</p>"]))

    def test_include_failures_leave_the_old_page(self):
        os.mkdir(self.path("folder"))
        # (value, reason)
        table = [
            ("INCLUDE=missing.txt", b"Include file missing.txt not found!"),
            ("INCLUDE=", b"Include file  not found!"),
            ("include=wild*.txt", b"Include file wild*.txt not found!"),
            ("INCLUDE=folder", b"Can not open include file folder"),
        ]
        for value, reason in table:
            with self.subTest(value=value):
                self.ini("[vitrine]", "output=index.html", "LastRun=01.01.2000", "TextAtEnd0=" + value)
                self.write("index.html", OLD_PAGE)
                ini_before = self.read("vitrine.ini")
                result = self.vitrine()
                self.assertEqual(result.rc, 1)
                self.assertEqual(result.out, console(*banner_lines(), HINT, self.using()) + fatal_report(reason))
                self.assertEqual(self.read("index.html"), OLD_PAGE)
                self.assertEqual(self.read("vitrine.ini"), ini_before)
                self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "index.html", "vitrine.ini"])


class Shown(html.parser.HTMLParser):
    """What a browser shows of the page's title, of each <small> description and of each <h2>: the
    page is declared ISO-8859-1, which browsers read as code page 1252; <br> is a line break."""

    def __init__(self, page):
        super().__init__(convert_charrefs=True)
        self.texts = {"title": [], "small": [], "h2": []}
        self.current = None
        self.feed(page.decode("cp1252", "replace"))
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag in self.texts:
            self.current = tag
            self.texts[tag].append("")
        elif tag == "br" and self.current:
            self.texts[self.current][-1] += "\n"

    def handle_endtag(self, tag):
        if tag == self.current:
            self.current = None

    def handle_data(self, data):
        if self.current:
            self.texts[self.current][-1] += data


class TextAsWrittenTest(VitrineTestCase):
    # (text in the file, on the page, what a browser shows)
    TEXTS = [
        ("Caf\u00e9 downloads \u2013 \u20ac5".encode(), b"Caf&#233; downloads &#8211; &#8364;5",
         "Caf\u00e9 downloads \u2013 \u20ac5"),
        ("\u65e5\u672c\u8a9e \U0001F600 ok".encode(), b"&#26085;&#26412;&#35486; &#128512; ok",
         "\u65e5\u672c\u8a9e \U0001F600 ok"),
        (b"Caf\xe9 \x805 \x93q\x94", b"Caf\xe9 \x805 \x93q\x94", "Caf\u00e9 \u20ac5 \u201cq\u201d"),  # code page 1252
        (b"Caf\xc3\xa9 caf\xe9", b"Caf\xc3\xa9 caf\xe9", "Caf\u00c3\u00a9 caf\u00e9"),  # mixed: its bytes
        ("<i>Gr\u00fc\u00dfe</i> &amp; more".encode(), b"<i>Gr&#252;&#223;e</i> &amp; more", "Gr\u00fc\u00dfe & more"),
    ]

    def test_configured_included_and_described_text(self):
        for case, (text, on_page, shown) in enumerate(self.TEXTS):
            with self.subTest(text=text):
                self.dir = os.path.join(self.root, "case%d" % case)
                os.mkdir(self.dir)
                with open(self.path("vitrine.ini"), "wb") as f:
                    f.write(b"[vitrine]\r\noutput=index.html\r\nExclude01=vitrine.ini\r\nExclude02=inc.txt\r\n"
                            b"Title=" + text + b"\r\nTextBefore0=<h2>" + text + b"</h2>\r\n"
                            b"TextBefore1=INCLUDE=inc.txt\r\n")
                # The include file as an editor saves it: a byte-order mark before the first line.
                self.write("inc.txt", b"\xef\xbb\xbf<h2>" + text + b"</h2>\n<h2>" + text + b"</h2>\n")
                entry = self.entry("a.txt", b"A", desc=on_page)
                self.descriptions(b'"a.txt" ' + text + b"\r\n")
                result = self.vitrine("-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out)
                h2 = b"<h2>" + on_page + b"</h2>"
                written = self.read("index.html")
                self.assertEqual(written, page([entry], title=on_page, before=[b"\t" + h2, b"  " + h2, b"  " + h2]))
                self.assertEqual(Shown(written).texts, {"title": [shown], "small": [shown], "h2": [shown] * 3})

    def test_multi_line_entries(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        # (description as stored, on the page, what a browser shows)
        table = {
            "one.txt": (b"just one line\x04\xc2", b"just one line", "just one line"),
            "three.txt": (b"first\\nsecond\\n<b>third</b>\x04\xc2", b"first<br>second<br><b>third</b>",
                          "first\nsecond\nthird"),
            # The line of cp1252.txt makes the file one of code page 1252: the UTF-8 bytes of this
            # line are read as its characters, as describe -get reads them.
            "utf8.txt": ("Gr\u00f6\u00dfe\\n\u20ac5".encode() + b"\x04\xc2",
                         b"Gr&#195;&#182;&#195;&#376;e<br>&#226;&#8218;&#172;5", "Gr\u00c3\u00b6\u00c3\u0178e\n\u00e2\u201a\u00ac5"),
            "cp1252.txt": (b"Gr\xf6\xdfe\\n\x805\x04\xc2", b"Gr\xf6\xdfe<br>\x805", "Gr\u00f6\u00dfe\n\u20ac5"),
            "plain.txt": (b"C:\\new\\notes", b"C:\\new\\notes", "C:\\new\\notes"),  # no marker: as it is
            # Far beyond 255 bytes, as such entries often are: shown whole.
            "long.txt": (b"a" * 300 + b"\\n" + b"b" * 150 + b"\x04\xc2", b"a" * 300 + b"<br>" + b"b" * 150,
                         "a" * 300 + "\n" + "b" * 150),
        }
        entries = [self.entry(name, name.encode(), desc=on_page) for name, (_, on_page, _) in table.items()]
        self.descriptions(b"".join(b'"' + name.encode() + b'" ' + stored + b"\r\n"
                                   for name, (stored, _, _) in table.items()))
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        written = self.read("index.html")
        ordered = self.in_listing_order(entries)
        self.assertEqual(written, page(ordered))
        self.assertEqual(Shown(written).texts["small"], [table[e.name][2] for e in ordered])
        # The stored entry stays as it was, marker and all: outside a UTF-8 locale -get writes its
        # bytes.
        for name, (stored, _, _) in table.items():
            got = run("describe", ["-get", name], cwd=self.dir, env=self.env(LC_ALL="C"))
            self.assertEqual(got.stdout, stored)


class ChecksumListTest(VitrineTestCase):
    def test_checksum_list_and_its_description(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        files = [self.entry("a.txt", b"alpha", desc=b"the first"), self.entry("with blank.txt", b"beta"),
                 self.entry("empty.dat")]
        sub = self.folder("sub")
        self.descriptions(b'"a.txt" the first\r\n')
        # (an older list and page, listed folders, console note)
        for older, folders, note in ((False, True, b""), (True, False, b" [old erased]")):
            with self.subTest(older_list=older):
                # What is listed is the older list, or the first list with its empty line alone.
                listed_list = self.read("md5sums.md5") if older else CRLF
                result = self.vitrine("-md5sum", "-NoLastUpdate", *(["-Dir"] if folders else []))
                self.assertEqual(result.rc, 0, result.out)
                # The list, listed itself, and folders have no checksum and no line in the list.
                listed, lines = [], CRLF
                for e in self.in_listing_order(files + [sub] * folders + [Entry("md5sums.md5")]):
                    if e.name == "md5sums.md5":
                        e = Entry("md5sums.md5", listed_list, desc=b"MD5 checksums of this folder",
                                  mtime=os.stat(self.path("md5sums.md5")).st_mtime)
                        e.digest = None
                    elif e.digest:
                        lines += e.digest.encode() + b" " + e.name.encode() + CRLF
                    listed.append(e)
                self.assertEqual(self.read("md5sums.md5"), lines)
                self.assertEqual(self.read("index.html"), page(listed))
                # The page counts as seen whether it is new (the first run) or replaces an old one.
                self.assertEqual(result.out, console(*banner_lines(), HINT, self.using(),
                                                     b"md5sums.md5: " + note + b" [desc added] [done]",
                                                     self.summary(listed, len(listed) + 2)))
                self.assertEqual(self.read("descript.ion"),
                                 b'"a.txt" the first\r\n"md5sums.md5" MD5 checksums of this folder\r\n')
                # GNU md5sum takes the single blank and the CR LF line ends.
                check = subprocess.run(["md5sum", "--strict", "-c", "md5sums.md5"], cwd=self.dir,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual((check.returncode, sorted(check.stdout.splitlines())),
                                 (0, [b"a.txt: OK", b"empty.dat: OK", b"with blank.txt: OK"]))

    def test_list_without_checksums_and_when_the_page_fails(self):
        self.entry("a.txt", b"alpha")
        # -NoMD5 takes the checksums off the page alone: the list is whole and described.
        self.ini("[vitrine]", "output=index.html")
        result = self.vitrine("-md5sum", "-NoMD5", "-NoLastUpdate")
        self.assertEqual(result.rc, 0)
        self.assertEqual(self.read("md5sums.md5"), CRLF + hashlib.md5(b"alpha").hexdigest().encode() + b" a.txt" + CRLF)
        self.assertEqual(self.read("descript.ion"), b'"md5sums.md5" MD5 checksums of this folder\r\n')
        self.assertEqual(os.getxattr(self.path("descript.ion"), "user.DOSATTRIB"), b"0x2")
        self.assertNotIn(hashlib.md5(b"alpha").hexdigest().encode(), self.read("index.html"))
        # A run whose page cannot be made publishes no list of no line: the first list and its
        # description go again.
        os.remove(self.path("md5sums.md5"))
        os.remove(self.path("descript.ion"))
        self.ini("[vitrine]", "output=missing/index.html")
        self.assertEqual(self.vitrine("-md5sum").rc, 1)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "index.html", "vitrine.ini"])

    def test_list_that_cannot_be_written_does_not_stop_the_run(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        a = self.entry("a.txt", b"alpha")
        target = os.path.join(self.root, "elsewhere.md5")
        with open(target, "wb") as f:
            f.write(b"kept")
        # (what stands under the list's name, the reason told) -- neither is erased nor written.
        for make, reason in ((lambda: os.mkdir(self.path("md5sums.md5")), b"Is a directory"),
                             (lambda: os.symlink(target, self.path("md5sums.md5")), b"it is a symbolic link")):
            with self.subTest(reason=reason):
                make()
                result = self.vitrine("-md5sum", "-NoLastUpdate", "-NoMD5")
                # The page is made all the same, but the run does not end as if the list were in place.
                self.assertEqual(result.rc, 2)
                self.assertEqual(result.out.split(b"\n")[4], b"md5sums.md5:  [fwrite error!] (" + reason +
                                 b") [fclose error!] [desc added] [append error!] [done]")
                if os.path.islink(self.path("md5sums.md5")):
                    self.assertEqual(self.read(target), b"kept")
                    os.remove(self.path("md5sums.md5"))
                else:
                    self.assertEqual(self.read("index.html"), page([a], md5=False))
                    os.rmdir(self.path("md5sums.md5"))


class ProgressTest(VitrineTestCase):
    def test_progress_text_only_on_a_terminal(self):
        long_name = "abcdefghij" * 5 + "klmnopqrs"  # 59 characters
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Exclude02=secret.txt")
        self.entry(long_name, b"x" * 1234)
        self.entry("secret.txt", b"s")
        self.entry("\x1b]2;owned\x07\x1b[31mred\u00e9.txt", b"xy")
        rc, out = run_on_terminal([program("vitrine"), "-NoMD5"], self.dir, self.env(TZ="UTC"))
        self.assertEqual(rc, 0)
        fitted = (long_name[:3] + ".." + long_name[-53:]).encode()
        self.assertIn(b"Adding: " + fitted + b"  1.234\r", out)
        self.assertNotIn(b"secret", out)
        # Control characters of a name never reach the terminal; its UTF-8 characters do.
        self.assertIn(b"Adding: ?]2;owned??[31mred\xc3\xa9.txt    2\r", out)
        self.assertNotIn(b"owned\x07", out)
        self.assertNotIn(b"\x1b[31m", out)
        self.assertIn(b"index.html: 2 from 5 files processed!", out)


if __name__ == "__main__":
    unittest.main()
