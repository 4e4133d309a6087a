"""The modern page in a real browser (headless Chromium through Selenium, from file://): what a
visitor clicks, types and sees, at desktop and phone sizes, with and without script.

Where Chromium cannot be started the tests are skipped on a developer's machine, and fail in CI
(CI set), which installs it."""
import os
import shutil
import unittest

import e2e
from modern_site import ModernSiteTestCase

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    webdriver = None

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

# The contrast of each kind of text on the page with what is behind it, by WCAG's formula.
CONTRASTS = """
function lum(c){var v=c.match(/[\\d.]+/g).slice(0,3).map(Number).map(function(x){x/=255;
  return x<=0.03928?x/12.92:Math.pow((x+0.055)/1.055,2.4)});return 0.2126*v[0]+0.7152*v[1]+0.0722*v[2]}
function back(e){for(;e;e=e.parentElement){var b=getComputedStyle(e).backgroundColor;
  if(!/rgba\\(.*, 0\\)$/.test(b)&&b!="transparent")return b}return "rgb(255, 255, 255)"}
var out=[];["body","h1 a[href]","h1 span","h1 [aria-current]","th button","td a","td time","td:nth-child(4)",".u",
  "code","td small","button.c","footer","p.m","#q label"].forEach(function(s){var e=document.querySelector(s);if(!e)return;
  var a=lum(getComputedStyle(e).color),b=lum(back(e));
  out.push([s,(Math.max(a,b)+0.05)/(Math.min(a,b)+0.05)])});return out;
"""


def start_browser(width=1280, height=900, script=True):
    if webdriver is None:
        raise RuntimeError("python3-selenium is missing")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    if not script:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    return webdriver.Chrome(service=Service(DRIVER), options=options)


class BrowserTestCase(ModernSiteTestCase):
    def open(self, **kwargs):
        try:
            driver = start_browser(**kwargs)
        except Exception as e:  # any way it fails to start
            if os.environ.get("CI"):
                raise
            self.skipTest("Chromium cannot be started: %s" % e)
        self.addCleanup(driver.quit)
        driver.get(self.page_url())
        return driver

    def check_contrast(self, driver, required):
        """Every kind of text on the page, those of `required` among them, stands out from what is
        behind it by at least 4.5:1, in the light and the dark scheme."""
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            contrasts = driver.execute_script(CONTRASTS)
            self.assertLessEqual(set(required), {selector for selector, _ in contrasts}, contrasts)
            for selector, ratio in contrasts:
                self.assertGreaterEqual(ratio, 4.5, "%s in the %s scheme" % (selector, scheme))
        background = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
        self.assertEqual(background, "rgb(18, 18, 18)")  # the dark scheme did apply

    def names(self, driver):
        return [a.text for a in driver.find_elements(By.CSS_SELECTOR, "tbody tr:not([hidden]) td:first-child a")]

    def sizes(self, driver):
        return [int(td.get_attribute("data-v")) for td in driver.find_elements(By.CSS_SELECTOR, "tbody td:nth-child(2)")]


class SortAndFilterTest(BrowserTestCase):
    def test_size_header_sorts_and_twice_reverses(self):
        self.make_site()
        driver = self.open()
        header = driver.find_element(By.XPATH, "//th[button='Size']")
        header.find_element(By.TAG_NAME, "button").click()
        self.assertEqual(header.get_attribute("aria-sort"), "ascending")
        sizes = self.sizes(driver)
        self.assertEqual(self.names(driver)[0], "docs")  # folders stay first
        self.assertEqual(sizes[1:], sorted(sizes[1:]))
        header.find_element(By.TAG_NAME, "button").click()
        self.assertEqual(header.get_attribute("aria-sort"), "descending")
        self.assertEqual(self.sizes(driver)[1:], sorted(sizes[1:], reverse=True))
        self.assertIsNone(driver.find_element(By.XPATH, "//th[button='Name']").get_attribute("aria-sort"))

    def test_name_header_sorts_numbers_by_value(self):
        self.make_site()
        driver = self.open()
        button = driver.find_element(By.XPATH, "//th/button[.='Name']")
        button.click()  # the page stands sorted by name: the first click reverses it
        button.click()
        names = self.names(driver)
        self.assertLess(names.index("file2.txt"), names.index("file10.txt"))
        button.click()
        names = self.names(driver)
        self.assertGreater(names.index("file2.txt"), names.index("file10.txt"))

    def test_filter_leaves_only_matching_rows(self):
        self.make_site()
        driver = self.open()
        box = driver.find_element(By.CSS_SELECTOR, "#q input")
        self.assertTrue(box.is_displayed())
        box.send_keys("FILE")
        self.assertEqual(sorted(self.names(driver)), ["file10.txt", "file2.txt"])
        box.clear()
        box.send_keys("markup")  # matches a description
        self.assertEqual(self.names(driver), ["hash#1 100%.txt"])
        self.assertEqual(driver.find_element(By.ID, "n").text, "1 of 11 shown")

    def test_copy_button_selects_or_copies_the_digest(self):
        self.make_site()
        driver = self.open()
        row = driver.find_element(By.XPATH, "//tr[td/a='readme.txt']")
        button = row.find_element(By.CSS_SELECTOR, "button.c")
        self.assertEqual(button.get_attribute("aria-label"), "Copy the checksum of readme.txt")
        button.click()
        digest = row.find_element(By.TAG_NAME, "code").text
        self.assertEqual(len(digest), 32)
        self.assertEqual(driver.execute_script("return getSelection().toString()"), digest)
        self.assertEqual(button.text, "Copied")


class LayoutTest(BrowserTestCase):
    def test_nothing_scrolls_sideways_on_a_phone(self):
        self.make_site()
        driver = self.open()
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        driver.get(self.page_url())
        self.assertEqual(driver.execute_script("return innerWidth"), 390)
        self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), 390)
        # The checksum is shown whole, wrapped as needed.
        code = driver.find_element(By.XPATH, "//tr[td/a='readme.txt']//code")
        self.assertTrue(code.is_displayed())
        self.assertEqual(len(code.text.replace("\n", "")), 32)

    def test_contrast_in_both_schemes(self):
        self.make_site()
        driver = self.open()
        self.check_contrast(driver, ["body", "h1 [aria-current]", "th button", "td a", "td time", "td:nth-child(4)",
                                     ".u", "code", "button.c", "footer", "p.m", "#q label"])


class WithoutScriptTest(BrowserTestCase):
    def test_rows_stand_in_the_sort_order_without_controls(self):
        self.make_site(sort="Size")
        driver = self.open(script=False)
        self.assertFalse(driver.find_element(By.ID, "q").is_displayed())
        self.assertEqual(driver.find_elements(By.TAG_NAME, "button"), [])
        sizes = self.sizes(driver)
        self.assertEqual(self.names(driver)[0], "docs")
        self.assertEqual(sizes[1:], sorted(sizes[1:], reverse=True))
        self.assertEqual(driver.find_element(By.XPATH, "//th[.='Size']").get_attribute("aria-sort"), "descending")


if __name__ == "__main__":
    unittest.main()
