#!/usr/bin/env python3
"""The board in a real headless Chromium, driving the real page, server and
engine as a person would.

    test_board_browser.py --engine PBRAIN [--analyse QUORNA_ANALYSE] [--out DIR]

Needs /usr/bin/chromium, /usr/bin/chromedriver and Debian's python3-selenium
(run with /usr/bin/python3; another python3 re-runs itself with it). Outside
CI a machine without them skips the whole test (exit status 77) with a
message; with CI=true it fails instead. Screenshots go to --out.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SYSTEM_PYTHON = "/usr/bin/python3"
SKIP = 77


def missing_tools():
    missing = [path for path in (CHROMIUM, CHROMEDRIVER, SYSTEM_PYTHON) if not os.path.exists(path)]
    if not missing and subprocess.run([SYSTEM_PYTHON, "-c", "import selenium"],
                                      capture_output=True).returncode != 0:
        missing.append("python3-selenium (for %s)" % SYSTEM_PYTHON)
    return missing


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

OPTIONS = None
GAME = [(10, 10), (9, 9), (11, 10), (0, 19), (12, 10), (19, 0), (13, 10), (5, 5), (14, 10)]


def server_command(arguments):
    """The board's server as a person starts it: its launcher."""
    return ["sh", os.path.join(REPO, "board", "quorna-board")] + arguments


class BoardInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quorna-board-test-")
        fake = [sys.executable, os.path.join(HERE, "fake_engine.py")]
        arguments = ["--port", "0", "--engine", "Quorna=" + OPTIONS.engine,
                     "--engine", "Crashy=" + " ".join(fake + ["crash"]),
                     "--engine", "Hangy=" + " ".join(fake + ["hang"])]
        if OPTIONS.analyse:
            arguments += ["--analyse", OPTIONS.analyse]
        cls.server = subprocess.Popen(server_command(arguments), stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        cls.url = re.search(r"http://\S+/", line).group(0)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-quic", "--window-size=1280,1100",
                         "--user-data-dir=" + os.path.join(cls.folder, "profile")):
            options.add_argument(argument)
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        cls.driver.set_page_load_timeout(30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.terminate()
        cls.server.wait(timeout=20)
        cls.server.stdout.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    # -- helpers

    def setUp(self):
        self.driver.get(self.url)
        self.wait_for(lambda d: len(Select(d.find_element(By.ID, "engine")).options) == 3)

    def wait_for(self, condition, seconds=30, what="the page"):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(condition)
        except TimeoutException:
            self.shot("timeout-" + self.id().split(".")[-1])
            self.fail("timed out waiting for %s; status %r, message %r" % (
                what, self.text("status"), self.text("message")))

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def shot(self, name):
        os.makedirs(OPTIONS.out, exist_ok=True)
        path = os.path.join(OPTIONS.out, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def stones(self):
        """{(x, y): (colour, number)} as drawn, read in one go: the page redraws often."""
        drawn = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('circle.stone'), s =>"
            " [s.dataset.x, s.dataset.y, s.dataset.colour, s.dataset.number].map(Number));")
        return {(x, y): (colour, number) for x, y, colour, number in drawn}

    def win_cells(self):
        return [tuple(c) for c in self.driver.execute_script(
            "return Array.from(document.querySelectorAll('circle.stone.win'), s =>"
            " [Number(s.dataset.x), Number(s.dataset.y)]);")]

    def moves(self):
        return [cell for cell, _ in sorted(self.stones().items(), key=lambda s: s[1][1])]

    def cell(self, x, y):
        return self.driver.find_element(By.CSS_SELECTOR,
                                        'rect.cell[data-x="%d"][data-y="%d"]' % (x, y))

    def new_game(self, engine="Quorna", colour="1"):
        Select(self.driver.find_element(By.ID, "engine")).select_by_value(engine)
        Select(self.driver.find_element(By.ID, "colour")).select_by_value(colour)
        self.click("new-game")
        self.wait_for(lambda d: "Your move" in self.text("status") or
                      d.find_element(By.ID, "fault").is_displayed(), what="a new game")

    def play(self, x, y):
        before = len(self.stones())
        self.cell(x, y).click()
        self.wait_for(lambda d: len(self.stones()) >= before + 1 and "thinking" not in
                      self.text("status").lower() and "Thinking" not in self.text("status"),
                      what="the reply to %d,%d" % (x, y))

    # -- the tests

    def test_play_to_a_five_then_undo(self):
        self.new_game()
        # Stones far from each other along the edges: Quorna soon makes five.
        candidates = [(x, y) for y in (19, 0, 17, 2) for x in range(0, 20, 2)]
        for x, y in candidates:
            if "wins" in self.text("status"):
                break
            if (x, y) not in self.stones():
                self.play(x, y)
        status = self.text("status")
        self.assertEqual(status, "Quorna (White) wins with five in a row")
        stones = self.stones()
        five = self.win_cells()
        self.assertGreaterEqual(len(five), 5)
        self.assertEqual({stones[c][0] for c in five}, {2})
        dx, dy = five[1][0] - five[0][0], five[1][1] - five[0][1]
        self.assertTrue(all((c[0] - five[0][0]) * dy == (c[1] - five[0][1]) * dx for c in five),
                        "the highlighted stones stand in one line")
        last = self.driver.find_element(By.ID, "last-move")
        last_cell = (int(last.get_attribute("data-x")), int(last.get_attribute("data-y")))
        self.assertIn(last_cell, five)
        self.shot("five")
        with self.subTest("a move after the end is refused"):
            empty = next((x, y) for x in range(20) for y in range(20) if (x, y) not in stones)
            self.cell(*empty).click()
            self.wait_for(lambda d: "game is over" in self.text("message"))
            self.assertEqual(self.stones(), stones)

        moves = self.moves()
        self.click("undo")
        self.wait_for(lambda d: len(self.stones()) == len(moves) - 2, what="the undo")
        self.assertEqual(self.moves(), moves[:-2])
        self.assertEqual(self.text("status"), "Your move (Black)")
        self.assertEqual(self.win_cells(), [])
        # The next move sets a fresh engine up with the whole game so far.
        x, y = next(c for c in candidates if c not in self.stones())
        self.play(x, y)
        log = self.text("log").splitlines()
        board_at = max(i for i, line in enumerate(log) if line.endswith("→ BOARD"))
        entries = log[board_at + 1:board_at + len(moves)]
        self.assertEqual(len(entries), len(moves) - 1)
        self.assertEqual(entries[-1], "[Quorna (white)] → %d,%d,2" % (x, y))
        self.assertIn("START 20", log[board_at - 4])
        replies = [line for line in log[board_at:] if "←" in line]
        self.assertRegex(replies[0], r"^\[Quorna \(white\)\] ← \d+,\d+   \(\d+(\.\d+)? ms\)$")

    def test_import_a_psq_record_and_step_through_it(self):
        path = os.path.join(self.folder, "game.psq")
        with open(path, "w") as f:
            f.write("Piskvorky 20x20, 11:11, 0\n")
            f.write("".join("%d,%d,%d\n" % (x + 1, y + 1, 10 * i) for i, (x, y) in enumerate(GAME)))
            f.write("pbrain-one.exe\npbrain-two.exe\n-1\n")
        self.driver.find_element(By.ID, "import-file").send_keys(path)
        self.wait_for(lambda d: self.text("status").startswith("Imported game: move 0 of 9"))
        self.assertEqual(self.stones(), {})
        body = self.driver.find_element(By.TAG_NAME, "body")
        for _ in range(3):
            body.send_keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda d: len(self.stones()) == 3)
        self.assertEqual(self.stones(), {(10, 10): (1, 1), (9, 9): (2, 2), (11, 10): (1, 3)})
        self.click("prev")
        self.assertEqual(self.moves(), GAME[:2])
        body.send_keys(Keys.END)
        self.wait_for(lambda d: len(self.stones()) == 9)
        self.assertEqual(self.text("status"), "Black (pbrain-one.exe) wins with five in a row")
        self.assertEqual(set(self.win_cells()), {(x, 10) for x in range(10, 15)})
        self.driver.find_elements(By.CSS_SELECTOR, "#move-list li")[4].click()
        self.assertEqual(self.moves(), GAME[:5])
        self.assertEqual(self.text("position"), "5 / 9")
        self.shot("imported")
        # A malformed record names its line and leaves the game shown alone.
        self.driver.find_element(By.ID, "import-text").clear()
        self.driver.find_element(By.ID, "import-text").send_keys(
            "Piskvorky 20x20, 11:11, 0\n11,11,0\n3,x,0\n")
        self.click("import")
        self.wait_for(lambda d: ".psq line 3" in self.text("message"))
        self.assertEqual(self.moves(), GAME[:5])
        # Playing on from the fifth move: white to move, so Quorna (white) answers.
        Select(self.driver.find_element(By.ID, "colour")).select_by_value("1")
        self.click("play-here")
        self.wait_for(lambda d: self.text("status") == "Your move (Black)", what="play from here")
        self.assertEqual(self.moves()[:5], GAME[:5])
        self.assertEqual(len(self.stones()), 6)

    def test_quornas_view_shows_quorna_analyse_values(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so the view's values are not checked")
        self.new_game()
        played = 0
        for cell in [(10, 10), (9, 11), (11, 9), (10, 12), (12, 10), (8, 10)]:
            if played < 4 and cell not in self.stones():
                self.play(*cell)
                played += 1
        self.click("numbers")
        self.click("view")
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted")) ==
                      400 - len(self.stones()), what="the view")
        moves = self.moves()
        answer = subprocess.run([OPTIONS.analyse], input=" ".join("%d,%d" % m for m in moves) + "\n",
                                capture_output=True, text=True, timeout=30)
        expected = json.loads(answer.stdout.splitlines()[0])
        values = {(x, y): v for x, y, v in expected["cells"]}
        # Three cells across the range: the highest value, the lowest and a middle one.
        ranked = sorted(expected["cells"], key=lambda c: c[2])
        for x, y, _ in (ranked[-1], ranked[0], ranked[len(ranked) // 2]):
            with self.subTest(cell=(x, y)):
                cell = self.cell(x, y)
                self.assertEqual(int(cell.get_attribute("data-value")), values[(x, y)])
                title = cell.find_element(By.TAG_NAME, "title").get_attribute("textContent")
                self.assertEqual(title, "%d,%d: %d" % (x, y, values[(x, y)]))
        best = self.driver.find_element(By.ID, "best-cell")
        self.assertEqual([int(best.get_attribute("data-x")), int(best.get_attribute("data-y"))],
                         expected["best"])
        for side in ("X", "O"):
            row = self.driver.find_elements(By.CSS_SELECTOR, "#counts-%s td" % side)
            self.assertEqual([int(td.text) for td in row], expected["counts"][side])
        self.assertEqual(int(self.text("score")), expected["score"])
        path = self.shot("board-view")
        with open(os.path.join(OPTIONS.out, "board-view.txt"), "w") as f:
            f.write(" ".join("%d,%d" % m for m in moves) + "\n")
        if OPTIONS.docs_screenshot:
            shutil.copyfile(path, OPTIONS.docs_screenshot)

    def test_watch_an_engine_against_itself_to_its_end(self):
        Select(self.driver.find_element(By.ID, "watch-black")).select_by_value("Quorna")
        Select(self.driver.find_element(By.ID, "watch-white")).select_by_value("Quorna")
        speed = self.driver.find_element(By.ID, "speed")
        self.driver.execute_script("arguments[0].value = 0", speed)
        self.click("watch")
        self.wait_for(lambda d: len(self.stones()) >= 3, what="the first moves")
        self.click("pause")
        # A step already on its way may still land; then nothing more moves.
        paused = -1
        while paused != len(self.stones()):
            paused = len(self.stones())
            time.sleep(1.0)
        self.assertFalse(self.driver.execute_script("return page.acting"))
        time.sleep(1.0)
        self.assertEqual(len(self.stones()), paused, "a paused game stands still")
        self.click("step")
        self.wait_for(lambda d: len(self.stones()) == paused + 1, what="one step")
        self.click("pause")  # resume
        self.wait_for(lambda d: "wins" in self.text("status") or "Draw" in self.text("status"),
                      seconds=300, what="the end of the game")
        status = self.text("status")
        moves = self.moves()
        if "wins" in status:
            winner = 1 if len(moves) % 2 else 2
            self.assertEqual(status, "%s (Quorna) wins with five in a row"
                             % ("Black" if winner == 1 else "White"))
            self.assertGreaterEqual(len(self.win_cells()), 5)
        else:
            self.assertEqual(len(moves), 400)
        time.sleep(0.3)
        self.assertEqual(self.moves(), moves, "nothing moves after the end")
        self.shot("watched")

    def test_a_crashing_engine_is_shown_and_a_new_game_works(self):
        self.new_game(engine="Crashy")
        self.cell(4, 4).click()
        self.wait_for(lambda d: d.find_element(By.ID, "fault").is_displayed(), what="the fault")
        fault = self.text("fault-text")
        self.assertIn("Crashy (white) failed: engine closed its output before its move", fault)
        self.assertIn('Its last line: "OK"', fault)
        self.assertEqual(self.moves(), [(4, 4)], "the person's move is kept")
        self.shot("fault")
        Select(self.driver.find_element(By.ID, "engine")).select_by_value("Quorna")
        self.click("fault-new")
        self.wait_for(lambda d: "Your move" in self.text("status") and len(self.stones()) == 0)
        self.assertFalse(self.driver.find_element(By.ID, "fault").is_displayed())
        self.play(10, 10)
        self.assertEqual(len(self.stones()), 2)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--analyse")
    parser.add_argument("--out", default="board-screenshots")
    parser.add_argument("--docs-screenshot", help="copy the view's screenshot here too")
    OPTIONS, rest = parser.parse_known_args()
    rest = [a for a in rest if a]   # CMake passes an empty word when quorna-analyse is absent
    missing = missing_tools()
    if missing:
        if os.environ.get("CI") == "true":
            print("board browser test: missing %s, which CI must have" % ", ".join(missing))
            return 1
        print("board browser test SKIPPED: missing %s (apt-get install chromium chromium-driver "
              "python3-selenium)" % ", ".join(missing))
        return SKIP
    if webdriver is None:
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    program = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
