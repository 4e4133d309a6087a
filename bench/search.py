#!/usr/bin/env python3
"""The search over a tree of 100,000 entries: the size of the search index beyond the names and
descriptions it holds (plain and compressed as a server would send it), and how long headless
Chromium takes from a keystroke in a deep page's filter box to the results, once the index is
loaded. It measures; it does not judge.

    bench/search.py [build/bin] [entries]
"""
import gzip
import json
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
ENTRIES = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
PER_FOLDER = 200
ROUNDS = 15

# Types into the box, waits until the page has drawn the next frame, and gives the time from the
# input event to the end of its handlers and to that frame, in milliseconds.
KEYSTROKE = """
var done = arguments[arguments.length - 1], f = document.querySelector("#q input");
f.value = arguments[0];
var t0 = performance.now();
f.dispatchEvent(new Event("input"));
var t1 = performance.now();
requestAnimationFrame(function () { setTimeout(function () {
  done([t1 - t0, performance.now() - t0, document.querySelectorAll("#sr li").length]); }, 0); });
"""


def make_tree(top):
    folders = ENTRIES // PER_FOLDER
    with open(os.path.join(top, "vitrine.ini"), "wb") as f:
        f.write(b"[vitrine]\r\noutput=index.html\r\nStyle=Modern\r\nExclude01=vitrine.ini\r\n"
                b"Exclude02=descript.ion\r\n")
    for k in range(folders):
        folder = os.path.join(top, "group-%02d" % (k // 25), "set-%03d" % k)
        os.makedirs(folder)
        lines = []
        for i in range(PER_FOLDER):
            name = "release-%03d-%03d.zip" % (k, i)
            open(os.path.join(folder, name), "wb").close()
            lines.append(b'%s Release %d of set %d, built for every platform\r\n' % (name.encode(), i, k))
        with open(os.path.join(folder, "descript.ion"), "wb") as f:
            f.write(b"".join(lines))
    return os.path.join(top, "group-01", "set-030", "index.html")


def index_figures(path):
    with open(path, "rb") as f:
        script = f.read()
    data = json.loads(script[len(b"vitrineSearch("):-len(b");\n")])
    entries = len(data["e"])
    texts = "\n".join(e[1] + "\n" + e[2] for e in data["e"]).encode()
    folders = "\n".join(g[0] + "\n" + g[1] for g in data["f"]).encode()
    beyond = len(script) - len(texts)
    beyond_gzip = len(gzip.compress(script, 6)) - len(gzip.compress(texts, 6))
    print("entries:            %d in %d folders" % (entries, len(data["f"])))
    print("index size:         %d bytes; names and descriptions %d bytes, folder paths and pages %d bytes"
          % (len(script), len(texts), len(folders)))
    print("beyond texts:       %.1f bytes per entry plain, %.1f compressed (gzip -6 of the index less that of"
          " its texts)" % (beyond / entries, beyond_gzip / entries))


def keystrokes(url):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_script_timeout(60)
        driver.get(url)
        started = time.monotonic()
        driver.execute_async_script(KEYSTROKE, "r")
        while driver.execute_script("return !document.querySelector('#sr li')"):
            time.sleep(0.01)
        print("index loaded:       %.0f ms after the first keystroke" % ((time.monotonic() - started) * 1000))
        # Queries taken in turns, so that the machine's load falls on each alike. The deep page's own
        # filter keeps its 200 rows for the first two and hides them for the others; the second
        # matches only there, which shows what the page's own rows cost.
        queries = ["release", "release-030-", "set 77 release-077-1", "zzz-nothing"]
        times = {q: [] for q in queries}
        for _ in range(ROUNDS):
            for q in queries:
                times[q].append(driver.execute_async_script(KEYSTROKE, q))
        for q in queries:
            handler = statistics.median(t[0] for t in times[q])
            frame = statistics.median(t[1] for t in times[q])
            print("keystroke %-24s handlers %.1f ms, to the next frame %.1f ms (medians of %d), %d shown"
                  % (repr(q) + ":", handler, frame, ROUNDS, times[q][0][2]))
    finally:
        driver.quit()


def main():
    with tempfile.TemporaryDirectory(prefix="vt-bench-") as top:
        deep = make_tree(top)
        started = time.monotonic()
        subprocess.run([os.path.join(BIN, "vitrine"), "-Tree", "-NoMD5", "-q"], cwd=top, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("vitrine -Tree:      %.1f s" % (time.monotonic() - started))
        index_figures(os.path.join(top, "vitrine-search.js"))
        keystrokes("file://" + deep)


if __name__ == "__main__":
    main()
