"""The modern page and the entry index read by a strict HTML5 parser: names and descriptions show
as written, every link resolves, and the index agrees with the page and the checksum list."""
import datetime
import hashlib
import json
import os
import unittest
import urllib.parse

import e2e
from modern_site import FILES, FOLDERS, PINNED, ModernSiteTestCase, shown

import html5lib


def parse(data):
    """The page's document; html5lib's strict mode raises on the first parse error."""
    return html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)


def text(element):
    return "".join(element.itertext())


class Row:
    def __init__(self, tr):
        cells = tr.findall("td")
        link = cells[0].find("a")
        self.folder = tr.get("class") == "d"
        self.href = link.get("href")
        self.name = text(link)
        self.updated = cells[0].find("span") is not None
        self.size = int(cells[1].get("data-v"))
        self.time = cells[2].find("time").get("datetime")
        self.description = text(cells[3])
        self.lines = len(cells[3].findall("br")) + 1
        code = cells[4].find("code")
        self.md5 = code.text if code is not None else None


class ModernPageTest(ModernSiteTestCase):
    def rows(self):
        document = parse(self.read("index.html"))
        return document, [Row(tr) for tr in document.find("body").iter("tr") if tr.find("td") is not None]

    def test_names_and_descriptions_show_as_written_and_every_link_resolves(self):
        self.make_site()
        document, rows = self.rows()
        self.assertEqual(document.get("lang"), "en")
        # The site's title and the folder's name; the table is named by the heading.
        self.assertEqual(text(document.find("head").find("title")), "Odd & ordinary \u2013 work")
        heading = document.find("body").find("nav").find("h1")
        self.assertEqual(text(heading), "work")
        self.assertEqual(document.find("body").find("table").get("aria-labelledby"), heading.get("id"))
        self.assertEqual(sorted(r.name for r in rows),
                         sorted([shown(n) for n in FILES] + [n.decode() for n in FOLDERS] + ["md5sums.md5"]))
        # Folders first, then the Sort order, numbers by value.
        names = [r.name for r in rows]
        self.assertEqual(names[0], "docs")
        self.assertLess(names.index("file2.txt"), names.index("file10.txt"))
        by_name = {shown(n): (n, d) for n, (_, d, _) in FILES.items()}
        for row in rows:
            target = urllib.parse.unquote_to_bytes(row.href)
            self.assertTrue(os.path.exists(os.path.join(self.dir.encode(), target)), row.href)
            if row.folder:
                self.assertEqual(target, row.name.encode() + b"/")
                continue
            name, description = by_name.get(row.name, (row.name.encode(), None))
            self.assertEqual(target, name)
            if description is not None and b"\\n" not in description:
                self.assertEqual(row.description, shown(description), row.name)
        long_row = rows[names.index("long.txt")]
        self.assertEqual(long_row.lines, 2)
        self.assertEqual(long_row.description, "line one" + "unbreakable" * 12)
        self.assertEqual([r.name for r in rows if r.updated], ["big.bin"])
        big = rows[names.index("big.bin")]
        self.assertEqual(big.size, 1500000)
        self.assertEqual(big.time, "2026-12-24T19:22:06+00:00")

    def test_index_agrees_with_the_page_and_the_checksum_list(self):
        self.make_site()
        _, rows = self.rows()
        index = json.loads(self.read("index.json").decode("utf-8"))
        listed = {}
        for line in self.read("md5sums.md5").split(b"\r\n")[1:-1]:
            digest, name = line.split(b" ", 1)
            listed[name.lstrip(b" *")] = digest.decode()
        # In the listing's order; the page puts folders first.
        self.assertEqual(sorted(e["name"] for e in index), sorted(r.name for r in rows))
        page_rows = {r.name: r for r in rows}
        for entry in index:
            row = page_rows[entry["name"]]
            self.assertEqual(entry["type"], "folder" if row.folder else "file")
            self.assertEqual(entry["updated"], row.updated)
            self.assertEqual(entry.get("md5"), row.md5, entry["name"])
            if entry["type"] == "file" and entry["name"] != "md5sums.md5":
                self.assertEqual(entry["size"], row.size)
                name = urllib.parse.unquote_to_bytes(row.href)
                self.assertEqual(entry["md5"], hashlib.md5(FILES[name][0]).hexdigest())
                self.assertEqual(listed[name], entry["md5"])
                self.assertEqual(entry["mtime"], "2026-12-24T19:22:06Z")
        self.assertIsNone(index[[e["name"] for e in index].index("md5sums.md5")]["size"])
        by_name = {e["name"]: e for e in index}
        self.assertEqual(by_name["café ünï 日本.txt"]["description"], "Größe – UTF-8")
        self.assertEqual(by_name["long.txt"]["description"], "line one\n" + "unbreakable" * 12)
        self.assertNotIn("index.json", by_name)

    def test_index_is_replaced_whole_never_through_a_link(self):
        self.make_site()
        old = self.read("index.json")
        # A run that fails leaves the old index (and page) as they were.
        ini = self.read("vitrine.ini").replace(b"[vitrine]\r\n", b"[vitrine]\r\nTextBefore0=INCLUDE=missing.txt\r\n")
        self.write("vitrine.ini", ini)
        result = e2e.run("vitrine", [], cwd=self.dir, env=self.env(TZ="UTC"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.read("index.json"), old)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".")), [])

        # A link in the index's place is not written through: it is told, the page is written.
        outside = os.path.join(self.root, "outside.json")
        with open(outside, "wb") as f:
            f.write(b"keep")
        os.remove(self.path("index.json"))
        os.symlink(outside, self.path("index.json"))
        page = self.read("index.html")
        self.write("vitrine.ini", ini.replace(b"TextBefore0=INCLUDE=missing.txt\r\n", b""))
        result = e2e.run("vitrine", [], cwd=self.dir, env=self.env(TZ="UTC"))
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"\nindex.json: is a symbolic link, left as it is\n", result.stdout)
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"keep")
        self.assertTrue(os.path.islink(self.path("index.json")))

    def test_an_unknown_checksum_is_told_and_md5_shown(self):
        result = self.make_site("Checksum=Adler32", options=())
        self.assertIn(b"vitrine: unknown checksum Adler32 (MD5 is used)\n", result.stderr)
        _, rows = self.rows()
        self.assertEqual(rows[[r.name for r in rows].index("readme.txt")].md5, hashlib.md5(b"read me\n").hexdigest())


if __name__ == "__main__":
    unittest.main()
