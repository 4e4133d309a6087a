#!/usr/bin/env python3
"""The modern page of 10,000 entries: its size, and how long headless Chromium takes from the
start of loading it from file:// until it is laid out, with and without script. It measures;
it does not judge.

    bench/modern_page.py [build/bin] [entries]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-selenium
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "bin")
ENTRIES = int(sys.argv[2]) if len(sys.argv) > 2 else 10000


def make_folder(folder):
    descriptions = []
    for i in range(ENTRIES):
        name = "release-%05d.zip" % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x" * (i % 5000))
        descriptions.append(b'"%s" Release %d of the sample tool, built for every platform\r\n' % (name.encode(), i))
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


def main():
    with tempfile.TemporaryDirectory(prefix="vt-bench-") as folder:
        make_folder(folder)
        subprocess.run([os.path.join(BIN, "vitrine")], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        page = os.path.join(folder, "index.html")
        size = os.path.getsize(page)
        names = sum(len("release-00000.zip") for _ in range(ENTRIES))
        print("entries:            %d" % ENTRIES)
        print("page size:          %d bytes (%.1f per entry, %.1f beyond name, description and digest)"
              % (size, size / ENTRIES, (size - names - ENTRIES * (32 + 55)) / ENTRIES))
        for script in (True, False):
            seconds = min(laid_out("file://" + page, script) for _ in range(3))
            print("laid out, %s: %.0f ms (best of 3)" % ("script on " if script else "script off", seconds * 1000))


if __name__ == "__main__":
    main()
