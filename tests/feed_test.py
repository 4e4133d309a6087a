"""End-to-end tests of the Atom feeds (read back with python3-feedparser) and of what index.json
tells of a tree's folders."""
import hashlib
import json
import os
import sys
import time
import unittest

from modern_page_test import parse
from vitrine_test import VitrineTestCase

DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"
if os.path.isdir(DEBIAN_PACKAGES) and DEBIAN_PACKAGES not in sys.path:
    sys.path.append(DEBIAN_PACKAGES)
try:
    import feedparser
except ImportError:
    feedparser = None

DAY = 86400
T0 = 1798140126  # 2026-12-24 19:22:06 UTC


@unittest.skipIf(feedparser is None, "python3-feedparser is missing")
class TreeFeedTest(VitrineTestCase):
    def make_tree(self, *extra):
        self.ini("[vitrine]", "output=index.html", "Style=Modern", "Feed=feed.xml", "FeedEntries=3", *extra)
        # name -> (content, days before T0): the newest three are spread over the tree, and the
        # oldest file stands at the top, where a feed of the top folder alone would take it.
        self.files = {
            "old.txt": (b"old", 9),
            "a/newest.iso": (b"newest", 0),
            "a/b/second.txt": (b"second", 1),
            "c/third.txt": (b"third", 2),
            "c/fourth.txt": (b"fourth", 3),
        }
        for name, (data, days) in self.files.items():
            self.write(name, data, mtime=T0 - days * DAY)
        self.write("a/descript.ion", b"newest.iso The newest image\r\n")

    def feed(self, name="feed.xml"):
        parsed = feedparser.parse(self.read(name))
        self.assertFalse(parsed.bozo, parsed.get("bozo_exception"))
        return parsed

    def test_the_top_feed_carries_the_newest_files_of_the_tree(self):
        self.make_tree()
        result = self.vitrine("-Tree")
        self.assertEqual(result.rc, 0, result.out)
        feed = self.feed()
        self.assertEqual(feed.version, "atom10")
        # vitrine.ini, rewritten by every run, would be the newest file of every run: it is none.
        self.assertEqual([e.title for e in feed.entries], ["a/newest.iso", "a/b/second.txt", "c/third.txt"])
        newest = feed.entries[0]
        self.assertEqual(newest.link, "a/newest.iso")
        self.assertEqual(newest.updated, "2026-12-24T19:22:06Z")
        self.assertEqual(newest.enclosures[0].length, "6")
        self.assertEqual(newest.summary, "The newest image")
        self.assertIn("MD5: " + hashlib.md5(b"newest").hexdigest(), newest.content[0].value)
        self.assertEqual(feed.feed.updated, newest.updated)
        self.assertEqual(len({e.id for e in feed.entries}), 3)
        # A folder's own feed has its own files, linked from there; the feed is listed nowhere.
        self.assertEqual([(e.title, e.link) for e in self.feed("a/b/feed.xml").entries],
                         [("a/b/second.txt", "second.txt")])
        self.assertEqual([e.title for e in self.feed("c/feed.xml").entries], ["c/third.txt", "c/fourth.txt"])
        page = self.read("a/index.html")
        self.assertIn(b'<link rel="alternate" type="application/atom+xml" title="New files" href="feed.xml">', page)
        self.assertNotIn(b">feed.xml<", page)

    def test_an_unchanged_feed_is_not_touched_and_a_new_file_enters_it(self):
        self.make_tree()
        self.assertEqual(self.vitrine("-Tree").rc, 0)
        os.utime(self.path("feed.xml"), (T0 - 100 * DAY, T0 - 100 * DAY))
        before = self.read("feed.xml")
        self.assertEqual(self.vitrine("-Tree").rc, 0)
        self.assertEqual(os.stat(self.path("feed.xml")).st_mtime, T0 - 100 * DAY)
        self.write("c/latest.txt", b"latest", mtime=T0 + DAY)
        self.assertEqual(self.vitrine("-Tree").rc, 0)
        self.assertNotEqual(self.read("feed.xml"), before)
        self.assertEqual([e.title for e in self.feed().entries], ["c/latest.txt", "a/newest.iso", "a/b/second.txt"])

    def test_a_feed_vitrine_did_not_write_is_left_as_it_is(self):
        self.make_tree()
        self.write("c/feed.xml", b"<rss>mine</rss>")
        result = self.vitrine("-Tree")
        self.assertEqual(result.rc, 0, result.out)
        self.assertIn(b"c/feed.xml: not written by vitrine, left as it is", result.out)
        self.assertEqual(self.read("c/feed.xml"), b"<rss>mine</rss>")

    def test_a_single_folder_feed(self):
        self.ini("[vitrine]", "output=index.html", "Feed=feed.xml")
        self.write("x & y.txt", b"x", mtime=T0)
        self.assertEqual(self.vitrine().rc, 0)
        entry = self.feed().entries[0]
        self.assertEqual((entry.title, entry.link), ("x & y.txt", "x%20&%20y.txt"))
        # Without a Title the feed is named for its folder.
        self.assertEqual(self.feed().feed.title, "work")
        # The classic page links it in its head, and lists it not.
        page = self.read("index.html")
        self.assertIn(b'\t<link rel="alternate" type="application/atom+xml" href="feed.xml">\r\n\t<title>', page)
        self.assertEqual(page.count(b"feed.xml"), 1)


class TreeIndexTest(VitrineTestCase):
    def test_a_folder_tells_the_bytes_and_entries_below_it(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini")
        self.write("top.txt", b"12345")
        self.write("a/one.txt", b"1")
        self.write("a/b/two.txt", b"22")
        self.write("a/b/three.txt", b"333")
        self.write("a/b/c/.hidden", b"not counted")
        self.write("sub dir/x&y.txt", b"")
        self.assertEqual(self.vitrine("-Tree").rc, 0)
        top = {e["name"]: e for e in json.loads(self.read("index.json"))}
        # a holds one.txt and b; b holds two.txt, three.txt and c, which is empty.
        self.assertEqual((top["a"]["size"], top["a"]["entries"], top["a"]["url"]), (6, 5, "a/"))
        self.assertEqual((top["sub dir"]["size"], top["sub dir"]["entries"], top["sub dir"]["url"]), (0, 1, "sub%20dir/"))
        self.assertEqual((top["top.txt"]["size"], top["top.txt"]["url"]), (5, "top.txt"))
        self.assertNotIn("entries", top["top.txt"])
        self.assertEqual({e["version"] for e in top.values()}, {2})
        below = {e["name"]: e for e in json.loads(self.read("sub dir/index.json"))}
        self.assertEqual(below["x&y.txt"]["url"], "x&y.txt")


class SearchIndexFileTest(VitrineTestCase):
    def test_only_a_modern_tree_gets_one_at_its_top(self):
        # keys, options -> the index at the top, the page's script names it
        cases = [
            (("Style=Modern",), ("-Tree",), True),
            (("Style=Modern", "Search="), ("-Tree",), False),
            ((), ("-Tree",), False),
            (("Style=Modern",), (), False),
        ]
        self.write("a/b/file.txt", b"x")
        for keys, options, made in cases:
            with self.subTest(keys=keys, options=options):
                for name in ("vitrine-search.js", "index.html", "a/index.html"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                self.ini("[vitrine]", "output=index.html", "Json=index.json", *keys)
                result = self.vitrine(*options)
                self.assertEqual(result.rc, 0, result.out)
                self.assertEqual(os.path.exists(self.path("vitrine-search.js")), made)
                self.assertFalse(os.path.exists(self.path("a/vitrine-search.js")))
                self.assertNotIn("vitrine-search.js", [e["name"] for e in json.loads(self.read("index.json"))])
                if made:
                    self.assertIn(b'<script data-index="../vitrine-search.js" data-path="a/">',
                                  self.read("a/index.html"))
                    parse(self.read("a/index.html"))
                    script = self.read("vitrine-search.js").decode()
                    self.assertTrue(script.startswith("vitrineSearch("), script)
                    data = json.loads(script[len("vitrineSearch("):-len(");\n")])
                    self.assertEqual(data["f"], [["", "index.html"], ["a/", "a/index.html"], ["a/b/", "a/b/index.html"]])
                    self.assertIn([2, "file.txt", ""], data["e"])
                    self.assertIn([0, "a/", ""], data["e"])

    def test_a_name_it_would_share_is_refused(self):
        self.ini("[vitrine]", "output=index.html", "Style=Modern", "Search=Index.HTML")
        result = self.vitrine("-Tree")
        self.assertEqual(result.rc, 1, result.out)
        self.assertIn(b"ERROR: the key Search and the key output both name Index.HTML, aborting!", result.out)
        self.assertFalse(os.path.exists(self.path("index.html")))


class WatchedTreeTest(VitrineTestCase):
    def test_a_run_of_the_changed_folders_alone_keeps_the_tree_files_whole(self):
        from watch_test import Watching
        self.ini("[vitrine]", "output=index.html", "Style=Modern", "Feed=feed.xml", "Exclude01=vitrine.ini")
        self.write("top.txt", b"top", mtime=T0 - DAY)
        self.write("c/other.txt", b"other", mtime=T0)
        self.write("a/b/old.txt", b"old", mtime=T0 - 2 * DAY)
        watch = Watching(self, self.dir, "-Tree")
        watch.started()
        # Older than the newest file of its folder, so that no folder's row moves: the run lists a/b alone.
        outside = os.path.join(self.root, "new.txt")
        with open(outside, "wb") as f:
            f.write(b"new")
        os.utime(outside, (T0 - 3 * DAY, T0 - 3 * DAY))
        os.rename(outside, self.path("a/b/new.txt"))

        def text(name):
            try:
                return self.read(name).decode()
            except FileNotFoundError:
                return ""
        watch.wait_for(lambda: '"new.txt"' in text("vitrine-search.js"), "the new file in the search index")
        watch.wait_for(lambda: "<title>a/b/new.txt</title>" in text("feed.xml"), "the new file in the tree's feed")
        # The folders this run did not list still count, as the last run over them saw them.
        for name in ('"top.txt"', '"other.txt"', '"old.txt"', '"c/"'):
            self.assertIn(name, text("vitrine-search.js"))
        self.assertIn("<title>c/other.txt</title>", text("feed.xml"))
        watch.wait_for(lambda: watch.runs() == 2, "the second run's summary")
        self.assertNotIn("c/index.html", watch.console().split("Good Bye!")[1])
        # What the run wrote at the top starts no run of its own.
        time.sleep(2.5)
        self.assertEqual(watch.runs(), 2, watch.console())
        self.assertEqual(watch.stop(), 0)


if __name__ == "__main__":
    unittest.main()
