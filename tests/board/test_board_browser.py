#!/usr/bin/env python3
"""The board in a real headless Chromium, driving the real page, server and
engine as a person would.

    test_board_browser.py --engine PBRAIN [--analyse QUORNA_ANALYSE] [--out DIR]
                          [--axe DIR]

Needs /usr/bin/chromium, /usr/bin/chromedriver and Debian's python3-selenium
(run with /usr/bin/python3; another python3 re-runs itself with it). Outside
CI a machine without them skips the whole test (exit status 77) with a
message; with CI=true it fails instead. Screenshots go to --out, at a
desktop's 1280x900 and a phone's 390x844. The accessibility audit installs
axe-core from the npm registry into --axe (a build folder) the first time.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from headless_chromium import (PageQueries, exit_status_if_missing,  # noqa: E402
                               start_chromium, stop_watching, watch_layout_shifts)
import processes  # noqa: E402

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.pointer_input import PointerInput
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    pass    # main() starts the test again under Debian's python3

OPTIONS = None
GAME = [(10, 10), (9, 9), (11, 10), (0, 19), (12, 10), (19, 0), (13, 10), (5, 5), (14, 10)]
# X's three on 5,10 to 7,10, O's stones in three corners: X to move.
THREE = [(5, 10), (0, 0), (6, 10), (0, 19), (7, 10), (19, 0)]
DESKTOP = (1280, 900)
PHONE = (390, 844)
# The tint of a cell where the side to move loses by force.
LOST = "#8a8a8a"
SHAPES = ["B5", "A4", "B4", "A3", "B3", "A2", "B2"]


def figure(v):
    """A number as the page writes it: commas, a true minus."""
    return format(v, ",").replace("-", "−")


def psq(moves, times=None, names=("pbrain-one.exe", "pbrain-two.exe")):
    # From 10 ms: moves of 0 ms before the first timed one are an opening's stones.
    times = times or [10 * (i + 1) for i in range(len(moves))]
    return ("Piskvorky 20x20, 11:11, 0\n" +
            "".join("%d,%d,%d\n" % (x + 1, y + 1, t) for (x, y), t in zip(moves, times)) +
            "\n".join(names) + "\n-1\n")


def explain_command():
    """quorna-analyse with its shapes per cell, or None where it has no --explain."""
    if OPTIONS.explain_command:
        return OPTIONS.explain_command
    if not OPTIONS.analyse:
        return None
    probe = subprocess.run([OPTIONS.analyse, "--explain"], input="\n", capture_output=True,
                           text=True, timeout=30)
    if probe.returncode == 0 and '"explain"' in probe.stdout:
        return shlex.quote(OPTIONS.analyse) + " --explain"
    return None


def server_command(arguments):
    """The board's server, quorna-board, started by its launcher."""
    return [os.path.join(REPO, "board", "quorna-board")] + arguments


class BoardInBrowser(PageQueries, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quorna-board-test-")
        fake = [sys.executable, os.path.join(HERE, "fake_engine.py")]
        # Every test's page comes from one loopback address, and under the
        # sanitizers a closed page's programs take a while to end: the slots
        # of the pages just closed must not run out for the next test.
        arguments = ["--port", "0", "--max-pipes", "64", "--max-pipes-per-client", "64",
                     "--engine", "Quorna=" + OPTIONS.engine,
                     "--engine", "Crashy=" + " ".join(fake + ["crash"]),
                     "--engine", "Hangy=" + " ".join(fake + ["hang", "--pid-file", cls.hung()])]
        cls.explain = explain_command()
        if cls.explain or OPTIONS.analyse:
            arguments += ["--analyse", cls.explain or shlex.quote(OPTIONS.analyse)]
        cls.arguments = arguments
        cls.server = subprocess.Popen(server_command(arguments), stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        cls.url = re.search(r"http://\S+/", line).group(0)
        cls.driver = start_chromium(os.path.join(cls.folder, "profile"), *DESKTOP)

    @classmethod
    def restart_server(cls):
        """The server stopped and started again at the same address."""
        cls.stop_server()
        cls.start_server_again()

    @classmethod
    def stop_server(cls):
        cls.server.terminate()
        cls.server.wait(timeout=20)
        cls.server.stdout.close()

    @classmethod
    def start_server_again(cls):
        port = re.search(r":(\d+)/", cls.url).group(1)
        arguments = [a if a != "0" else port for a in cls.arguments]
        cls.server = subprocess.Popen(server_command(arguments), stdout=subprocess.PIPE, text=True)
        cls.server.stdout.readline()

    @classmethod
    def hung(cls):
        return os.path.join(cls.folder, "hung.pids")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.terminate()
        cls.server.wait(timeout=20)
        # A hung engine left by a closed game is the server's to end; should
        # one outlive the server, it must not hold this test's output open.
        if os.path.exists(cls.hung()):
            for pid in processes.read(cls.hung()):
                processes.kill(pid, signal.SIGKILL)
        cls.server.stdout.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    # -- helpers

    def setUp(self):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": DESKTOP[0], "height": DESKTOP[1], "deviceScaleFactor": 1, "mobile": False})
        self.driver.get("about:blank")    # a fresh page, not the last test's page at a new address
        self.driver.get(self.url)
        self.addCleanup(self.close_game)

    def close_game(self):
        """The page keeps its games in the browser's storage; each test starts
        without the last one's."""
        self.driver.execute_script("localStorage.clear(); sessionStorage.clear();")
        self.driver.get("about:blank")

    def in_view(self, element):
        """The element in the middle of the window, clear of the page's
        sticky status bar, as a person scrolls to what they click."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
        return element

    def click(self, element_id):
        self.in_view(self.driver.find_element(By.ID, element_id)).click()

    def shot(self, name):
        os.makedirs(OPTIONS.out, exist_ok=True)
        path = os.path.join(OPTIONS.out, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def drawn(self):
        """After the page's next frame, in which it draws what changed."""
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => setTimeout(done, 0));")

    def text(self, element_id):
        self.drawn()
        return super().text(element_id)

    def stones(self):
        """{(x, y): (colour, number)} as drawn, read in one go: the page redraws often."""
        self.drawn()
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
        return self.in_view(self.driver.find_element(
            By.CSS_SELECTOR, 'rect.cell[data-x="%d"][data-y="%d"]' % (x, y)))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def phone(self):
        """A phone's screen: 390x844 CSS pixels, touch, the page's own viewport."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": PHONE[0], "height": PHONE[1], "deviceScaleFactor": 1, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                    {"enabled": True, "maxTouchPoints": 1})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.setTouchEmulationEnabled",
                        {"enabled": False})
        self.close_game()
        self.driver.get(self.url)
        self.wait_for(lambda d: len(Select(d.find_element(By.ID, "engine")).options) == 4)

    def sizes(self):
        """Each of a desktop's screen and a phone's in turn, the page fresh
        at each: yields the size's name and its height."""
        for name, (width, height) in (("desktop", DESKTOP), ("phone", PHONE)):
            with self.subTest(screen=name):
                if name == "phone":
                    self.phone()
                else:
                    self.close_game()
                    self.driver.get(self.url)
                    self.wait_for(lambda d: len(Select(d.find_element(By.ID, "engine")).options) == 4)
                yield name, height

    def box(self, element_id):
        return self.js("return document.getElementById(arguments[0]).getBoundingClientRect().toJSON()",
                       element_id)

    def within_screen(self, element_id, height, what):
        """The element wholly on the screen, below the sticky header."""
        box = self.box(element_id)
        header = self.box("top")
        self.assertGreaterEqual(box["top"], header["bottom"] - 1, what + " under the header")
        self.assertLessEqual(box["bottom"], height + 1, what + " above the screen's foot")
        self.assertGreater(box["height"], 0, what + " shown")

    def tap_or_click(self, name, element):
        if name == "phone":
            self.tap(self.in_view(element))
        else:
            self.in_view(element).click()

    def tap(self, element):
        finger = PointerInput(interaction.POINTER_TOUCH, "finger")
        actions = ActionBuilder(self.driver, mouse=finger)
        actions.pointer_action.move_to(element).pointer_down().pointer_up()
        actions.perform()

    def keys(self, *keys):
        """Keys typed wherever the focus is, as a person types them."""
        ActionChains(self.driver).send_keys(*keys).perform()

    def focused(self):
        return self.js("return document.activeElement && document.activeElement.id")

    def import_text(self, text):
        box = self.driver.find_element(By.ID, "import-text")
        box.clear()
        self.js("arguments[0].value = arguments[1]", box, text)
        self.click("import")

    def view_on(self, cells):
        """Turns Quorna's view on and waits until `cells` cells are tinted."""
        if not self.driver.find_element(By.ID, "view").is_selected():
            self.click("view")
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted")) == cells,
                      what="the view")

    def analyse(self, moves, command=None):
        """The analyser's own answer for a position, as the page's server has it."""
        line = " ".join("%d,%d" % m for m in moves) + "\n"
        answer = subprocess.run(shlex.split(command) if command else [OPTIONS.analyse], input=line,
                                capture_output=True, text=True, timeout=120)
        return json.loads(answer.stdout.splitlines()[0])

    def new_game(self, engine="Quorna", colour="1"):
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#engine option[value="%s"]' % engine),
                      what="the engine %s offered" % engine)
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
            self.wait_for(lambda d: self.text("hint").startswith("The game is over: "))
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
        # The fresh engine's start: its clock, its rule, what is left of its game's time.
        self.assertEqual([line.split("] ")[1].split("   (")[0] for line in log[board_at - 6:board_at - 1]],
                         ["→ START 20", "← OK", "→ INFO timeout_turn 10000", "→ INFO timeout_match 180000", "→ INFO rule 0"])
        self.assertRegex(log[board_at - 1], r"→ INFO time_left \d+$")
        replies = [line for line in log[board_at:] if "←" in line]
        self.assertRegex(replies[0], r"^\[Quorna \(white\)\] ← \d+,\d+   \((<1|\d+) ms\)$")

    def choose(self, element_id, value):
        Select(self.in_view(self.driver.find_element(By.ID, element_id))).select_by_value(value)

    def test_a_15_by_15_game_between_two_people_and_quorna_kept_to_20(self):
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#engine option[value=""]'),
                      what="two people offered")
        self.choose("size", "15")
        self.choose("engine", "")
        self.click("new-game")
        self.wait_for(lambda d: self.text("status") == "Black to move", what="a game of two people")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "rect.cell")), 15 * 15)
        self.assertEqual(self.driver.find_element(By.ID, "board").get_attribute("data-size"), "15")
        # Black down the last column, White along the first: Black's fifth stone wins.
        black = [(14, y) for y in range(5)]
        white = [(0, y) for y in range(4)]
        for i, cell in enumerate([c for pair in zip(black, white + [None]) for c in pair if c]):
            self.cell(*cell).click()
            self.wait_for(lambda d: len(self.stones()) == i + 1, what="the stone on %d,%d" % cell)
        self.assertEqual(self.text("status"), "Black wins with five in a row")
        self.assertEqual(sorted(self.win_cells()), black)
        self.choose("export-format", "sgf")
        self.click("export")
        self.wait_for(lambda d: "SZ[15]" in d.find_element(By.ID, "import-text").get_property("value"),
                      what="the SGF with its size")
        self.shot("fifteen")
        with self.subTest("Quorna's view says its opinion is for 20 by 20 only"):
            self.click("view")
            self.wait_for(lambda d: "opinion is for 20 by 20 boards only" in self.text("view-status"),
                          what="the view's word on the size")
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "rect.cell.tinted"), [])
            self.click("view")
        with self.subTest("Quorna's own engine plays 20 by 20 only"):
            self.choose("engine", "Quorna")
            self.click("new-game")
            self.wait_for(lambda d: "plays 20 by 20 only" in self.text("message"), what="the refusal")
            self.assertEqual(self.text("status"), "Black wins with five in a row")

    def test_renju_marks_blacks_forbidden_cells_and_a_foul_ends_the_game(self):
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#engine option[value=""]'),
                      what="two people offered")
        # quorna-analyse's answer on Black's fouls, faked in the page: 7,8 a
        # double-three once Black and White have one stone each.
        self.js("window.page.analyser.forbidden = async (moves, size) => moves.length === 2 && size === 15 ?"
                " [{x: 7, y: 8, reason: 'double_three'}] : [];")
        self.choose("size", "15")
        self.choose("rule", "renju")
        self.choose("engine", "")
        self.click("new-game")
        self.wait_for(lambda d: self.text("status") == "Black to move", what="a renju game")
        self.cell(7, 7).click()
        self.wait_for(lambda d: self.text("status") == "White to move", what="Black's move")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "path.forbidden"), [])
        self.cell(0, 0).click()
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, "path.forbidden"), what="the forbidden cell marked")
        mark = self.driver.find_element(By.CSS_SELECTOR, "path.forbidden")
        self.assertEqual((mark.get_attribute("data-x"), mark.get_attribute("data-y")), ("7", "8"))
        self.assertEqual(self.js("return arguments[0].textContent", mark), "7,8: forbidden to Black (a double-three)")
        self.shot("renju-forbidden")
        self.cell(7, 8).click()
        self.wait_for(lambda d: "foul" in self.text("status"), what="the foul")
        self.assertEqual(self.text("status"), "White wins by Black's foul: Black's 7,8 is a double-three, forbidden under renju")
        self.assertIn("renju rule · 15 by 15", self.text("players"))
        # Play from here cannot go on from a game a foul ended.
        self.click("play-here")
        self.wait_for(lambda d: "already decided (Black's foul)" in self.text("message"), what="the refusal")
        self.click("undo")
        self.wait_for(lambda d: self.text("status") == "Black to move", what="the foul taken back")

    def test_a_15_by_15_review_with_setup_stones_has_the_facts_and_no_opinion(self):
        # Black's three on 7,7 to 9,7, open at both ends, which White's 9,8
        # leaves: Black wins by fours from there, White's four along y 8 too late.
        self.import_text("(;GM[4]SZ[15]PB[Ann]PW[Bo]AB[hh]AW[hi]PL[B];B[ih];W[ii];B[jh];W[ji];B[kh];W[ki];B[lh])")
        self.wait_for(lambda d: "15 by 15" in self.text("players"), what="the 15 by 15 record")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "rect.cell")), 15 * 15)
        self.click("review-run")
        self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), seconds=120, what="the review")
        self.assertTrue(self.driver.find_element(By.ID, "review-no-opinion").is_displayed())
        self.assertNotIn("as Quorna would play", self.text("review-players"))
        moments = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")]
        self.assertTrue(any(m.startswith("4. Bo 9,8") and "forced win given" in m for m in moments), moments)
        # That moment shown, the graph tells a screen reader the move and no score.
        next(b for b in self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")
             if b.text.startswith("4. Bo 9,8")).click()
        graph = self.driver.find_element(By.ID, "review-graph")
        self.wait_for(lambda d: graph.get_attribute("aria-valuetext") == "move 4", what="move 4 on the graph")

    def test_a_position_set_up_by_hand_is_played_on(self):
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#engine option[value=""]'),
                      what="two people offered")
        self.choose("size", "15")
        self.choose("engine", "")
        self.click("setup-start")
        self.wait_for(lambda d: self.text("status").startswith("Setting up a position"), what="the edit mode")
        # It starts from the position shown, if any; Clear empties it to the size chosen under Board.
        self.click("setup-clear")
        self.wait_for(lambda d: self.text("status") ==
                      "Setting up a position on 15 by 15: 0 black and 0 white stones, Black to move",
                      what="the empty 15 by 15 board")
        for cell in [(7, 7), (8, 7)]:
            self.cell(*cell).click()
        self.choose("setup-brush", "2")
        self.cell(7, 8).click()
        # A mistaken stone goes by a second click.
        self.cell(3, 3).click()
        self.cell(3, 3).click()
        self.assertEqual(self.text("status"),
                         "Setting up a position on 15 by 15: 2 black and 1 white stones, Black to move")
        with self.subTest("stones that already hold a five are refused by the referee, and the stones stay"):
            self.choose("setup-brush", "1")
            for cell in [(9, 7), (10, 7), (11, 7)]:
                self.cell(*cell).click()
            self.click("setup-done")
            self.wait_for(lambda d: "cannot be played on" in self.text("message"), what="the refusal")
            self.assertIn("the setup stones hold a five of Black's (7,7 8,7 9,7 10,7 11,7)", self.text("message"))
            self.assertEqual(self.text("status"),
                             "Setting up a position on 15 by 15: 5 black and 1 white stones, Black to move")
            for cell in [(10, 7), (11, 7)]:
                self.cell(*cell).click()
        # Three black stones and one white, White to move: no moves in turn reach it.
        self.choose("setup-to-move", "2")
        self.assertEqual(self.text("status"),
                         "Setting up a position on 15 by 15: 3 black and 1 white stones, White to move")
        self.click("setup-done")
        self.wait_for(lambda d: self.text("status") == "White to move", what="the game from the position")
        stones = self.stones()
        self.assertEqual(sorted(stones), [(7, 7), (7, 8), (8, 7), (9, 7)])
        self.assertEqual({c: stones[c][0] for c in stones}, {(7, 7): 1, (8, 7): 1, (9, 7): 1, (7, 8): 2})
        # White closes the three at one end; Black plays on the other.
        self.cell(10, 7).click()
        self.wait_for(lambda d: self.text("status") == "Black to move", what="White's move")
        self.assertEqual(self.stones()[(10, 7)], (2, 1))
        self.cell(6, 7).click()
        self.wait_for(lambda d: self.text("status") == "White to move", what="Black's move")
        self.assertEqual(self.stones()[(6, 7)], (1, 2))
        listed = self.js("return Array.from(document.querySelectorAll('#move-list li'), li => li.textContent);")
        self.assertEqual(listed, ["setup Black 7,7", "setup Black 8,7", "setup Black 9,7", "setup White 7,8",
                                  "White 10,7", "Black 6,7"])
        # Kept in the browser's storage as it is: a reload brings back the stones and the side to move.
        stones = self.stones()
        self.driver.refresh()
        self.wait_for(lambda d: self.stones() == stones and self.text("status") == "White to move",
                      what="the set-up game after a reload")
        self.choose("export-format", "sgf")
        self.click("export")
        self.wait_for(lambda d: "PL[W]" in d.find_element(By.ID, "import-text").get_property("value"),
                      what="the SGF with its setup")
        sgf = self.driver.find_element(By.ID, "import-text").get_property("value")
        self.assertRegex(sgf, r"SZ\[15\].*AB\[hh\]\[ih\]\[jh\]AW\[hi\]PL\[W\]")
        self.assertIn(";W[kh]", sgf)
        self.assertIn(";B[gh]", sgf)
        # A .psq cannot hold it: said, nothing written wrong.
        self.choose("export-format", "psq")
        self.click("export")
        self.wait_for(lambda d: "Not exported: a .psq holds moves in turn from Black" in self.text("message"),
                      what="the .psq refused")
        if OPTIONS.analyse:
            with self.subTest("the review judges the moves after the setup, each by its own colour"):
                self.click("review-run")
                self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), seconds=120,
                              what="the review")
                self.click("first")
                self.click("next")
                self.wait_for(lambda d: self.text("review-played") == "Move 1: White played 10,7.",
                              what="White's move reviewed")
                self.click("next")
                self.wait_for(lambda d: self.text("review-played") == "Move 2: Black played 6,7.",
                              what="Black's move reviewed")
        self.shot("set-up")

    def test_an_engine_is_given_a_position_set_up_out_of_turn_and_plays_from_it(self):
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, '#engine option[value="Quorna"]'),
                      what="Quorna offered")
        self.choose("size", "20")
        self.choose("engine", "Quorna")
        self.choose("colour", "1")
        self.click("setup-start")
        self.wait_for(lambda d: self.text("status").startswith("Setting up a position"), what="the edit mode")
        self.click("setup-clear")
        self.choose("setup-brush", "1")
        for cell in [(9, 9), (10, 10)]:
            self.cell(*cell).click()
        self.choose("setup-to-move", "2")
        self.assertEqual(self.text("status"),
                         "Setting up a position on 20 by 20: 2 black and 0 white stones, White to move")
        self.click("setup-done")
        # Quorna plays White and moves first: the two black stones are the other side's.
        self.wait_for(lambda d: self.text("status") == "Your move (Black)" and len(self.stones()) == 3,
                      what="Quorna's first move")
        log = self.text("log").splitlines()
        sent = [line.split("\u2192 ", 1)[1] for line in log if line.startswith("[Quorna (white)] \u2192 ")]
        self.assertEqual(sent[sent.index("BOARD"):sent.index("DONE") + 1], ["BOARD", "9,9,2", "10,10,2", "DONE"])
        white = [c for c, (colour, _) in self.stones().items() if colour == 2]
        self.assertEqual(len(white), 1)
        self.play(0, 0)
        self.wait_for(lambda d: self.text("status") == "Your move (Black)" and len(self.stones()) == 5,
                      what="Quorna's reply")
        self.assertIn("[Quorna (white)] \u2192 TURN 0,0", self.text("log").splitlines())

    def test_quornas_tied_answer_is_told_and_messages_pass(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so Quorna's ties are not told")
        self.new_game()
        self.click("undo")
        self.wait_for(lambda d: self.text("message") == "There is no move of yours to take back.",
                      what="the refusal, as a sentence")
        self.play(10, 10)
        self.assertEqual(self.text("message"), "", "the refusal went with the next move")
        # One-ply, every cell is worth the same beside a lone stone: the reply
        # is the first of them in the search's order, and the page says so.
        answer = self.analyse([(10, 10)])
        top = max(v for _, _, v in answer["cells"])
        tied = [(x, y) for x, y, v in answer["cells"] if v == top]
        self.assertGreater(len(tied), 1)
        reply = self.moves()[1]
        self.assertEqual(reply, tied[0])
        self.wait_for(lambda d: self.text("hint").startswith("Quorna's move"), what="the tie told")
        self.assertEqual(self.text("hint"), "Quorna's move %d,%d was one of %d cells tied for best; it takes "
                         "the first in its scan order (x, then y, from 0,0)." % (reply + (len(tied),)))
        colours = self.js("return ['message', 'hint'].map(id =>"
                          " getComputedStyle(document.getElementById(id)).color);")
        self.assertNotEqual(colours[0], colours[1], "a hint does not look like an error")
        self.shot("tie")
        self.play(19, 19)
        self.assertNotIn("move %d,%d " % reply, self.text("hint"), "the note went with its move")

    def test_import_a_psq_record_and_step_through_it(self):
        path = os.path.join(self.folder, "game.psq")
        with open(path, "w") as f:
            f.write("Piskvorky 20x20, 11:11, 0\n")
            f.write("".join("%d,%d,%d\n" % (x + 1, y + 1, 10 * (i + 1)) for i, (x, y) in enumerate(GAME)))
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
        self.in_view(self.driver.find_elements(By.CSS_SELECTOR, "#move-list li")[4]).click()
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

    def review(self, moves):
        """The game imported and reviewed; the key moments' (index, kinds)."""
        self.import_text(psq(moves))
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        self.click("review-run")
        self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="the review")
        return [(int(b.get_attribute("data-index")), b.get_attribute("data-kinds").split())
                for b in self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")]

    def line_stones(self):
        return self.js("return Array.from(document.querySelectorAll('#line circle'), s =>"
                       " [s.dataset.x, s.dataset.y, s.dataset.colour].map(Number));")

    def test_a_reviewed_game_its_graph_key_moments_and_a_forced_line_stepped(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        # Black's open three on 5..7,10; White's 19,0 leaves it open, and
        # Black's quiet 1,1 lets the win by one four (4,10) go. The record
        # names the players, and the review calls them so.
        moments = self.review(THREE + [(1, 1)])
        # Facts alone make moments: the given win, then the missed one.
        self.assertEqual(moments, [(5, ["gave_win"]), (6, ["missed_win"])])
        # The glossary its words link to is there, the view never turned on.
        self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, "#glossary-list #glossary-open-four"),
                      what="the glossary the review links to")
        self.assertRegex(self.text("review-players"),
                         r"^pbrain-one\.exe: 4 moves, \d as Quorna would play \(\d+%\); 1 missed forced win\. "
                         r"pbrain-two\.exe: 3 moves, \d as Quorna would play \(\d+%\); 1 forced win given\.$")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#review-graph circle.graph-mark.fact")), 2)
        buttons = self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")
        self.in_view(buttons[-1]).click()
        self.wait_for(lambda d: len(self.stones()) == 7, what="the moment's move shown")
        self.assertIn("pbrain-one.exe played 1,1", self.text("review-played"))
        self.assertIn("let it go", self.text("review-facts"))
        choice = self.driver.find_element(By.ID, "review-choice")
        played = self.js("return [...document.querySelectorAll('#review-lines button')].map(b => b.textContent)")
        self.assertEqual(played, ["The win pbrain-one.exe missed: 3 stones"])
        self.wait_for(lambda d: "The move 1,1" in self.text("review-shapes"), what="the cells in shapes")
        # Quorna's suggestion is named as an opinion; its sums wait under "Why?".
        self.assertRegex(self.text("review-shapes"),
                         r"Quorna, looking one move ahead, would play \d+,10: it makes .*This is an opinion, not a fact\.$")
        self.assertNotRegex(self.text("review-shapes"), r"\d+ = ")
        self.in_view(self.driver.find_element(By.CSS_SELECTOR, "#review-why summary")).click()
        self.assertRegex(self.text("review-why-text"), r"^The move 1,1: .* = −?[\d,]+\. Quorna's suggestion \d+,10: ")
        self.assertEqual(int(choice.get_attribute("data-y")), 10)
        # The line from the position before the move: four, block, five.
        self.driver.find_element(By.CSS_SELECTOR, "#review-lines button").click()
        self.wait_for(lambda d: self.line_stones() == [[4, 10, 1]], what="the line's first stone")
        self.assertNotIn((1, 1), self.stones())
        self.click("line-on")
        self.click("line-on")
        # Drawn in the page's next frame.
        self.wait_for(lambda d: self.line_stones() == [[4, 10, 1], [3, 10, 2], [8, 10, 1]], what="the line's three stones")
        self.assertTrue(self.driver.find_element(By.ID, "line-on").get_attribute("disabled"))
        self.shot("review-line")
        self.click("line-close")
        # The board is drawn again in the page's next frame.
        self.wait_for(lambda d: self.line_stones() == [], what="the line left")
        self.assertIn((1, 1), self.stones())
        # The graph: a click at its left edge shows the first move, the keys step on.
        graph = self.driver.find_element(By.ID, "review-graph")
        self.in_view(graph)
        ActionChains(self.driver).move_to_element_with_offset(graph, -graph.rect["width"] / 2 + 2, 0).click().perform()
        self.wait_for(lambda d: len(self.stones()) == 1, what="the first move from the graph")
        self.keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
        self.wait_for(lambda d: len(self.stones()) == 3, what="two moves on by the keys")
        self.assertEqual(graph.get_attribute("aria-valuenow"), "3")
        self.assertRegex(graph.get_attribute("aria-valuetext"), r"^move 3, Quorna's score -?\d+ \(an opinion\)$")
        # Page Down on the graph: the next key moments (Nought's 19,0, then
        # Cross's 1,1), Page Up the one before.
        self.assertEqual(self.focused(), "review-graph")
        self.keys(Keys.PAGE_DOWN)
        self.wait_for(lambda d: len(self.stones()) == 6, what="the next key moment")
        self.keys(Keys.PAGE_DOWN)
        self.wait_for(lambda d: len(self.stones()) == 7, what="the one after")
        self.keys(Keys.PAGE_UP)
        self.wait_for(lambda d: len(self.stones()) == 6, what="the one before")
        if not AXE.missing:
            self.driver.set_script_timeout(60)
            self.assertEqual(self.audit(), [], "the review's panel")
        # The game changed: the review says so rather than show stale numbers.
        self.import_text(psq(GAME))
        self.wait_for(lambda d: not d.find_element(By.ID, "review-body").is_displayed(), what="the review gone")

    def test_a_review_on_a_phone(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        self.phone()
        self.review(THREE + [(8, 10), (19, 19), (1, 1)])
        width = PHONE[0]
        self.assertEqual(self.js("return document.documentElement.scrollWidth"), width, "nothing sticks out sideways")
        graph = self.driver.find_element(By.ID, "review-graph")
        self.assertLessEqual(graph.rect["x"] + graph.rect["width"], width)
        self.assertGreater(graph.rect["width"], 0.8 * width)
        buttons = self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")
        self.assertGreaterEqual(min(b.rect["height"] for b in buttons), 36, "moments are big enough to tap")
        self.tap(self.in_view(buttons[-1]))
        self.wait_for(lambda d: len(self.stones()) == 9, what="the missed five shown")
        self.assertIn("did not make it", self.text("review-facts"))
        # A line entered: the board comes into view, its stepper at the foot of the screen.
        self.tap(self.in_view(self.driver.find_element(By.CSS_SELECTOR, "#review-lines button")))
        self.wait_for(lambda d: self.line_stones() == [[4, 10, 1]], what="the line on the board")
        board = self.js("return document.getElementById('board').getBoundingClientRect().toJSON()")
        stepper = self.js("return document.getElementById('line-stepper').getBoundingClientRect().toJSON()")
        self.assertGreaterEqual(board["top"], 0)
        self.assertLessEqual(stepper["bottom"], PHONE[1])
        self.assertLess(board["top"] + board["height"] / 2, stepper["top"], "the board's middle above the stepper")
        self.shot("phone-review-line")
        self.tap(self.driver.find_element(By.ID, "line-close"))
        self.wait_for(lambda d: self.line_stones() == [], what="the line gone")
        self.tap(self.in_view(graph))
        self.wait_for(lambda d: len(self.stones()) in (4, 5, 6), what="the middle of the game from a tap")
        self.js("arguments[0].scrollIntoView({block: 'start'})", self.driver.find_element(By.ID, "review-panel"))
        self.shot("phone-review")

    def test_a_key_moment_brings_the_board_into_view_and_no_list_scrolls_inside(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        for name, height in self.sizes():
            self.review(THREE + [(1, 1)])
            # The moments below the board on a phone: chosen, the move shows on a board in view.
            buttons = self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")
            self.tap_or_click(name, buttons[-1])
            self.wait_for(lambda d: len(self.stones()) == 7, what="the moment's move shown")
            self.within_screen("board", height, "the board")
            # A stone of a forced line, chosen at the foot of the page, likewise.
            self.js("window.scrollTo(0, document.body.scrollHeight)")
            self.tap_or_click(name, self.driver.find_element(By.CSS_SELECTOR, "#review-lines button"))
            self.wait_for(lambda d: self.line_stones() == [[4, 10, 1]], what="the line's first stone")
            self.js("window.scrollTo(0, document.body.scrollHeight)")
            self.tap_or_click(name, self.driver.find_element(By.ID, "line-on"))
            self.wait_for(lambda d: len(self.line_stones()) == 2, what="the line's second stone")
            self.within_screen("board", height, "the board with the line")
            self.shot("moment-board-" + name)
            # Nothing in the page scrolls of its own but the protocol log and the text boxes.
            scrolled = self.js("return Array.from(document.querySelectorAll('main *'), e => e).filter(e =>"
                               " ['auto', 'scroll'].includes(getComputedStyle(e).overflowY) &&"
                               " e.tagName !== 'TEXTAREA').map(e => e.id || e.tagName);")
            self.assertEqual(scrolled, [], "lists that scroll inside the page")
            if name == "phone":
                # One line of header, in words for a finger; the board right under the controls.
                header = self.box("top")
                status = self.box("status")
                self.assertLess(header["height"], 2.2 * status["height"] + 1, "the header is one line")
                self.assertNotIn("←", self.text("status"))
                self.assertFalse(self.driver.find_element(By.CSS_SELECTOR, "#review-body .for-keys").is_displayed())
                self.assertTrue(self.driver.find_element(By.CSS_SELECTOR, "#review-body .for-touch").is_displayed())
                self.js("window.scrollTo(0, 0)")
                gap = self.box("board")["top"] - self.box("controls")["bottom"]
                self.assertLess(gap, 16, "no room kept above the board")

    def try_cell(self, name, x, y):
        """A move tried in practice: a click, or on a phone a tap to show it and one to play it."""
        if name == "phone":
            self.tap(self.cell(x, y))
            self.tap(self.cell(x, y))
        else:
            self.cell(x, y).click()

    def test_practice_on_the_reviews_mistakes_at_both_sizes(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        for name, height in self.sizes():
            # Nought's 19,0 leaves Cross's open three (a win given), Cross's
            # 1,1 lets the win go: two exercises, in the game's order.
            self.review(THREE + [(1, 1)])
            self.click("view")
            self.wait_for(lambda d: d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted"), what="the view")
            game = self.stones()
            self.js("window.scrollTo(0, document.body.scrollHeight)")
            self.tap_or_click(name, self.driver.find_element(By.ID, "practice-start"))
            self.wait_for(lambda d: "Exercise 1 of 2" in self.text("practice-task"), what="the first exercise")
            self.assertEqual(set(self.stones()), set(THREE[:5]), "the position before 19,0")
            self.assertIn("White to move", self.text("practice-say"))
            # 4,10 and 8,10 both keep the game, proved: the words say so.
            self.assertIn("2 moves are proved right here: any of them is accepted", self.text("practice-say"))
            # Quorna's view, of the game's position, steps aside while practising.
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "rect.cell.tinted"), [])
            self.assertFalse(self.driver.find_element(By.ID, "view-panel").is_displayed())
            self.assertEqual(self.text("status"), "Exercise 1 of 2: White to find a move after which Black has no forced win")
            self.assertIn("a defence to find; from this game, move 6, pbrain-two.exe", self.text("practice-task"))
            self.within_screen("board", height, "the board at the exercise")
            # A block one cell off: Cross's open four on the other side, shown stone by stone.
            self.try_cell(name, 3, 10)
            self.wait_for(lambda d: "win by force" in self.text("practice-say"), what="the wrong move answered")
            self.assertIn("8,10 4,10 9,10", self.text("practice-say"))
            # The line's words and its button sit by the board, on a phone
            # too, and stepping through it scrolls nothing.
            self.within_screen("practice-say", height, "the answer's words by the board")
            self.within_screen("practice-line-on", height, "the line's button by the board")
            self.assertLess(self.box("practice-line-on")["top"] - self.box("board")["bottom"], 200, "the button under the board")
            scrolled = self.js("return window.scrollY")
            on = self.driver.find_element(By.ID, "practice-line-on")
            if name == "phone":
                self.tap(on)
            else:
                on.click()
            self.wait_for(lambda d: (8, 10) in self.stones(), what="the line's first stone")
            self.assertEqual(self.js("return window.scrollY"), scrolled, "the page stays where it was")
            self.within_screen("board", height, "the board with the line")
            self.tap_or_click(name, self.driver.find_element(By.ID, "practice-again"))
            self.wait_for(lambda d: len(self.stones()) == 5, what="the exercise again")
            # Either block next to the three leaves Cross no forced win.
            self.try_cell(name, 8, 10)
            self.wait_for(lambda d: "Solved" in self.text("practice-say"), what="the block accepted")
            self.assertIn("1 solved", self.text("practice-task"))
            # The missed win: 8,10 (not the line's own 4,10) keeps it; the
            # defender blocks an end of the open four; the other end is five.
            self.tap_or_click(name, self.driver.find_element(By.ID, "practice-next"))
            self.wait_for(lambda d: "Exercise 2 of 2" in self.text("practice-task"), what="the second exercise")
            # The exercise being solved survives a reload.
            self.driver.refresh()
            self.wait_for(lambda d: "Exercise 2 of 2" in self.text("practice-task"), what="the exercise after a reload")
            self.assertIn("a win to find", self.text("practice-task"))
            self.assertEqual(set(self.stones()), set(THREE), "the position before 1,1")
            self.try_cell(name, 8, 10)
            self.wait_for(lambda d: "resists with 4,10" in self.text("practice-say"), what="the defender's reply")
            self.assertEqual(self.stones()[(4, 10)][0], 2)
            self.within_screen("board", height, "the board at the reply")
            self.try_cell(name, 9, 10)
            self.wait_for(lambda d: "Five at 9,10" in self.text("practice-say"), what="the win finished")
            self.assertEqual(sorted(self.win_cells()), [(x, 10) for x in range(5, 10)])
            self.assertIn("2 solved", self.text("practice-task"))
            self.shot("practice-" + name)
            if name == "desktop" and not AXE.missing:
                self.driver.set_script_timeout(60)
                self.assertEqual(self.audit(), [], "the practice's panel and the suggestions'")
            # The game comes back; the progress stays with the set after a reload.
            self.tap_or_click(name, self.driver.find_element(By.ID, "practice-stop"))
            self.wait_for(lambda d: self.stones() == game, what="the game back")
            self.driver.refresh()
            self.wait_for(lambda d: not d.find_element(By.ID, "practice-start").get_attribute("disabled"),
                          what="the kept review")
            self.tap_or_click(name, self.driver.find_element(By.ID, "practice-start"))
            self.wait_for(lambda d: "2 solved" in self.text("practice-task"), what="the progress kept")

    def test_suggestions_from_an_engine_with_progress_and_stop(self):
        self.import_text(psq(THREE + [(1, 1)]))
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        Select(self.driver.find_element(By.ID, "suggest-engine")).select_by_value("Quorna")
        seconds = self.driver.find_element(By.ID, "suggest-seconds")
        seconds.clear()
        seconds.send_keys("0.1")
        self.click("suggest-run")
        self.wait_for(lambda d: "played Quorna's move on" in self.text("suggest-tally"), what="the suggestions")
        self.assertFalse(self.driver.find_element(By.ID, "suggest-progress").is_displayed())
        # At Cross's 1,1: Quorna, with its open three, plays elsewhere: a suggestion, no loss.
        self.click("last")
        self.wait_for(lambda d: "instead of 1,1" in self.text("suggest-here"), what="the move's suggestion")
        self.assertRegex(self.text("suggest-here"), r"^Suggestion: Quorna \(0\.1 s a move\) would have played \d+,\d+")
        self.assertNotIn("loss", self.text("suggest-here").lower())
        tally = self.text("suggest-tally")
        self.assertIn("[Quorna (suggestions)] → START 20", self.text("log"), "the conversation in the log")
        # Stopped at once on the slow engine: what was found is kept, the bar gone.
        Select(self.driver.find_element(By.ID, "suggest-engine")).select_by_value("Hangy")
        self.click("suggest-run")
        self.wait_for(lambda d: d.find_element(By.ID, "suggest-progress").is_displayed(), what="the progress bar")
        self.click("suggest-stop")
        self.wait_for(lambda d: not d.find_element(By.ID, "suggest-stop").is_displayed(), what="stopped")
        self.assertIn("Quorna", self.text("suggest-here"), "the last suggestions kept")
        self.assertEqual(self.text("suggest-tally"), tally, "the earlier, complete set is kept whole")
        self.assertIn("The earlier suggestions (Quorna, 0.1 s a move, 7 of 7 moves) are kept.", self.text("suggest-status"))

    def test_an_exercises_file_opens_as_a_set(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        exercise = {"moves": THREE, "setup": 0, "rule": "freestyle", "to_move": 1, "kind": "missed_win", "length": 2,
                    "source": {"file": "club.psq", "game": 4, "move": 7}}
        exercises = lambda listed: {"format": "quorna-exercises", "version": 1, "exercises": listed}
        path = os.path.join(self.folder, "club.json")
        with open(path, "w") as f:
            json.dump(exercises([exercise]), f)
        self.driver.find_element(By.ID, "practice-file").send_keys(path)
        self.wait_for(lambda d: "Exercise 1 of 1 (club.json)" in self.text("practice-task"), what="the set")
        self.assertEqual(set(self.stones()), set(THREE))
        # A quiet move lets the win go: the page shows the win that was there.
        self.cell(1, 1).click()
        self.wait_for(lambda d: "lets the win go" in self.text("practice-say"), what="the win let go")
        self.assertNotIn((1, 1), self.stones())
        broken = os.path.join(self.folder, "broken.json")
        with open(broken, "w") as f:
            json.dump(exercises([dict(exercise, to_move=2)]), f)
        self.driver.find_element(By.ID, "practice-file").send_keys(broken)
        self.wait_for(lambda d: "not the one to move" in self.text("practice-say"), what="the fault said")
        # Another game taken up has the board, practice or not.
        self.import_text(psq(GAME))
        self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the game's status")
        self.assertFalse(self.driver.find_element(By.ID, "practice-stop").is_displayed())

    def test_a_refused_exercises_file_keeps_the_set_and_next_never_throws(self):
        exercise = {"moves": THREE, "setup": 0, "rule": "freestyle", "to_move": 1, "kind": "missed_win", "length": 2,
                    "source": {"file": "club.psq", "game": 4, "move": 7}}
        exercises = lambda listed: {"format": "quorna-exercises", "version": 1, "exercises": listed}
        # Errors thrown in the page's handlers, kept for the test to read.
        self.js("window.thrown = []; addEventListener('error', (e) => thrown.push(e.message));")

        def open_file(name, content):
            path = os.path.join(self.folder, name)
            with open(path, "w") as f:
                f.write(content)
            self.driver.find_element(By.ID, "practice-file").send_keys(path)

        # Refused before any set is open: none is, and a click on the hidden
        # buttons (a script's, since a person cannot) does nothing.
        open_file("notes.json", "these are not exercises")
        self.wait_for(lambda d: "not JSON" in self.text("practice-say"), what="the refusal")
        self.assertFalse(self.driver.find_element(By.ID, "practice-next").is_displayed())
        self.js("document.getElementById('practice-next').click(); document.getElementById('practice-again').click();")
        self.assertEqual(self.js("return thrown;"), [])
        self.assertIn("No exercises are open", self.text("practice-say"))
        self.assertEqual(self.text("practice-task"), "", "no exercise begun")
        self.assertFalse(self.driver.find_element(By.ID, "practice-stop").is_displayed())
        # One exercise: there is no other to go to, so Next is off.
        open_file("club.json", json.dumps(exercises([exercise])))
        self.wait_for(lambda d: "Exercise 1 of 1 (club.json)" in self.text("practice-task"), what="the set")
        self.assertFalse(self.driver.find_element(By.ID, "practice-next").is_enabled())
        # Refused files while it runs: a later version, and one with no exercises.
        for name, content, fault in [("new.json", json.dumps(dict(exercises([exercise]), version=2)), "version 2"),
                                     ("empty.json", json.dumps(exercises([])), "no exercises")]:
            open_file(name, content)
            self.wait_for(lambda d: fault in self.text("practice-say"), what="the refusal of " + name)
            self.js("document.getElementById('practice-next').click();")
            self.assertEqual(self.js("return thrown;"), [], "Next after " + name)
            self.assertIn("club.json", self.text("practice-say"), "the set kept is named")
            self.assertIn("Exercise 1 of 1 (club.json)", self.text("practice-task"))
            self.assertEqual(set(self.stones()), set(THREE))
            self.assertTrue(self.driver.find_element(By.ID, "practice-again").is_displayed())
            self.assertFalse(self.driver.find_element(By.ID, "practice-next").is_enabled())
        # The set kept still plays: a quiet move lets the win go.
        self.cell(1, 1).click()
        self.wait_for(lambda d: "lets the win go" in self.text("practice-say"), what="the win let go")
        # Two exercises: Next goes to the other one.
        second = dict(exercise, moves=THREE[:5], to_move=2, kind="gave_win")
        open_file("two.json", json.dumps(exercises([exercise, second])))
        self.wait_for(lambda d: "Exercise 1 of 2 (two.json)" in self.text("practice-task"), what="the set of two")
        self.click("practice-next")
        self.wait_for(lambda d: "Exercise 2 of 2" in self.text("practice-task"), what="the second exercise")
        self.assertEqual(set(self.stones()), set(THREE[:5]))
        self.assertEqual(self.js("return thrown;"), [])

    def test_an_import_error_is_said_where_the_person_looks(self):
        cases = [
            ("occupied.psq", "Piskvorky 20x20, 11:11, 0\n11,11,0\n10,10,0\n11,11,0\n", ".psq line 4: 11,11 is on an occupied cell."),
            ("junk.psq", "Piskvorky 20x20, 11:11, 0\n11,11,0\nten,ten\n10,10,0\nAnn\nBo\n",
             ".psq line 3: 'ten,ten' is not x,y,milliseconds."),
            ("picture.sgf", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + "\x00\xff" * 40,
             "This is not a game record: the board reads SGF, .psq and BOARD lines (it is not text)."),
            # Refused by its size before it is read: 10 bytes over 4 MB.
            ("huge.sgf", "(;GM[4]C[" + "x" * (4 * 1024 * 1024 - 1) + "])",
             "The file is 4194314 bytes, over the 4 MB (4194304 bytes) a record may have."),
        ]
        for name, height in self.sizes():
            self.import_text(psq(GAME))
            self.wait_for(lambda d: self.text("status").startswith("Imported game"))
            for file_name, content, said in cases:
                path = os.path.join(self.folder, file_name)
                with open(path, "wb") as f:
                    f.write(content.encode("latin-1"))
                chooser = self.in_view(self.driver.find_element(By.ID, "import-file"))
                chooser.send_keys(path)
                self.wait_for(lambda d: self.text("import-error") == said, what="the error beside the import")
                self.within_screen("import-error", height, "the error beside the import")
                self.assertEqual(self.text("message"), said)
                self.within_screen("message", height, "the message line")
                self.assertEqual(len(self.stones()), 0, "the game shown stays")
                box = self.driver.find_element(By.ID, "import-text").get_attribute("value")
                self.assertNotIn("\ufffd", box + self.text("messages"), "no raw bytes shown")
                self.js("arguments[0].value = ''", chooser)
            self.shot("import-error-" + name)
            self.import_text(psq(GAME))
            self.wait_for(lambda d: self.text("import-error") == "", what="the error gone with a good import")

    def test_the_review_and_the_move_shown_survive_a_reload(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        for name, height in self.sizes():
            moments = self.review(THREE + [(1, 1)])
            buttons = self.driver.find_elements(By.CSS_SELECTOR, "#review-moments button")
            self.tap_or_click(name, buttons[0])
            shown = moments[0][0] + 1
            self.wait_for(lambda d: len(self.stones()) == shown, what="the moment's move")
            players = self.text("review-players")
            self.driver.refresh()
            self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="the review again")
            self.assertEqual(len(self.stones()), shown, "the move shown is kept")
            self.assertEqual(self.text("position"), "%d / %d" % (shown, len(THREE) + 1))
            self.assertEqual(self.text("review-players"), players)
            self.assertEqual(self.text("review-status"), "", "taken from storage, not reviewed again")
            self.assertIn("current", self.driver.find_elements(
                By.CSS_SELECTOR, "#review-moments button")[0].get_attribute("class"))
            self.shot("review-reloaded-" + name)

    def test_the_view_mends_itself_after_the_relay_comes_back(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no view")
        for name, height in self.sizes():
            self.import_text(psq(GAME[:6]))
            self.wait_for(lambda d: self.text("status").startswith("Imported game"))
            self.keys(Keys.END)
            self.view_on(400 - 6)
            self.stop_server()
            try:
                self.click("prev")
                self.wait_for(lambda d: "Quorna's view is missing" in self.text("view-status"),
                              what="the view's question failing")
                self.assertTrue(self.driver.find_element(By.ID, "view").is_selected(), "the view stays on")
                self.assertFalse(self.driver.find_element(By.ID, "score-line").is_displayed(),
                                 "no template without its numbers")
                self.shot("view-relay-down-" + name)
            finally:
                self.start_server_again()
            self.click("next")
            self.view_on(400 - 6)
            self.assertEqual(self.text("view-status"), "")
            self.assertTrue(self.driver.find_element(By.ID, "score-line").is_displayed())
            self.assertRegex(self.text("score"), r"^-?\d+$")
            self.assertNotIn("failed", self.text("messages"))

    def test_sgf_comments_variations_and_the_review_written_back(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        # THREE as SGF, a comment on the first move, an unknown property, and a
        # variation at Nought's third move: 19,0 (main) or the block 4,10.
        self.import_text("(;GM[4]SZ[20]PB[Ann]PW[Bo]ZZ[kept]\n;B[fk]C[A start.];W[aa];B[gk];W[at];B[hk]"
                         "(;W[ta]C[Left open.];B[bb])(;W[ek]))")
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda d: self.js("return document.getElementById('comment').value") == "A start.",
                      what="the first move's comment")
        for _ in range(5):
            body.send_keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda d: d.find_element(By.ID, "variations").is_displayed(), what="the variations")
        options = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#variation-list button")]
        # White's moves, named by the record's players.
        self.assertEqual(options, ["Main line: Bo 19,0 (shown)", "Variation 1: Bo 4,10"])
        # A person's comment on move 6 of the main line, then the variation entered.
        box = self.in_view(self.driver.find_element(By.ID, "comment"))
        self.assertEqual(box.get_attribute("value"), "Left open.")
        box.send_keys(" Cross wins from here.")
        self.driver.find_elements(By.CSS_SELECTOR, "#variation-list button")[1].click()
        self.wait_for(lambda d: self.moves() == [(5, 10), (0, 0), (6, 10), (0, 19), (7, 10), (4, 10)],
                      what="the variation's moves")
        self.driver.find_elements(By.CSS_SELECTOR, "#variation-list button")[0].click()
        self.wait_for(lambda d: len(self.stones()) == 6 and (19, 0) in self.stones(), what="the main line again")
        self.assertEqual(self.js("return document.getElementById('comment').value"), "Left open. Cross wins from here.")
        # Exported with its review: the tree whole, the comments, the annotations.
        self.click("review-run")
        self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="the review")
        self.click("export-review")
        self.click("export")
        sgf = self.js("return document.getElementById('import-text').value")
        self.assertIn("ZZ[kept]", sgf)
        self.assertIn(";W[ek])", sgf)
        self.assertRegex(sgf, r";W\[ta\]BM\[1\]V\[-?\d+\]C\[Left open\. Cross wins from here\.\n\nQuorna's review: ")
        self.assertRegex(sgf, r";B\[bb\]BM\[2\]V\[-?\d+\]C\[Quorna's review: [^\]]*let it go")

    def test_a_variation_has_its_own_result_and_the_review_stays_with_its_line(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is not built yet, so there is no review")
        # The main line: Nought leaves the open three, Cross makes five (RE: Black
        # wins). The variation: Nought blocks at 4,10 and nobody wins.
        self.import_text("(;GM[4]SZ[20]PB[Ann]PW[Bo]RE[B+]\n;B[fk];W[aa];B[gk];W[at];B[hk]"
                         "(;W[ta];B[ik];W[tt];B[ek])(;W[ek];B[ik];W[jk]))")
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        self.click("last")
        self.wait_for(lambda d: "Black (Ann) wins" in self.text("status"), what="the main line's five")
        self.click("review-run")
        self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="the review")
        self.click("first")
        body = self.driver.find_element(By.TAG_NAME, "body")
        for _ in range(6):
            body.send_keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda d: d.find_element(By.ID, "variations").is_displayed(), what="the variations")
        self.driver.find_elements(By.CSS_SELECTOR, "#variation-list button")[1].click()
        self.wait_for(lambda d: self.moves() == list(THREE[:5]) + [(4, 10)], what="the variation")
        self.click("last")
        self.wait_for(lambda d: len(self.stones()) == 8, what="the variation's end")
        self.assertEqual(self.text("status"), "Imported game: move 8 of 8", "no result of the main line's")
        # The review is the main line's: the panel says so and leads back to it.
        self.assertFalse(self.driver.find_element(By.ID, "review-body").is_displayed())
        self.assertTrue(self.driver.find_element(By.ID, "review-line-note").is_displayed())
        self.click("review-line-back")
        self.wait_for(lambda d: (19, 0) in self.stones(), what="the reviewed line again")
        self.wait_for(lambda d: d.find_element(By.ID, "review-body").is_displayed(), what="its review")
        self.assertFalse(self.driver.find_element(By.ID, "review-line-note").is_displayed())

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
                # The title gives both the gain (the tint's quantity) and the value.
                title = cell.find_element(By.TAG_NAME, "title").get_attribute("textContent")
                figure = lambda v: format(v, ",").replace("-", "−")
                self.assertEqual(title, "%d,%d: adds %s (worth %s)" % (
                    x, y, figure(values[(x, y)] - expected["score"]), figure(values[(x, y)])))
        best = self.driver.find_element(By.ID, "best-cell")
        self.assertEqual([int(best.get_attribute("data-x")), int(best.get_attribute("data-y"))],
                         expected["best"])
        for side in ("X", "O"):
            row = self.driver.find_elements(By.CSS_SELECTOR, "#counts-%s td" % side)
            self.assertEqual([int(td.text) for td in row], expected["counts"][side])
        self.assertEqual(int(self.text("score")), expected["score"])
        # The docs' picture: Quorna's choice taken apart, as a person pointing at it sees it.
        self.js("window.scrollTo(0, 0)")
        ActionChains(self.driver).move_to_element(self.driver.find_element(
            By.CSS_SELECTOR, 'rect.cell[data-x="%d"][data-y="%d"]' % tuple(expected["best"]))).perform()
        self.wait_for(lambda d: d.find_element(By.ID, "explain").is_displayed(), what="the breakdown")
        path = self.shot("board-view")
        with open(os.path.join(OPTIONS.out, "board-view.txt"), "w") as f:
            f.write(" ".join("%d,%d" % m for m in moves) + "\n")
        if OPTIONS.docs_screenshot:
            shutil.copyfile(path, OPTIONS.docs_screenshot)

    def test_watch_an_engine_against_itself_to_its_end(self):
        Select(self.driver.find_element(By.ID, "watch-black")).select_by_value("Quorna")
        Select(self.driver.find_element(By.ID, "watch-white")).select_by_value("Quorna")
        speed = self.driver.find_element(By.ID, "speed")
        # Slow enough at first that the pause comes long before the game's
        # end, however fast the machine; then as fast as it goes.
        self.driver.execute_script("arguments[0].value = 300", speed)
        self.click("watch")
        self.wait_for(lambda d: len(self.stones()) >= 3, what="the first moves")
        self.click("pause")
        # A step already on its way may still land; then nothing more moves.
        paused = -1
        while paused != len(self.stones()):
            paused = len(self.stones())
            time.sleep(1.0)
        self.assertIsNone(self.driver.execute_script("return page.session.game.thinking()"))
        time.sleep(1.0)
        self.assertEqual(len(self.stones()), paused, "a paused game stands still")
        self.click("step")
        self.wait_for(lambda d: len(self.stones()) == paused + 1, what="one step")
        # A step back: the game is not over, and the status says so.
        self.click("prev")
        self.assertRegex(self.text("status"), r"^Move \d+ of %d shown; the game goes on: (Black|White) \(Quorna\) to move$"
                         % (paused + 1))
        self.click("last")
        log = self.text("log").splitlines()
        for line in ("→ INFO timeout_turn 10000", "→ INFO timeout_match 180000"):
            self.assertIn("[Quorna (black)] " + line, log, "the clock as tournament managers send it")
        self.assertTrue(any(line.startswith("[Quorna (white)] → INFO time_left ") for line in log))
        self.driver.execute_script("arguments[0].value = 0", speed)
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
        self.assertIn("Crashy (white) failed: the engine's pipe closed before its move: exited with status 3", fault)
        self.assertIn('Its last line: "OK"', fault)
        self.assertEqual(self.moves(), [(4, 4)], "the person's move is kept")
        self.shot("fault")
        Select(self.driver.find_element(By.ID, "engine")).select_by_value("Quorna")
        self.click("fault-new")
        self.wait_for(lambda d: "Your move" in self.text("status") and len(self.stones()) == 0)
        self.assertFalse(self.driver.find_element(By.ID, "fault").is_displayed())
        self.play(10, 10)
        self.assertEqual(len(self.stones()), 2)

    # -- a person's demands

    def test_your_stone_at_once_and_new_game_leaves_a_hung_engine(self):
        self.new_game(engine="Hangy")
        self.cell(9, 9).click()
        # The engine never answers; the stone is there all the same, and the
        # page says who is thinking.
        self.wait_for(lambda d: (9, 9) in self.stones(), seconds=3, what="the person's stone")
        self.assertEqual(self.text("status"), "Hangy is thinking…")
        self.assertIn("thinking", self.driver.find_element(By.TAG_NAME, "body").get_attribute("class"))
        self.cell(3, 3).click()
        self.wait_for(lambda d: self.text("hint") == "Hangy is thinking; your move can follow its reply.", seconds=3,
                      what="a word on the click while the engine thinks")
        self.assertNotIn((3, 3), self.stones())
        self.shot("thinking")
        # New game leaves the hung engine at once, well within its 10 s per move.
        Select(self.driver.find_element(By.ID, "engine")).select_by_value("Quorna")
        self.click("new-game")
        self.wait_for(lambda d: self.text("status") == "Your move (Black)" and not self.stones(),
                      seconds=5, what="a new game while the engine hangs")
        self.play(10, 10)
        self.assertEqual(len(self.stones()), 2)

    def test_a_game_survives_reload_and_back(self):
        self.new_game()
        self.play(10, 10)
        self.play(9, 11)
        stones = self.stones()
        game_id = re.search(r"#game=(\w+)$", self.driver.current_url)
        self.assertTrue(game_id, "the game's id is in the address: %s" % self.driver.current_url)
        self.driver.refresh()
        self.wait_for(lambda d: self.stones() == stones, what="the game after a reload")
        self.assertEqual(self.text("status"), "Your move (Black)")
        self.driver.get(self.url + "api/engines")
        self.driver.back()
        self.wait_for(lambda d: "#game=" + game_id.group(1) in d.current_url and
                      self.stones() == stones, what="the game after Back")
        self.play(11, 11)
        self.assertEqual(len(self.stones()), 6)
        self.assertEqual(len(self.driver.find_element(By.ID, "log").text.splitlines()) > 5, True,
                         "the protocol log came back with the game")
        # The server restarts: the page keeps the game, and the engine, a new
        # process, is given the whole position.
        stones = self.stones()
        self.restart_server()
        self.driver.refresh()
        self.wait_for(lambda d: self.stones() == stones and self.text("status") == "Your move (Black)",
                      what="the game after the server's restart")
        self.play(3, 16)
        self.assertEqual(len(self.stones()), 8)
        self.assertIn("[Quorna (white)] → 3,16,2", self.text("log").splitlines(),
                      "the new engine process was given the position")

    def test_the_keyboard_works_wherever_focus_is_and_plays_a_cell(self):
        self.new_game()
        self.play(10, 10)
        self.play(10, 12)
        position = lambda: self.text("position")
        for control in ("numbers", "colour", "new-game"):
            with self.subTest(focus=control):
                self.click("last")
                element = self.driver.find_element(By.ID, control)
                self.js("arguments[0].focus()", element)
                if control == "numbers":
                    self.in_view(element).click()       # a click on a checkbox leaves the focus there
                self.keys(Keys.ARROW_LEFT)
                self.wait_for(lambda d: position() == "3 / 4", what="a step back")
                self.keys(Keys.HOME)
                self.assertEqual(position(), "0 / 4")
                self.keys(Keys.END)
                self.assertEqual(position(), "4 / 4")
        # While typing a move, the arrows belong to the text.
        box = self.driver.find_element(By.ID, "move-input")
        box.send_keys("9", Keys.ARROW_LEFT)
        self.assertEqual(position(), "4 / 4")
        box.clear()
        # The board is the next stop of Tab after the Play controls; its cursor
        # starts on the last stone, moves with the arrows and plays with Enter.
        self.js("document.getElementById('move-play').focus()")
        self.keys(Keys.TAB)
        self.assertEqual(self.focused(), "board")
        last = self.driver.find_element(By.ID, "last-move")
        start = (int(last.get_attribute("data-x")), int(last.get_attribute("data-y")))
        cursor = self.driver.find_element(By.ID, "cursor")
        # The cursor is drawn with the rest of the page, in the next frame.
        at = lambda: (int(cursor.get_attribute("data-x") or -1), int(cursor.get_attribute("data-y") or -1))
        self.wait_for(lambda d: at() == start, what="the cursor on the last stone")
        target = (start[0] - 2, start[1] + 1) if start[0] >= 2 else (start[0] + 2, start[1] + 1)
        self.keys(*([Keys.ARROW_LEFT if target[0] < start[0] else Keys.ARROW_RIGHT] * 2),
                  Keys.ARROW_DOWN)
        self.wait_for(lambda d: at() == target, what="the cursor moved by the arrows")
        self.assertEqual(self.driver.find_element(By.ID, "cursor-say").get_attribute("textContent"),
                         "%d,%d: empty" % target)
        self.keys(Keys.ENTER)
        self.wait_for(lambda d: target in self.stones() and len(self.stones()) == 6,
                      what="the move played from the keyboard")
        self.assertEqual(self.stones()[target][0], 1)
        self.keys(Keys.ARROW_UP, Keys.SPACE)
        self.wait_for(lambda d: (target[0], target[1] - 1) in self.stones() and
                      len(self.stones()) == 8, what="a move played with Space")

    def test_the_page_does_not_move_as_it_starts_at_desktop_and_phone_sizes(self):
        # The relay's page lists its three engines as it starts; nothing moves for it.
        watch = watch_layout_shifts(self.driver)
        self.addCleanup(stop_watching, self.driver, watch)
        for screen in ("desktop", "phone"):
            if screen == "phone":
                self.phone()
            else:
                self.close_game()
                self.driver.get(self.url)
                self.wait_for(lambda d: len(Select(d.find_element(By.ID, "engine")).options) == 4)
            time.sleep(1.5)
            self.assertEqual(self.driver.execute_script("return window.__shifts"), [], "layout shifts on the " + screen)

    def test_on_a_phone_the_board_fills_the_width_and_a_tap_previews(self):
        self.phone()
        self.new_game()
        board = self.driver.find_element(By.ID, "board")
        width = self.js("return window.innerWidth")
        self.assertEqual(width, PHONE[0])
        self.assertGreaterEqual(board.rect["width"], 0.95 * width)
        self.assertEqual(self.js("return document.documentElement.scrollWidth"), width,
                         "nothing sticks out sideways")
        smallest = self.js("""
            const svg = document.getElementById('board');
            const scale = svg.getScreenCTM().a;
            return Math.min(...Array.from(svg.querySelectorAll('text.label'),
                t => parseFloat(getComputedStyle(t).fontSize) * scale));""")
        self.assertGreaterEqual(smallest, 11)
        cell = self.cell(8, 9)
        self.tap(cell)
        preview = self.driver.find_element(By.ID, "preview")
        self.wait_for(lambda d: preview.get_attribute("visibility") == "visible", what="the preview")
        self.assertEqual((preview.get_attribute("data-x"), preview.get_attribute("data-y")), ("8", "9"))
        self.assertEqual(self.stones(), {})
        self.assertIn("again", self.text("hint"))
        self.assertEqual(self.text("message"), "", "a hint is not an error")
        self.tap(self.cell(7, 9))    # another cell moves the preview
        self.wait_for(lambda d: preview.get_attribute("data-x") == "7", what="the preview moved")
        self.assertEqual(self.stones(), {})
        self.tap(self.cell(7, 9))
        self.wait_for(lambda d: len(self.stones()) == 2, what="the engine's reply")
        self.assertEqual(self.stones()[(7, 9)][0], 1)
        self.assertEqual(preview.get_attribute("visibility"), "hidden")
        # The whole board is in view below the status, and scrolled down to
        # the moves and the log, the status is still in view.
        self.js("window.scrollTo(0, 0)")
        self.assertLessEqual(board.rect["y"] + board.rect["height"], PHONE[1])
        self.js("window.scrollTo(0, document.body.scrollHeight)")
        self.assertGreater(self.js("return window.scrollY"), 0, "the page did scroll")
        status = self.js("return document.getElementById('status').getBoundingClientRect().toJSON()")
        self.assertGreaterEqual(status["top"], 0)
        self.assertLessEqual(status["bottom"], PHONE[1])
        self.js("window.scrollTo(0, 0)")
        self.shot("phone")
        self.click("view")
        self.view_on(398)
        self.click("cell-values")
        self.js("window.scrollTo(0, 0)")
        self.shot("phone-values")
        cell = self.cell(8, 9)
        top = lambda: self.js("return document.getElementById('board').getBoundingClientRect().top")
        before = top()
        self.tap(cell)
        self.wait_for(lambda d: d.find_element(By.ID, "explain").is_displayed(),
                      what="the tapped cell explained")
        value = int(self.cell(8, 9).get_attribute("data-value"))
        self.assertRegex(self.text("hint"),
                         r"^Tap 8,9 again to play there \(adds %s: [a-z]" % figure(value - int(self.text("score"))))
        # The hint's two lines were kept for it: the same finger's second tap
        # lands where the first did.
        self.assertEqual(top(), before, "the board stays put between the two taps")
        self.tap(cell)
        self.wait_for(lambda d: self.stones().get((8, 9), (0,))[0] == 1, what="the second tap's stone")
        self.js("arguments[0].scrollIntoView({block: 'start'})",
                self.driver.find_element(By.ID, "view-panel"))
        self.shot("phone-view")

    def test_on_a_phone_a_tap_on_an_imported_game_explains_the_cell(self):
        self.phone()
        self.import_text("(;GM[4]SZ[20]PB[Alice]PW[Bob]AB[kk][lk]AW[jj][jk];B[mk];W[nk];B[ll])")
        self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the SGF")
        self.view_on(400 - 4)
        self.js("window.scrollTo(0, 0)")
        for tap in range(2):    # the second tap on the cell explains it again, and plays nothing
            self.tap(self.cell(8, 10))
            self.wait_for(lambda d: d.find_element(By.ID, "explain").is_displayed(),
                          what="the tapped cell explained")
            value = int(self.cell(8, 10).get_attribute("data-value"))
            # The hint names the cell's number as the panel does: what a stone there adds.
            self.assertRegex(self.text("hint"), r"^8,10 adds %s: [a-z].*\.$" % figure(value - int(self.text("score"))))
            self.assertEqual(self.text("message"), "", "a cell that cannot be played is no error")
            self.assertEqual(len(self.stones()), 4)
        hint = self.js("return document.getElementById('hint').getBoundingClientRect().toJSON()")
        self.assertGreaterEqual(hint["top"], 0, "the explanation is on the screen")
        self.assertLessEqual(hint["bottom"], PHONE[1])
        self.shot("phone-imported")

    def test_the_view_greys_out_when_the_game_ends_and_explains_the_opening(self):
        self.new_game()
        self.view_on(400)
        self.assertEqual(self.text("best"), "0,0")
        opening = self.text("opening")
        for words in ("0,0", "10,10", "every cell is worth the same"):
            self.assertIn(words, opening)
        self.import_text(psq(GAME))
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        self.view_on(400)
        self.keys(Keys.END)
        self.wait_for(lambda d: "over" in d.find_element(By.ID, "view-panel").get_attribute("class"),
                      what="the view of the ended game")
        self.assertIn("Black (pbrain-one.exe) wins with five in a row", self.text("view-over"))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "rect.cell.tinted"), [])
        self.assertEqual(self.driver.find_elements(By.ID, "best-cell"), [])
        self.assertEqual(self.text("score"), "")
        self.keys(Keys.ARROW_LEFT)
        self.view_on(400 - 8)
        self.assertNotIn("over", self.driver.find_element(By.ID, "view-panel").get_attribute("class"))

    def test_a_fixed_colour_scale_values_on_cells_and_the_score_in_words(self):
        four = THREE[:5] + [(19, 19), (8, 10), (19, 10)]    # X's open four 5,10 to 8,10
        self.import_text(psq(four))
        self.wait_for(lambda d: self.text("status").startswith("Imported game"))
        self.keys(Keys.END)
        self.view_on(400 - len(four))
        legend = self.js("return Array.from(document.querySelectorAll('#legend li'), li =>"
                         " [li.querySelector('.swatch').dataset.colour, li.textContent.trim()]);")
        colours = [c for c, _ in legend]
        seen = {}
        for back in range(3):
            # A stone's gain keeps its colour from one position to the next.
            score = int(self.text("score"))
            for value, fill in self.js(
                    "return Array.from(document.querySelectorAll('rect.cell.tinted'), r =>"
                    " [Number(r.dataset.value), r.getAttribute('fill')]);"):
                gain = value - score
                self.assertIn(fill, colours)
                if fill == LOST:
                    continue    # a cell lost by force is grey whatever it gains (one back: White faces the open four)
                self.assertEqual(seen.setdefault(gain, fill), fill, "gain %d" % gain)
                self.assertIn(fill, colours)
            self.keys(Keys.ARROW_LEFT)
            self.view_on(400 - len(four) + back + 1)
        # 4,10 makes X's five out of its open four: 1,000,000 - 10,000.
        self.assertIn("five", legend[colours.index(seen[990000])][1])
        self.assertTrue(legend[colours.index(seen[0])][1].startswith("0: "))
        # Back at the open four: numbers on cells, and the score in words.
        self.keys(Keys.END)
        self.view_on(400 - len(four))
        self.click("cell-values")
        # A number is the gain: cells that change no shape (most, far from
        # the stones) carry none. The numbers come with the view's next frame.
        self.wait_for(lambda d: d.execute_script(
            "const shown = new Set(Array.from(document.querySelectorAll('text.value'), t => t.dataset.x + ',' + t.dataset.y));"
            "const gaining = Array.from(document.querySelectorAll('rect.cell.tinted')).filter(r => Number(r.dataset.gain) !== 0);"
            "return gaining.length > 0 && shown.size === gaining.length && gaining.every(r => shown.has(r.dataset.x + ',' + r.dataset.y));"),
            what="a number on every cell that gains")
        values = dict(((int(x), int(y)), t) for x, y, t in self.js(
            "return Array.from(document.querySelectorAll('text.value'), t =>"
            " [t.dataset.x, t.dataset.y, t.textContent]);"))
        gains = dict(((int(x), int(y)), int(g)) for x, y, g in self.js(
            "return Array.from(document.querySelectorAll('rect.cell.tinted'), r =>"
            " [r.dataset.x, r.dataset.y, r.dataset.gain]);"))
        self.assertEqual(set(values), {c for c, g in gains.items() if g != 0})
        self.assertNotIn((15, 15), values)
        # X's five out of its open four, 1,000,000 - 10,000, on a cell framed
        # as forced (inset 5): "990k" would cross the frame, so it rounds to 1M.
        self.assertEqual(values[(4, 10)], "1M")
        for x, y in ((4, 10), (9, 10)):
            box = ("const b = document.querySelector('%s[data-x=\"%d\"][data-y=\"%d\"]').getBBox();"
                   " return {x: b.x, width: b.width};")
            number = self.js(box % ("text.value", x, y))
            frame = self.js(box % ("rect.forced", x, y))
            self.assertGreaterEqual(number["x"], frame["x"] + 1.25, "the number inside the forced frame")
            self.assertLessEqual(number["x"] + number["width"], frame["x"] + frame["width"] - 1.25)
        self.assertEqual(self.text("score"), "10000")
        words = self.text("score-words")
        self.assertIn("pbrain-one.exe is ahead by 10,000: pbrain-one.exe has an open four.", words)
        self.assertIn("an open four 10,000", self.text("view-scale"))
        self.shot("scale")

    def test_records_keep_names_times_results_setup_stones_and_the_main_line(self):
        sgf = ("(;GM[4]FF[4]SZ[20]PB[Alice]PW[Bob]RE[W+R]\n"
               "AB[kk][lk]AW[jj][jk]\n"
               ";B[mk]C[the main line]\n"
               "(;W[nk];B[ll])\n"
               "(;W[aa];B[bb]))\n")
        self.import_text(sgf)
        self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the SGF")
        self.assertIn("Black: Alice", self.text("players"))
        self.assertIn("White: Bob", self.text("players"))
        # The setup stones are the position the game starts from.
        self.assertEqual(self.stones(), {(10, 10): (1, 0), (11, 10): (1, 0), (9, 9): (2, 0),
                                         (9, 10): (2, 0)})
        self.keys(Keys.END)
        self.wait_for(lambda d: len(self.stones()) == 7)
        self.assertEqual({c: n for c, (_, n) in self.stones().items() if n},
                         {(12, 10): 1, (13, 10): 2, (11, 11): 3})
        self.assertNotIn((0, 0), self.stones())
        self.assertEqual(self.text("status"), "White (Bob) wins by resignation")
        self.assertEqual(self.text("position"), "3 / 3")
        self.shot("imported-setup")
        # The move list numbers the moves from the first move; setup stones carry no number.
        listed = self.js("return Array.from(document.querySelectorAll('#move-list li'), li =>"
                         " [li.classList.contains('setup'), getComputedStyle(li).listStyleType,"
                         " li.value]);")
        self.assertEqual([(setup, style) for setup, style, _ in listed[:4]], [(True, "none")] * 4)
        self.assertEqual([value for _, _, value in listed[4:]], [1, 2, 3])
        self.keys(Keys.ARROW_LEFT)
        self.assertEqual(self.text("position"), "2 / 3")
        self.keys(Keys.END)
        # Exported files are named from their players and the day.
        self.js("window.downloaded = [];"
                "HTMLAnchorElement.prototype.click = function () { window.downloaded.push(this.download); };")
        Select(self.driver.find_element(By.ID, "export-format")).select_by_value("sgf")
        self.click("export")
        exported = self.driver.find_element(By.ID, "import-text").get_attribute("value")
        for part in ("PB[Alice]", "PW[Bob]", "RE[W+R]", "AB[kk][lk]", "AW[jj][jk]"):
            self.assertIn(part, exported)
        # The whole tree goes out again, the variation beside the main line.
        self.assertIn(";B[mk]C[the main line](;W[nk]\n;B[ll])(;W[aa]\n;B[bb]))", exported)
        today = self.js("const d = new Date(); return [d.getFullYear(), d.getMonth() + 1, d.getDate()];")
        self.assertEqual(self.js("return window.downloaded"),
                         ["alice-vs-bob-%04d-%02d-%02d.sgf" % tuple(today)])

        times = [120, 340, 5, 0, 77, 1500, 9, 10, 11]
        self.import_text(psq(GAME, times, ("Carol", "Dave")))
        self.wait_for(lambda d: "Carol" in self.text("players"))
        items = self.js("return Array.from(document.querySelectorAll('#move-list li'),"
                        " li => li.textContent);")
        self.assertEqual(items[0], "Black 10,10  120 ms")
        self.assertEqual(items[3], "White 0,19  <1 ms")
        self.assertEqual(items[5], "White 19,0  1.5 s")
        # A .psq line without a time: the time is unknown, not 0 ms.
        self.import_text("Piskvorky 20x20, 11:11, 0\n11,11,7\n10,10\n-\n-\n")
        self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#move-list li")) == 2)
        items = self.js("return Array.from(document.querySelectorAll('#move-list li'),"
                        " li => li.textContent);")
        self.assertEqual(items, ["Black 10,10  7 ms", "White 9,9  time unknown"])
        self.import_text(psq(GAME, times, ("Carol", "Dave")))
        self.wait_for(lambda d: "Carol" in self.text("players"))
        Select(self.driver.find_element(By.ID, "export-format")).select_by_value("psq")
        self.click("export")
        exported = self.driver.find_element(By.ID, "import-text").get_attribute("value")
        # Its footer's -1 too, and the rule last.
        self.assertEqual(exported, psq(GAME, times, ("Carol", "Dave")) + "rule freestyle\n")
        # A record whose position holds a five already says why, and the game shown stays.
        self.import_text("(;GM[4]SZ[20]AB[aa][ab][ac][ad][ae])")
        self.wait_for(lambda d: "hold a five of Black's" in self.text("message"))
        self.assertIn("Carol", self.text("players"))
        # Setup stones of one colour alone are a position: White to move after Black's three.
        self.import_text("(;GM[4]SZ[20]AB[aa][bb][cc])")
        self.wait_for(lambda d: self.text("status") == "Imported game: move 0 of 0", what="the position")
        self.assertEqual({c: v[0] for c, v in self.stones().items()}, {(0, 0): 1, (1, 1): 1, (2, 2): 1})
        # A match's collection: its games listed, the first opened, another chosen.
        self.import_text("(;GM[4]SZ[20]PB[Eve]PW[Fay];B[kk];W[jj])\n"
                         "(;GM[4]SZ[20]RU[standard]PB[Gil]PW[Hal];B[aa])")
        self.wait_for(lambda d: "Eve" in self.text("players"))
        games = Select(self.driver.find_element(By.ID, "import-game"))
        self.assertEqual([o.text for o in games.options],
                         ["Game 1: Eve vs Fay, 2 moves, freestyle", "Game 2: Gil vs Hal, 1 move, standard"])
        games.select_by_value("1")
        self.wait_for(lambda d: "Gil" in self.text("players"))
        self.assertTrue(self.text("players").endswith(" · standard rule"), self.text("players"))
        # A file of one game lists none.
        self.import_text(psq(GAME))
        self.wait_for(lambda d: "pbrain-one.exe" in self.text("players"))
        self.assertFalse(self.driver.find_element(By.ID, "import-game").is_displayed())

    def test_the_views_sentence_tells_the_facts_and_lost_cells_are_grey(self):
        if not OPTIONS.analyse:
            self.skipTest("quorna-analyse is needed for the facts")
        open_four = THREE + [(8, 10)]
        for name, height in self.sizes():
            self.import_text(psq(open_four, names=("Alice", "Bob")))
            self.wait_for(lambda d: self.text("status").startswith("Imported game"), what="the record")
            self.keys(Keys.END)
            self.view_on(400 - len(open_four))
            # Alice (Black) has an open four, 5..8,10, with Bob to move: both
            # ends make five, so every cell of Bob's loses, its blocks too.
            self.wait_for(lambda d: d.find_element(By.ID, "view-facts").is_displayed(), what="the sentence")
            self.assertEqual(self.text("view-facts"),
                             "Alice has an open four: Bob cannot stop it. Every cell loses (grey).")
            fills = self.js("return Array.from(document.querySelectorAll('rect.cell.tinted'), r => r.getAttribute('fill'))")
            self.assertEqual(set(fills), {LOST})
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "text.value"), [])
            # Its term links to the glossary's entry, drawn on a small board.
            link = self.driver.find_element(By.CSS_SELECTOR, "#view-facts a.term")
            self.assertEqual(link.text, "open four")
            self.tap_or_click(name, link)
            self.wait_for(lambda d: d.find_element(By.ID, "glossary-open-four").is_displayed(),
                          what="the glossary's open four")
            self.assertEqual(len(self.driver.find_elements(
                By.CSS_SELECTOR, "#glossary-open-four svg circle.g-stone.black")), 4)
            # One move back Alice has only the open three, Alice to move: her forced win.
            self.keys(Keys.ARROW_LEFT)
            answer = self.analyse(THREE, self.explain)
            start = answer["facts"]["to_move"]["vcf"][0]
            self.wait_for(lambda d: self.text("view-facts") ==
                          "Alice has a forced win by fours from %d,%d." % tuple(start), what="the win's sentence")
            self.wait_for(lambda d: len(d.find_elements(By.CSS_SELECTOR, "rect.cell.tinted")) == 400 - len(THREE))
            self.assertNotIn(LOST, self.js(
                "return Array.from(document.querySelectorAll('rect.cell.tinted'), r => r.getAttribute('fill'))"))
            # The sentence stands above the board, whole, on either screen.
            self.js("window.scrollTo(0, 0)")
            facts = self.box("view-facts")
            board = self.box("board")
            self.assertLessEqual(facts["bottom"], board["top"] + 1)
            self.assertLessEqual(facts["right"], self.js("return document.documentElement.clientWidth") + 1)
            self.within_screen("view-facts", height, "the sentence")
            self.shot("view-facts-" + name)

    def test_a_cell_explained_in_shapes(self):
        if not self.explain:
            self.fail("quorna-analyse --explain is needed to explain cells")
        cases = [
            # X to move: 8,10 turns X's open three into an open four.
            (THREE, (8, 10), "Makes an open four"),
            # O to move: 8,10 stops X's open three.
            (THREE[:5], (8, 10), "breaks pbrain-one.exe's open three"),
        ]
        for moves, cell, words in cases:
            with self.subTest(moves=len(moves)):
                answer = self.analyse(moves, self.explain)
                self.import_text(psq(moves))
                self.wait_for(lambda d: self.text("status").startswith(
                    "Imported game: move 0 of %d" % len(moves)))
                self.keys(Keys.END)
                self.view_on(400 - len(moves))
                ActionChains(self.driver).move_to_element(self.cell(*cell)).perform()
                self.wait_for(lambda d: d.find_element(By.ID, "explain").is_displayed(),
                              what="the breakdown")
                self.assertIn(words.lower(), self.text("explain-reading").lower())
                index = [tuple(c[:2]) for c in answer["cells"]].index(cell)
                value = answer["cells"][index][2]
                _, _, x_after, o_after = answer["explain"][index]
                mover = answer["to_move"]
                expected = []
                for side, before, after in (("X", answer["counts"]["X"], x_after),
                                            ("O", answer["counts"]["O"], o_after)):
                    sign = 1 if (side == "X") == (mover == 1) else -1
                    for k, code in enumerate(SHAPES):
                        if before[k] != after[k]:
                            expected.append((side, code, sign * answer["weights"][k] *
                                             (after[k] - before[k])))
                rows = self.js("return Array.from(document.querySelectorAll("
                               "'#explain-table tr.shape'), r => [r.dataset.side, r.dataset.shape,"
                               " Number(r.dataset.share)]);")
                self.assertEqual(sorted(map(tuple, rows)), sorted(expected))
                total = int(self.driver.find_element(By.CSS_SELECTOR, "#explain-table tr.total")
                            .get_attribute("data-total"))
                self.assertEqual(total, value)
                self.assertEqual(answer["score"] + sum(e[2] for e in expected), value)
                sum_line = self.text("explain-sum").replace("−", "-").replace(",", "")
                self.assertTrue(sum_line.endswith("= %d" % value), sum_line)
                self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#explain .warn"), [])
        self.shot("explained")

    def audit(self):
        """axe-core's serious and critical findings on the page as it stands."""
        self.js(AXE.source)
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.filter("
            "v => v.impact === 'serious' || v.impact === 'critical').map(v => v.id + ': ' +"
            " v.help + ' at ' + v.nodes.map(n => n.target.join(' ')).join(', '))));")
        return found

    def test_accessible_by_keyboard_and_to_an_audit(self):
        if AXE.missing:
            if os.environ.get("CI") == "true":
                self.fail(AXE.missing)
            self.skipTest(AXE.missing)
        self.driver.set_script_timeout(60)
        self.new_game()
        self.play(10, 10)
        self.view_on(398)
        ActionChains(self.driver).move_to_element(self.cell(9, 9)).perform()
        self.assertEqual(self.audit(), [], "at %dx%d" % DESKTOP)
        # Every control is reached by Tab, and the board with them.
        controls = set(self.js(
            "return Array.from(document.querySelectorAll('button, select, input, textarea, summary,"
            " svg[tabindex]'), e => e).filter(e => !e.disabled && e.getClientRects().length > 0 ||"
            " e.id === 'board').map(e => e.id || e.tagName);"))   # an SVG has no offsetParent
        self.js("document.activeElement.blur(); window.focus()")
        reached = set()
        for _ in range(60):
            self.keys(Keys.TAB)
            reached.add(self.focused() or self.js("return document.activeElement.tagName"))
        self.assertEqual(controls - reached, set())
        self.assertIn("board", reached, "the board itself takes the focus")
        unlabelled = self.js(
            "return Array.from(document.querySelectorAll('button, select, input, textarea'))"
            ".filter(e => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') &&"
            " !(e.tagName === 'BUTTON' && e.textContent.trim())).map(e => e.id);")
        self.assertEqual(unlabelled, [])
        self.shot("desktop")
        self.phone()
        self.new_game()
        self.play(10, 10)
        self.view_on(398)
        self.assertEqual(self.audit(), [], "at %dx%d" % PHONE)


class Axe:
    """axe-core, from the npm registry into a build folder, never shipped."""
    source = None
    missing = "axe-core is not installed"


AXE = Axe()


def install_axe(folder):
    script = os.path.join(folder, "node_modules", "axe-core", "axe.min.js")
    if not os.path.isfile(script):
        npm = shutil.which("npm")
        if not npm:
            AXE.missing = "npm is missing (apt-get install npm), so axe-core cannot be installed"
            return
        done = subprocess.run([npm, "install", "--prefix", folder, "--no-audit", "--no-fund",
                               "axe-core"], capture_output=True, text=True, timeout=600)
        if done.returncode != 0 or not os.path.isfile(script):
            AXE.missing = "npm install axe-core failed: %s" % done.stderr.strip()[-400:]
            return
    with open(script) as f:
        AXE.source = f.read()
    AXE.missing = None


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--analyse")
    parser.add_argument("--out", default="board-screenshots")
    parser.add_argument("--docs-screenshot", help="copy the desktop screenshot here too")
    parser.add_argument("--axe", help="the folder axe-core is installed in (default: beside --out)")
    parser.add_argument("--explain-command",
                        help="a command answering as quorna-analyse --explain (default: that)")
    OPTIONS, rest = parser.parse_known_args()
    rest = [a for a in rest if a]   # CMake passes an empty word when quorna-analyse is absent
    status = exit_status_if_missing("board browser test")
    if status is not None:
        return status
    try:
        import aiohttp  # noqa: F401  (quorna-board runs on it)
    except ImportError:
        print("board browser test: missing python3-aiohttp, which quorna-board needs")
        return 1 if os.environ.get("CI") == "true" else 77
    install_axe(OPTIONS.axe or os.path.join(os.path.dirname(os.path.abspath(OPTIONS.out)), "axe"))
    program = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
