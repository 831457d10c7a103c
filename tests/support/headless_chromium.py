"""What the browser tests share: Debian's headless Chromium driven through
python3-selenium, whether the machine has them, and the two ways of waiting on
and reading a page that every test uses."""
import os
import subprocess
import sys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Debian's selenium is a package of Debian's Python, which another python3
# first on the PATH cannot see.
SYSTEM_PYTHON = "/usr/bin/python3"
SKIP = 77

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None


def missing_tools():
    missing = [path for path in (CHROMIUM, CHROMEDRIVER, SYSTEM_PYTHON) if not os.path.exists(path)]
    if not missing and subprocess.run([SYSTEM_PYTHON, "-c", "import selenium"],
                                      capture_output=True).returncode != 0:
        missing.append("python3-selenium (for %s)" % SYSTEM_PYTHON)
    return missing


def exit_status_if_missing(what):
    """None when the test can run here; otherwise its exit status, after
    saying what is missing: a skip, or a failure under CI, which must have
    everything. Run by a Python that cannot import selenium, it starts the
    test again under Debian's."""
    missing = missing_tools()
    if missing:
        if os.environ.get("CI") == "true":
            print("%s: missing %s, which CI must have" % (what, ", ".join(missing)))
            return 1
        print("%s SKIPPED: missing %s (apt-get install chromium chromium-driver "
              "python3-selenium)" % (what, ", ".join(missing)))
        return SKIP
    if webdriver is None:
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    return None


def start_chromium(profile, width, height):
    """A headless Chromium (root needs --no-sandbox) with a profile of its own
    and nothing of its own fetched from the network."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic", "--window-size=%d,%d" % (width, height),
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    # The page's console, for the tests that read it (driver.get_log("browser")).
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    return driver


# Every layout shift a page makes from its first byte on that no input caused,
# with what moved: [value, "#id, TAG in #parent..."] in window.__shifts.
LAYOUT_SHIFTS = """
window.__shifts = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) {
    if (e.hadRecentInput) continue;
    const moved = (e.sources || []).map((s) => s.node ? (s.node.id ? "#" + s.node.id :
      s.node.nodeName + (s.node.parentElement && s.node.parentElement.id ? " in #" + s.node.parentElement.id : "")) : "?");
    window.__shifts.push([e.value, moved.join(", ")]);
  }
}).observe({ type: "layout-shift", buffered: true });"""


def watch_layout_shifts(driver):
    """Every page the driver opens from now on records its layout shifts;
    the handle to give stop_watching."""
    return driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": LAYOUT_SHIFTS})


def stop_watching(driver, handle):
    driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", handle)


class PageQueries:
    """For a test case with a `driver` and a `shot(name)`."""

    def wait_for(self, condition, seconds=30, what="the page"):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(condition)
        except TimeoutException:
            self.shot("timeout-" + self.id().split(".")[-1])
            self.fail("timed out waiting for %s; status %r, message %r" % (
                what, self.text("status"), self.text("messages")))

    def text(self, element_id):
        return self.driver.find_element("id", element_id).text
