"""End-to-end tests of index.json: its times are the files' own in UTC, whatever the zone, the hour
of a change of zone and the year; its text escapes every control byte; a tree's subfolder index
holds only the folder's entries."""
import calendar
import json
import os
import unittest

from vitrine_test import VitrineTestCase


def utc(year, month, day, hour, minute, second):
    return calendar.timegm((year, month, day, hour, minute, second))


class IndexTimesTest(VitrineTestCase):
    # name, last-write time, what index.json says
    CASES = [
        ("odd-second", utc(2026, 3, 1, 10, 0, 1), "2026-03-01T10:00:01Z"),
        # Berlin's clocks go back at 01:00Z: 00:30Z and 01:30Z are both 02:30 local time.
        ("before-fall-back", utc(2025, 10, 26, 0, 30, 0), "2025-10-26T00:30:00Z"),
        ("after-fall-back", utc(2025, 10, 26, 1, 30, 0), "2025-10-26T01:30:00Z"),
        # The hour that the spring change skips in local time.
        ("spring-forward", utc(2025, 3, 30, 1, 30, 59), "2025-03-30T01:30:59Z"),
        ("before-1980", utc(1975, 6, 1, 12, 0, 0), "1975-06-01T12:00:00Z"),
        ("after-2107", utc(2200, 1, 1, 0, 0, 0), "2200-01-01T00:00:00Z"),
        ("new-year-utc", utc(2026, 12, 31, 23, 59, 59), "2026-12-31T23:59:59Z"),
    ]

    def test_times_are_the_files_own_in_utc_in_every_zone(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini",
                 "Exclude02=index.html")
        for name, when, _ in self.CASES:
            self.write(name, b"x", mtime=when)
        expected = {name: shown for name, _, shown in self.CASES}
        for zone in ("UTC", "Europe/Berlin", "CET-1", "America/New_York"):
            with self.subTest(zone=zone):
                result = self.vitrine("-NoLastUpdate", TZ=zone)
                self.assertEqual(result.rc, 0, result.out)
                index = json.loads(self.read("index.json").decode("utf-8"))
                self.assertEqual({e["name"]: e["mtime"] for e in index}, expected)

    def test_every_control_byte_is_escaped(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini",
                 "Exclude02=index.html")
        # A description is one line of descript.ion: every control byte but CR and LF, and
        # Ctrl-D, which starts another program's data; a name holds every one but NUL.
        controls = bytes(range(0x00, 0x20)).replace(b"\r", b"").replace(b"\n", b"").replace(b"\x04", b"")
        described = b"n" + controls[1:]
        undescribed = b"m" + bytes(range(0x01, 0x20))
        for name in (described, undescribed):
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(b"x")
        self.descriptions(b'"' + described + b'" d' + controls + b"\r\n")
        result = self.vitrine("-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        data = self.read("index.json")
        # Nothing below 0x20 stands as itself inside the text, and the text reads back whole.
        body = data.replace(b"\r\n", b"")
        self.assertEqual([b for b in body if b < 0x20], [])
        index = json.loads(data.decode("utf-8"))
        self.assertEqual(sorted((e["name"], e["description"]) for e in index),
                         [(undescribed.decode(), ""), (described.decode(), "d" + controls.decode())])


class TreeIndexTest(VitrineTestCase):
    def test_a_subfolders_index_has_no_way_up(self):
        self.ini("[vitrine]", "output=index.html", "Json=index.json", "Exclude01=vitrine.ini",
                 "Exclude02=index.html")
        os.mkdir(self.path("sub"))
        self.write("sub/inner.txt", b"inner", mtime=utc(2024, 5, 5, 5, 5, 5))
        os.utime(self.path("sub"), (utc(2023, 1, 2, 3, 4, 5),) * 2)
        result = self.vitrine("-Tree", "-Dir", "-NoLastUpdate", TZ="Europe/Berlin")
        self.assertEqual(result.rc, 0, result.out)
        inner = json.loads(self.read("sub/index.json").decode("utf-8"))
        self.assertEqual([(e["name"], e["mtime"]) for e in inner], [("inner.txt", "2024-05-05T05:05:05Z")])
        # As the folder's row on the page: the newest file below it, not the folder's own time,
        # which the run's own pages move.
        top = json.loads(self.read("index.json").decode("utf-8"))
        self.assertEqual([(e["name"], e["type"], e["mtime"]) for e in top],
                         [("sub", "folder", "2024-05-05T05:05:05Z")])


if __name__ == "__main__":
    unittest.main()
