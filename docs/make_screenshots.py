#!/usr/bin/env python3
"""The modern page's pictures in docs/: a folder two levels down in a small tree, in headless
Chromium at 1280x900 and 390x844, light and dark.

    docs/make_screenshots.py [build/bin]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-selenium
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bin")
PINNED = 1798140126  # 2026-12-24 19:22:06 UTC

# path -> (size, description)
FILES = {
    "releases/1.1/vitrine-1.1.tar.gz": (183_412, "The source, as released"),
    "releases/1.1/vitrine_1.1_amd64.deb": (96_264, "Debian package for 64-bit PCs"),
    "releases/1.1/vitrine-1.1-live.iso": (734_003_200, "A live system to try it without installing"),
    "releases/1.1/manual.pdf": (1_468_006, "The manual, 48 pages"),
    "releases/1.1/screenshot.png": (212_880, "The modern page on a phone"),
    "releases/1.1/changelog.Debian.amd64.gz": (2_210, ""),
    "releases/1.1/release-notes.txt": (4_096, "What is new in 1.1: caf\u00e9-style icons, a heading, ten languages"),
    "releases/1.1/tool-1.10.sh": (1_210, "The helper script"),
    "releases/1.1/tool-1.9.sh": (1_190, "The helper script, the release before"),
    "releases/1.1/extras/theme.css": (3_100, "Colours for your own header"),
    "releases/1.0/vitrine-1.0.tar.gz": (171_002, "The first release"),
}


def make_tree(top):
    site = os.path.join(HERE, "..", "examples", "site")
    for name in os.listdir(site):
        shutil.copy(os.path.join(site, name), top)
    descriptions = {}
    for path, (size, description) in FILES.items():
        full = os.path.join(top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.truncate(size)
        os.utime(full, (PINNED, PINNED))
        if description:
            folder, name = os.path.split(full)
            descriptions.setdefault(folder, []).append('"%s" %s\r\n' % (name, description))
    for folder, lines in descriptions.items():
        with open(os.path.join(folder, "descript.ion"), "wb") as f:
            f.write("".join(lines).encode())
    # The sample's text above the listing includes a file of its own folder only.
    with open(os.path.join(top, "vitrine.ini"), "rb") as f:
        lines = [line for line in f.read().split(b"\r\n") if not line.startswith(b"TextBefore")]
    with open(os.path.join(top, "vitrine.ini"), "wb") as f:
        f.write(b"\r\n".join(lines).rstrip(b"\r\n") + b"\r\nChecksum=SHA256\r\n")
    subprocess.run([os.path.join(BIN, "vitrine"), "-Tree", "-sha256sum"], cwd=top, check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))


def shoot(url, width, height, scheme, target):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        driver.get(url)
        driver.save_screenshot(target)
    finally:
        driver.quit()


def main():
    with tempfile.TemporaryDirectory(prefix="vt-shots-") as root:
        top = os.path.join(root, "downloads")
        os.mkdir(top)
        make_tree(top)
        url = "file://" + os.path.join(top, "releases", "1.1", "index.html")
        for width, height, kind in ((1280, 900, "desktop"), (390, 844, "phone")):
            for scheme in ("light", "dark"):
                name = "modern-%s%s.png" % (kind, "" if scheme == "light" else "-dark")
                shoot(url, width, height, scheme, os.path.join(HERE, name))
                print(name)


if __name__ == "__main__":
    main()
