#!/usr/bin/env python3
"""The web build in a real headless Chromium, played as a person would: the
static site (unpacked from quorna-web.zip) served by a plain static file server
(python3 -m http.server), then
again after that server has stopped (the service worker's copy) at a phone's
size, and the single file quorna.html opened from disk at a phone's size. Each
game goes to a five with Quorna's view on, the engine being Quorna in the
page's worker; the single file also explains a cell's value and watches
Quorna play itself to a five.

    test_web_browser.py WEB_BUILD [--out DIR]

Needs /usr/bin/chromium, /usr/bin/chromedriver and Debian's python3-selenium;
outside CI a machine without them skips (exit status 77), with CI=true it fails.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from headless_chromium import (SYSTEM_PYTHON, PageQueries,  # noqa: E402
                               exit_status_if_missing, start_chromium, stop_watching, watch_layout_shifts)

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    pass    # main() starts the test again under Debian's python3

OPTIONS = None
# Stones far from each other along the edges: Quorna soon makes five.
CANDIDATES = [(x, y) for y in (19, 0, 17, 2) for x in range(0, 20, 2)]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebBuildInBrowser(PageQueries, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quorna-web-test-")
        cls.driver = start_chromium(os.path.join(cls.folder, "profile"), 1280, 1100)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.folder, ignore_errors=True)

    # -- helpers

    def shot(self, name):
        os.makedirs(OPTIONS.out, exist_ok=True)
        self.driver.save_screenshot(os.path.join(OPTIONS.out, name + ".png"))

    def stones(self):
        drawn = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('circle.stone'), s =>"
            " [s.dataset.x, s.dataset.y, s.dataset.colour].map(Number));")
        return {(x, y): colour for x, y, colour in drawn}

    def cell(self, x, y):
        return self.driver.find_element(By.CSS_SELECTOR, 'rect.cell[data-x="%d"][data-y="%d"]' % (x, y))

    def setUp(self):
        self.console_errors()    # what earlier tests left in the console

    def console_errors(self):
        """The console's errors since last asked, failed requests among them."""
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def open_board(self, url):
        self.driver.get(url)
        self.wait_for(lambda d: [o.text for o in Select(d.find_element(By.ID, "engine")).options]
                      == ["Quorna", "Two people on this board"], what="Quorna as the only engine")
        self.assertIn("Other engines need the board's server", self.text("engine-note"))

    def new_game_as_black(self):
        Select(self.driver.find_element(By.ID, "colour")).select_by_value("1")
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.driver.find_element(By.ID, "new-game").click()
        self.wait_for(lambda d: "Your move" in self.text("status") and not self.stones(), what="a new game")

    def play_to_a_five(self, name):
        """A game as black with the view on, to Quorna's five."""
        self.new_game_as_black()
        if not self.driver.find_element(By.ID, "view").is_selected():
            self.driver.find_element(By.ID, "view").click()
        for x, y in CANDIDATES:
            if "wins" in self.text("status"):
                break
            if (x, y) in self.stones():
                continue
            before = len(self.stones())
            cell = self.cell(x, y)
            # At a phone's size the header stays on top of the board's top rows.
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", cell)
            cell.click()
            self.wait_for(lambda d: len(self.stones()) >= before + 2 or "wins" in self.text("status"),
                          what="the reply to %d,%d" % (x, y))
        self.assertEqual(self.text("status"), "Quorna (White) wins with five in a row")
        five = self.driver.find_elements(By.CSS_SELECTOR, "circle.stone.win")
        self.assertGreaterEqual(len(five), 5)
        # The view is Quorna's own analysis of the position shown: every empty cell tinted.
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted")) ==
                      400 - len(self.stones()) or d.find_element(By.ID, "view-over").is_displayed(),
                      what="the view")
        self.assertTrue(self.driver.find_element(By.ID, "view-panel").is_displayed())
        self.shot(name)

    def reload_mid_game(self, name):
        """A game of two moves each survives a reload, and Quorna, a fresh
        engine after it, plays on from the whole position."""
        self.new_game_as_black()
        for x, y in [(2, 2), (17, 3)]:
            before = len(self.stones())
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", self.cell(x, y))
            self.cell(x, y).click()
            self.wait_for(lambda d: len(self.stones()) == before + 2, what="the reply to %d,%d" % (x, y))
        stones = self.stones()
        starts = lambda: self.text("log").splitlines().count("[Quorna (white)] → START 20")
        started = starts()
        self.driver.refresh()
        self.wait_for(lambda d: self.text("status") == "Your move (Black)" and self.stones() == stones,
                      what="the game after a reload (%s)" % name)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", self.cell(5, 16))
        self.cell(5, 16).click()
        self.wait_for(lambda d: len(self.stones()) == len(stones) + 2, what="the reply after the reload")
        self.assertEqual(starts(), started + 1, "a fresh engine after the reload, the log kept")
        self.assertIn("[Quorna (white)] → 2,2,2", self.text("log").splitlines()[-8:],
                      "the fresh engine was given the whole position")

    # -- the tests

    def test_static_site_plays_online_then_offline(self):
        # The site as a person puts it on a host: unpacked from quorna-web.zip,
        # which holds site/ as it is, the single file and a short text.
        site = os.path.join(OPTIONS.web_build, "site")
        with zipfile.ZipFile(os.path.join(OPTIONS.web_build, "quorna-web.zip")) as archive:
            archive.extractall(self.folder)
        unpacked = os.path.join(self.folder, "quorna-web")
        self.assertEqual(sorted(os.listdir(unpacked)),
                         sorted(os.listdir(site) + ["README.txt", "quorna.html"]))
        for name in os.listdir(site):
            with open(os.path.join(site, name), "rb") as a, open(os.path.join(unpacked, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        url, server = self.serve_site(unpacked)
        try:
            self.open_board(url)
            # The start's modules come inside the page, the view's only once it is turned on.
            asked = self.driver.execute_script(
                "return performance.getEntriesByType('resource').map(e => new URL(e.name).pathname.slice(1))")
            self.assertEqual(sorted({name for name in asked if name.endswith(".js")}), ["engine_worker.js", "offline.js"])
            self.reload_mid_game("online")
            self.play_to_a_five("site")
            # The service worker holds the whole site once it controls the page.
            self.assertTrue(self.driver.execute_async_script(
                "const done = arguments[0];"
                "navigator.serviceWorker.ready.then(() => done(true), () => done(false));"))
            # Installable as an app: Chromium finds nothing missing in the manifest,
            # its icons or the service worker.
            self.assertEqual(self.driver.execute_cdp_cmd("Page.getAppManifest", {}).get("errors"), [])
            self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                             {"installabilityErrors": []})
            # No request for a server that is not there, nothing else failed.
            self.assertEqual(self.console_errors(), [])
        finally:
            server.terminate()
            server.wait(timeout=20)
        # Offline at a phone's size.
        self.driver.set_window_size(390, 844)
        try:
            finished = self.stones()
            self.driver.refresh()
            self.open_board(url)
            self.assertTrue(self.driver.execute_script("return !!navigator.serviceWorker.controller"),
                            "the reloaded page comes from the service worker")
            self.wait_for(lambda d: self.stones() == finished, what="the finished game, offline")
            self.reload_mid_game("offline")
            self.play_to_a_five("site-offline-phone")
            self.assertEqual(self.console_errors(), [])
        finally:
            self.driver.set_window_size(1280, 1100)

    def serve_site(self, folder=None):
        """The site (or folder) served on a free port of this machine: its address and the server."""
        port = free_port()
        server = subprocess.Popen([SYSTEM_PYTHON, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                                   "--directory", folder or os.path.join(OPTIONS.web_build, "site")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        return "http://127.0.0.1:%d/" % port, server

    def test_the_first_visit_does_not_move_at_phone_and_desktop_sizes(self):
        # Every layout shift from the first byte on, with what moved: the
        # status line, the controls and the panels keep their room from the
        # first paint, so nothing the page fills in pushes the board.
        watch = watch_layout_shifts(self.driver)
        try:
            for width, height in ((390, 844), (412, 823), (768, 1024), (1280, 1100), (1920, 1080)):
                self.driver.set_window_size(width, height)
                url, server = self.serve_site()   # a new origin: a first visit
                try:
                    self.open_board(url)
                    time.sleep(1.5)    # what comes after the board is playable
                    shifts = self.driver.execute_script("return window.__shifts")
                    self.assertEqual(shifts, [], "layout shifts at %dx%d" % (width, height))
                finally:
                    server.terminate()
                    server.wait(timeout=20)
        finally:
            stop_watching(self.driver, watch)
            self.driver.set_window_size(1280, 1100)

    def test_single_file_from_disk_at_phone_size(self):
        self.driver.set_window_size(390, 844)
        try:
            self.open_board("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "quorna.html")))
            self.play_to_a_five("single-file-phone")
            self.assertEqual(self.console_errors(), [])
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_the_sites_index_from_disk_points_to_the_single_file(self):
        # Browsers load no modules from disk: the page says so at once rather
        # than stay on "Loading…".
        self.driver.get("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "site", "index.html")))
        self.wait_for(lambda d: "quorna.html" in self.text("status"), seconds=1.5,
                      what="the word on a page from disk")
        self.assertIn("opened from disk", self.text("status"))
        self.shot("site-index-from-disk")

    def test_single_file_explains_a_cell(self):
        self.open_board("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "quorna.html")))
        Select(self.driver.find_element(By.ID, "colour")).select_by_value("2")
        self.driver.find_element(By.ID, "new-game").click()
        self.wait_for(lambda d: "Your move" in self.text("status"), what="Quorna's opening")
        self.driver.find_element(By.ID, "view").click()
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted")) == 399,
                      what="the view")
        # Next to Quorna's stone: the value is taken apart into shapes, which
        # needs the analysis's --explain members from the worker.
        ActionChains(self.driver).move_to_element(self.cell(11, 11)).perform()
        self.wait_for(lambda d: d.find_elements(By.ID, "explain-table"), what="the cell's explanation")
        value = int(self.cell(11, 11).get_attribute("data-value"))
        total = self.driver.find_element(By.CSS_SELECTOR, "#explain-table tr.total")
        self.assertEqual(int(total.get_attribute("data-total")), value)

    def test_single_file_reviews_a_game_on_a_phone(self):
        # Quorna's review in the worker: Black's open three, left open by
        # White's 19,0, and Black's quiet 1,1 that lets the win go: two facts,
        # the win given and the win missed, and no moment from opinion.
        self.driver.set_window_size(390, 844)
        try:
            self.open_board("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "quorna.html")))
            text = ("Piskvorky 20x20, 11:11, 0\n6,11,0\n1,1,0\n7,11,0\n1,20,0\n8,11,0\n20,1,0\n2,2,0\n"
                    "a\nb\n-1\n")
            box = self.driver.find_element(By.ID, "import-text")
            self.driver.execute_script("arguments[0].value = arguments[1]", box, text)
            self.driver.execute_script("document.getElementById('import').click()")
            self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the import")
            self.driver.execute_script("document.getElementById('review-run').click()")
            self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="the review")
            kinds = [b.get_attribute("data-kinds") for b in
                     self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")]
            self.assertEqual(kinds, ["gave_win", "missed_win"])
            last = self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")[-1]
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", last)
            last.click()
            self.wait_for(lambda d: len(self.stones()) == 7, what="the missed win shown")
            self.wait_for(lambda d: "Quorna, looking one move ahead, would play" in self.text("review-shapes"),
                          what="the cells in shapes, Quorna's suggestion named as an opinion")
            self.assertTrue(self.driver.execute_script("const e = document.documentElement;"
                                                       " return e.scrollWidth <= e.clientWidth"),
                            "nothing sticks out sideways")
            self.shot("single-file-review-phone")
        finally:
            self.driver.set_window_size(1280, 1100)

    def test_play_answers_while_a_long_review_runs(self):
        # A review of 100 moves of fours everywhere searches for seconds in
        # its worker; a game played meanwhile gets Quorna's replies at once.
        self.open_board("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "quorna.html")))
        with open(os.path.join(REPO, "bench", "review_game.txt")) as f:
            moves = [tuple(int(v) + 1 for v in m.split(",")) for m in f.read().split()]
        text = "Piskvorky 20x20, 11:11, 0\n" + "".join("%d,%d,0\n" % m for m in moves) + "-1\n"
        box = self.driver.find_element(By.ID, "import-text")
        self.driver.execute_script("arguments[0].value = arguments[1]", box, text)
        self.driver.execute_script("document.getElementById('import').click()")
        self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the import")
        self.driver.execute_script("document.getElementById('review-run').click()")
        self.wait_for(lambda d: self.text("review-status").startswith("Reviewing"), what="the review under way")
        self.new_game_as_black()
        for x, y in [(3, 3), (16, 4)]:
            before = len(self.stones())
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", self.cell(x, y))
            self.cell(x, y).click()
            self.wait_for(lambda d: len(self.stones()) == before + 2, seconds=5, what="the reply to %d,%d" % (x, y))
            # (The review's status line belongs to the game it reviews, no longer shown.)
            self.assertTrue(self.driver.execute_script("return window.page.review.asking"), "the reply came while the review still ran")
        self.wait_for(lambda d: not self.driver.execute_script("return window.page.review.asking"), seconds=120, what="the review's end")

    def test_single_file_watches_quorna_against_itself(self):
        self.open_board("file://" + os.path.abspath(os.path.join(OPTIONS.web_build, "quorna.html")))
        self.driver.execute_script("const s = document.getElementById('speed'); s.value = '0';"
                                   "s.dispatchEvent(new Event('input'));")
        self.driver.find_element(By.ID, "watch").click()
        self.wait_for(lambda d: "wins" in self.text("status") or "Draw" in self.text("status"),
                      seconds=120, what="the end of the watched game")
        stones = self.stones()
        self.assertIn(self.text("status"), ("Black (Quorna) wins with five in a row",
                                            "White (Quorna) wins with five in a row"))
        self.assertEqual(stones[(10, 10)], 1, "Quorna opens at 10,10 as black")
        self.assertGreaterEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "circle.stone.win")), 5)
        log = self.text("log")
        self.assertIn("BEGIN", log)
        self.shot("single-file-watch")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("web_build")
    parser.add_argument("--out", default="web-screenshots")
    OPTIONS, rest = parser.parse_known_args()
    status = exit_status_if_missing("web browser test")
    if status is not None:
        return status
    program = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
