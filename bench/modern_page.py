#!/usr/bin/env python3
"""The modern page of 10,000 entries: its size, and how long headless Chromium takes from the
start of loading it from file:// until it is laid out, with and without script. It measures;
it does not judge.

    bench/modern_page.py [build/bin] [entries] [baseline/bin]

With a baseline (another build's bin folder), both pages are made of the same folder and loaded in
turns, A B A B, so that the load of a shared machine falls on both alike; the ratios are the
medians of each pair's.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-selenium
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "bin")
ENTRIES = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
BASELINE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
ROUNDS = 5
DESCRIPTION = "Release %d of the sample tool, built for every platform"


def make_folder(folder):
    descriptions = []
    for i in range(ENTRIES):
        name = "release-%05d.zip" % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x" * (i % 5000))
        descriptions.append(b'"%s" %s\r\n' % (name.encode(), (DESCRIPTION % i).encode()))
    with open(os.path.join(folder, "descript.ion"), "wb") as f:
        f.write(b"".join(descriptions))
    with open(os.path.join(folder, "vitrine.ini"), "wb") as f:
        f.write(b"[vitrine]\r\noutput=index.html\r\nStyle=Modern\r\nSort=Name\r\nExclude01=vitrine.ini\r\n"
                b"Exclude02=descript.ion\r\n")


def laid_out(url, script):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900"):
        options.add_argument(argument)
    if not script:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        started = time.monotonic()
        driver.get(url)  # returns once the load event has fired
        # Asking for the table's height forces the layout that loading may have left pending.
        driver.find_element("id", "t").size
        return time.monotonic() - started
    finally:
        driver.quit()


def make_page(folder, bin_folder, name):
    subprocess.run([os.path.join(bin_folder, "vitrine")], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    page = os.path.join(folder, name)
    os.replace(os.path.join(folder, "index.html"), page)
    return page


def describe_size(label, page):
    size = os.path.getsize(page)
    # What every entry has in any page: its name (twice: link and text), its description and digest.
    texts = sum(2 * len("release-00000.zip") + len(DESCRIPTION % i) + 32 for i in range(ENTRIES))
    print("%-9s page size: %d bytes (%.1f per entry, %.1f beyond name, description and digest)"
          % (label, size, size / ENTRIES, (size - texts) / ENTRIES))


def main():
    with tempfile.TemporaryDirectory(prefix="vt-bench-") as folder:
        make_folder(folder)
        pages = [("this", make_page(folder, BIN, "this.html"))]
        if BASELINE:
            pages.append(("baseline", make_page(folder, BASELINE, "baseline.html")))
        print("entries: %d, %d rounds, each page loaded in a fresh browser" % (ENTRIES, ROUNDS))
        for label, page in pages:
            describe_size(label, page)
        for script in (True, False):
            times = {label: [] for label, _ in pages}
            for _ in range(ROUNDS):
                for label, page in pages:
                    times[label].append(laid_out("file://" + page, script))
            line = "laid out, %s:" % ("script on " if script else "script off")
            for label, _ in pages:
                line += "  %s median %.0f ms (min %.0f)" % (label, statistics.median(times[label]) * 1000,
                                                            min(times[label]) * 1000)
            if BASELINE:
                ratios = [a / b for a, b in zip(times["this"], times["baseline"])]
                line += "  this/baseline median %.2f" % statistics.median(ratios)
            print(line)


if __name__ == "__main__":
    main()
