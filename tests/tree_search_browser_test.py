"""The search over a whole tree and a README's safety, in a real browser (headless Chromium through
Selenium): from a deep page over http:// (python's http.server) and file://; a README's script,
event handler and javascript: link run nothing."""
import functools
import http.server
import os
import threading
import time
import unittest

from browser_test import CONTRASTS, BrowserTestCase
from modern_site import CRLF

try:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    pass


class TreeSearchTest(BrowserTestCase):
    def make_tree(self):
        self.write("vitrine.ini", b"".join(l.encode() + CRLF for l in [
            "[vitrine]", "output=index.html", "Style=Modern", "Exclude01=vitrine.ini", "Exclude02=descript.ion"]))
        self.write("one/two/here.txt", b"here")
        self.write("one/two/treasure-map.txt", b"not the one: this folder's own filter shows it")
        self.write("other/far/treasure.txt", b"gold")
        self.write("other/far/descript.ion", "Café-menu.txt Le menu du café".encode() + CRLF)
        self.write("other/far/Café-menu.txt", b"menu")
        self.write("other/far/a b&c.txt", b"odd name")
        result = self.vitrine_tree()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def vitrine_tree(self):
        import e2e
        return e2e.run("vitrine", ["-Tree"], cwd=self.dir, env=self.env(TZ="UTC"))

    def results(self, driver, query):
        box = driver.find_element(By.CSS_SELECTOR, "#q input")
        box.clear()
        box.send_keys(query)
        WebDriverWait(driver, 10).until(
            lambda d: "found" in d.find_element(By.CSS_SELECTOR, "#sr p").text)
        return [(a.text, a.get_attribute("href"), a.find_element(By.XPATH, "..").text)
                for a in driver.find_elements(By.CSS_SELECTOR, "#sr li a")]

    def search_from_the_deep_page(self, base):
        driver = self.open()
        driver.get(base + "one/two/index.html")
        # Nothing is loaded before the visitor types.
        self.assertEqual(driver.execute_script("return typeof vitrineSearch=='function'&&!document.querySelector('script[src]')"), True)
        found = self.results(driver, "treas")
        self.assertEqual(found, [("treasure.txt", base + "other/far/treasure.txt", "treasure.txt in ./other/far/")])
        self.assertEqual(self.results(driver, "CAFE menu")[0][:2], ("Café-menu.txt", base + "other/far/Caf%C3%A9-menu.txt"))
        self.assertIn("Le menu du café", driver.find_element(By.CSS_SELECTOR, "#sr li").text)
        self.assertEqual(self.results(driver, "b&c")[0][1], base + "other/far/a%20b%26c.txt")
        # A folder links to its page.
        self.assertIn(("far/", base + "other/far/index.html", "far/ in ./other/"), self.results(driver, "far"))
        self.assertEqual(self.results(driver, "nothing-like-it"), [])
        self.assertEqual(driver.find_element(By.CSS_SELECTOR, "#sr p").text, "Nothing found in the other folders")
        driver.get(self.results(driver, "treas")[0][1])
        self.assertEqual(driver.find_element(By.TAG_NAME, "body").text, "gold")

    def test_search_over_file_urls(self):
        self.make_tree()
        self.search_from_the_deep_page("file://" + self.dir + "/")

    def test_results_fit_a_phone(self):
        self.make_tree()
        self.write("other/far/" + "unbroken" * 12 + ".txt", b"long")
        self.write("one/README.txt", "a line of a README that is longer than a phone is wide: ".encode() + b"=" * 200)
        self.assertEqual(self.vitrine_tree().returncode, 0)
        driver = self.open()
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        driver.get("file://" + self.dir + "/one/index.html")
        self.assertEqual(len(self.results(driver, "unbroken")), 1)
        self.assertIn("a line of a README", driver.find_element(By.CSS_SELECTOR, "section[aria-label=README]").text)
        self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), 390)
        # The new texts read as well as the page's own, in both schemes.
        selectors = '["#sr h2","#sr li a","#sr li span","#sr p",".rd pre"]'
        script = CONTRASTS.replace(CONTRASTS[CONTRASTS.index('["body"'):CONTRASTS.index("].forEach") + 1], selectors)
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            contrasts = driver.execute_script(script)
            self.assertEqual(len(contrasts), 5, contrasts)
            for selector, ratio in contrasts:
                self.assertGreaterEqual(ratio, 4.5, "%s in the %s scheme" % (selector, scheme))

    def test_search_over_http(self):
        self.make_tree()
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=self.dir)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.search_from_the_deep_page("http://127.0.0.1:%d/" % server.server_address[1])


class ReadmeSafetyTest(BrowserTestCase):
    def test_a_readme_runs_no_script_and_shows_its_text(self):
        self.write("vitrine.ini", b"".join(l.encode() + CRLF for l in [
            "[vitrine]", "output=index.html", "Style=Modern", "Exclude01=vitrine.ini"]))
        self.write("file.txt", b"x")
        self.write("README.md", b"# Welcome\n\nRead <script>window.pwned='script'</script> this.\n\n"
                                b"<img src=x onerror=\"window.pwned='onerror'\">\n\n"
                                b"[Click me](javascript:window.pwned='link') and "
                                b"<a href=\"javascript:window.pwned='raw'\">raw</a>\n")
        self.write("HEADER.md", b"<svg onload=\"window.pwned='header'\"></svg>Above **all**\n")
        import e2e
        result = e2e.run("vitrine", [], cwd=self.dir, env=self.env(TZ="UTC"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        driver = self.open()
        readme = driver.find_element(By.CSS_SELECTOR, "section[aria-label=README]")
        self.assertEqual(readme.find_element(By.TAG_NAME, "h1").text, "Welcome")
        # The tags are left out; what stood between them is text.
        self.assertIn("Read window.pwned='script' this.", readme.text)
        links = [a.get_attribute("href") or "" for a in readme.find_elements(By.TAG_NAME, "a")]
        self.assertEqual(len(links), 1)
        self.assertFalse(links[0].startswith("javascript:"), links)
        self.assertIn("Above all", driver.find_element(By.CSS_SELECTOR, "section[aria-label=Header]").text)
        time.sleep(0.2)  # an image's error event comes after the load
        self.assertIsNone(driver.execute_script("return window.pwned === undefined ? null : window.pwned"))
        # The README is shown, not listed.
        self.assertEqual(self.names(driver), ["file.txt"])


if __name__ == "__main__":
    unittest.main()
