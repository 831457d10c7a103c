#!/usr/bin/env python3
"""The board server's logic: rules, game records, limits, Host checks and
engine faults, with small fake engines. QUORNA_ENGINE names the real engine
for the one test that needs it (skipped without it)."""
import http.client
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from quorna import records, referee as rf
from quorna.board import front
from quorna.board.engines import UserError
from quorna.board.games import GameTable

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
LAUNCHER = os.path.join(REPO, "board", "quorna-board")

FAKE = os.path.join(HERE, "fake_engine.py")
FAKE_ANALYSE = [sys.executable, os.path.join(HERE, "fake_analyse.py")]


def fake(mode, pid_file=None):
    return [sys.executable, FAKE, mode] + (["--pid-file", pid_file] if pid_file else [])


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_dead(pids, seconds=5.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and any(alive(p) for p in pids):
        time.sleep(0.05)
    return [p for p in pids if alive(p)]


def read_pids(path):
    with open(path) as f:
        return [int(p) for p in f.read().split()]


def draw_cells():
    """A full board without five in a row: colour by (x // 2 + y) % 2 gives runs
    of at most two along every line; black and white cells taken in turn."""
    black = [(x, y) for x in range(20) for y in range(20) if (x // 2 + y) % 2 == 0]
    white = [(x, y) for x in range(20) for y in range(20) if (x // 2 + y) % 2 == 1]
    return [cell for pair in zip(black, white) for cell in pair]


class RulesTest(unittest.TestCase):
    def test_five_in_each_direction_ends_the_game(self):
        # Black builds its line, white plays far away on row 19 (never five: gaps).
        cases = [
            ("across", [(3 + i, 7) for i in range(5)]),
            ("down", [(4, 2 + i) for i in range(5)]),
            ("diagonal", [(5 + i, 5 + i) for i in range(5)]),
            ("anti-diagonal", [(9 - i, 3 + i) for i in range(5)]),
        ]
        for name, line in cases:
            with self.subTest(name):
                white = [(2 * i, 19) for i in range(4)]
                moves = [m for pair in zip(line[:4], white) for m in pair] + [line[4]]
                _, result = rf.replay(moves)
                self.assertEqual(result["winner"], rf.BLACK)
                self.assertEqual(sorted(map(tuple, result["five"])), sorted(line))
                _, before = rf.replay(moves[:-1])
                self.assertIsNone(before, "four stones are not a five")

    def test_six_in_a_row_wins_and_is_highlighted_whole(self):
        black = [(0, 0), (1, 0), (2, 0), (4, 0), (5, 0), (3, 0)]
        white = [(0, 5), (2, 5), (4, 5), (6, 5), (8, 5)]
        moves = [m for pair in zip(black, white) for m in pair] + [black[-1]]
        _, result = rf.replay(moves)
        self.assertEqual(len(result["five"]), 6)

    def test_full_board_is_a_draw_and_a_move_after_it_is_refused(self):
        moves = draw_cells()
        board, result = rf.replay(moves)
        self.assertTrue(board.full())
        self.assertEqual(result, {"winner": rf.EMPTY, "five": []})
        _, before = rf.replay(moves[:-1])
        self.assertIsNone(before)

    def test_bad_move_lists(self):
        cases = [
            ([(3, 3), (3, 3)], "move 2 (3,3) is on an occupied cell"),
            ([(20, 0)], "move 1 (20,0) is off the board"),
            ([(0, 0), (5, 5), (1, 0), (5, 6), (2, 0), (5, 7), (3, 0), (5, 8), (4, 0), (9, 9)],
             "move 10 (9,9) comes after the end of the game"),
        ]
        for moves, message in cases:
            with self.subTest(message):
                with self.assertRaises(rf.IllegalMove) as caught:
                    rf.replay(moves)
                self.assertEqual(str(caught.exception), message)


GAME = [(10, 10), (9, 9), (11, 10), (0, 19), (12, 10), (19, 0), (13, 10), (5, 5), (14, 10)]


class RecordsTest(unittest.TestCase):
    def test_round_trips(self):
        names = ("Quorna", "Other ]engine\\")
        for fmt, text in [
            ("sgf", records.sgf_text(names[0], names[1],
                                [(x, y, 1 + i % 2) for i, (x, y) in enumerate(GAME)], rf.BLACK)),
            ("psq", records.psq_text(GAME, *names)),
            ("board", records.board_text(GAME)),
        ]:
            with self.subTest(fmt):
                record = records.parse_record(text)
                self.assertEqual(record["moves"], GAME)
                if fmt != "board":
                    self.assertEqual((record["black"], record["white"]), names)

    def test_worked_examples(self):
        # A .psq counts from 1: its first move 11,11 is the centre cell 10,10.
        psq = "Piskvorky 20x20, 11:11, 0\n11,11,0\n1,20,15\n2,1,0\npbrain-a.exe\npbrain-b.exe\n-1\n"
        self.assertEqual(records.parse_record(psq),
                         {"moves": [(10, 10), (0, 19), (1, 0)], "black": "pbrain-a.exe",
                          "white": "pbrain-b.exe"})
        # SGF points are letter pairs, x then y: "jk" is 9,10.
        sgf = "(;GM[4]FF[4]SZ[20]PB[a]PW[b]\n;B[jk]\n;W[aa];B[tt])"
        self.assertEqual(records.parse_record(sgf)["moves"], [(9, 10), (0, 0), (19, 19)])
        # BOARD entries: 1 marks the side to move. Two stones each way: black to
        # move, so the 1s are black, whatever order the lines come in.
        lines = "BOARD\n5,5,2\n6,6,1\n7,7,2\n8,8,1\nDONE\n"
        self.assertEqual(records.parse_record(lines)["moves"], [(6, 6), (5, 5), (8, 8), (7, 7)])
        # Three stones: white to move, so the 2s are black's.
        self.assertEqual(records.parse_record("1,1,2\n2,2,1\n3,3,2\n")["moves"],
                         [(1, 1), (2, 2), (3, 3)])

    def test_the_match_drivers_sgf_is_read(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "g.sgf")
            records.write_sgf(path, "Quorna", "random", [(x, y, 1 + i % 2) for i, (x, y) in
                                                    enumerate(GAME)], rf.BLACK)
            with open(path) as f:
                record = records.parse_record(f.read())
        self.assertEqual(record["moves"], GAME)
        self.assertEqual(rf.replay(record["moves"])[1]["winner"], rf.BLACK)

    def test_malformed_files_name_their_line(self):
        cases = [
            ("Piskvorky 15x15, 8:8, 0\n8,8,0\n", ".psq line 1"),
            ("Piskvorky 20x20, 11:11, 0\n11,11,0\n12,x,0\n", ".psq line 3"),
            ("Piskvorky 20x20, 11:11, 0\n11,11,0\n21,1,0\n", ".psq line 3"),
            ("Piskvorky 20x20, 11:11, 0\n11,11,0\n\n11,11,0\n", ".psq line 4"),
            ("Piskvorky 20x20, 11:11, 0\n11,11,0\n1,1,0\n11,11,0\n", ".psq line 4"),
            ("(;GM[4]SZ[20]\n;B[aa]\n;B[bb])", "SGF line 3"),
            ("(;GM[4]SZ[15];B[aa])", "SGF line 1"),
            ("(;GM[4]SZ[20]\n\n;B[zz])", "SGF line 3"),
            ("(;GM[4]SZ[20]\n;B[aa]\n;W[aa])", "SGF line 3"),
            ("(;GM[4]SZ[20];B[aa]\n;W[bb]", "SGF line 2"),
            ("(;GM[4]SZ[20]\n;B[aa\n", "SGF line 2"),
            ("BOARD\n1,1,1\n2,2\nDONE\n", "BOARD line 3"),
            ("1,1,1\n20,2,2\n", "BOARD line 2"),
            ("1,1,1\n2,2,3\n", "BOARD line 2"),
            ("1,1,1\n1,1,2\n", "BOARD line 2"),
            ("1,1,1\n2,2,1\n", "BOARD line 2"),
        ]
        for text, where in cases:
            with self.subTest(text):
                with self.assertRaises(records.RecordError) as caught:
                    records.parse_record(text)
                self.assertIn(where + ":", str(caught.exception))


class TableCase(unittest.TestCase):
    """A GameTable with fake engines; every test ends with no engine process left."""

    def make_table(self, **options):
        self.pid_file = tempfile.NamedTemporaryFile(delete=False).name
        self.addCleanup(os.unlink, self.pid_file)
        engines = {mode.title(): fake(mode, self.pid_file)
                   for mode in ("good", "crash", "hang", "garbage", "occupied", "chatty",
                                "flood", "slow")}
        options.setdefault("move_seconds", 1.0)
        table = GameTable(engines, FAKE_ANALYSE, **options)
        self.addCleanup(self.assert_no_engine_left, table)
        return table

    def engine_pids(self):
        return read_pids(self.pid_file)

    def assert_no_engine_left(self, table):
        table.stop()
        self.assertEqual(wait_dead(self.engine_pids()), [])


class PlayTest(TableCase):
    def test_person_and_engine_take_turns_and_undo_rebuilds_the_engine(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK})
        state = table.move(game["id"], 10, 10)
        self.assertEqual(state["moves"], [[10, 10], [0, 0]])
        state = table.move(game["id"], 11, 11)
        self.assertEqual(state["moves"], [[10, 10], [0, 0], [11, 11], [0, 1]])
        sent = [e["line"] for e in state["log"] if e["dir"] == "send"]
        self.assertEqual(sent[-1], "TURN 11,11")
        first_pid = table.games[game["id"]].seats[rf.WHITE].process.pid

        state = table.undo(game["id"])
        self.assertEqual(state["moves"], [[10, 10], [0, 0]])
        self.assertEqual(wait_dead([first_pid]), [])
        state = table.move(game["id"], 12, 12, since=state["log_count"])
        self.assertEqual(state["moves"], [[10, 10], [0, 0], [12, 12], [0, 1]])
        sent = [e["line"] for e in state["log"] if e["dir"] == "send"]
        # A fresh engine hears the whole game so far, in move order, its own stones as 1.
        self.assertEqual(sent, ["START 20", "INFO timeout_turn 1000", "INFO rule 0",
                                "BOARD", "10,10,2", "0,0,1", "12,12,2", "DONE"])

    def test_undo_when_the_person_plays_white(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.WHITE})
        self.assertEqual(game["moves"], [[0, 0]])
        with self.assertRaises(UserError):
            table.undo(game["id"])
        table.move(game["id"], 5, 5)
        self.assertEqual(table.undo(game["id"])["moves"], [[0, 0]])

    def test_playing_on_from_a_position(self):
        table = self.make_table()
        # Three stones: white to move, so the engine (white) answers at once.
        state = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK,
                              "moves": [[5, 5], [6, 6], [7, 7]]})
        self.assertEqual(state["moves"], [[5, 5], [6, 6], [7, 7], [0, 0]])
        self.assertEqual(table.undo(state["id"])["moves"], [[5, 5], [6, 6]])
        decided = [[x, 0] for x in range(4)] + [[x, 5] for x in range(4)]
        decided = [m for pair in zip(decided[:4], decided[4:]) for m in pair] + [[4, 0]]
        for moves, message in [(decided, "that position is already decided"),
                                ([[1, 1], [1, 1]], "move 2 (1,1) is on an occupied cell"),
                                ([[1, "a"]], "each move must be [x, y]")]:
            with self.subTest(message):
                with self.assertRaises(UserError) as caught:
                    table.new_game({"mode": "watch", "black": "Good", "white": "Good",
                                  "moves": moves})
                self.assertIn(message, str(caught.exception))

    def test_illegal_moves_change_nothing(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK})
        gid = game["id"]
        table.move(gid, 10, 10)
        watch = table.new_game({"mode": "watch", "black": "Good", "white": "Good"})
        cases = [
            (gid, 10, 10, "10,10 is already taken"),
            (gid, 0, 0, "0,0 is already taken"),
            (gid, 20, 3, "20,3 is off the board (0 to 19)"),
            (gid, -1, 3, "-1,3 is off the board (0 to 19)"),
            (gid, "1", 3, "a move needs whole numbers x and y"),
            (gid, True, 3, "a move needs whole numbers x and y"),
            (watch["id"], 5, 5, "this game is not played by a person"),
            ("nosuchgame", 5, 5, "no such game (it was closed or ended for idleness)"),
        ]
        for game_id, x, y, message in cases:
            with self.subTest(message):
                before = table.state(gid)
                with self.assertRaises(UserError) as caught:
                    table.move(game_id, x, y)
                self.assertEqual(str(caught.exception), message)
                self.assertEqual(table.state(gid)["moves"], before["moves"])

    def test_the_game_ends_at_five_and_its_engines_end_with_it(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK})
        # The fake answers down column 0; black makes five along row 10.
        for x in range(5, 9):
            table.move(game["id"], x, 10)
        pid = table.games[game["id"]].seats[rf.WHITE].process.pid
        state = table.move(game["id"], 9, 10)
        self.assertEqual(state["result"]["winner"], rf.BLACK)
        self.assertEqual(state["result"]["text"], "You win with five in a row (Black)")
        self.assertEqual(len(state["moves"]), 9)
        self.assertEqual(wait_dead([pid]), [])
        with self.assertRaises(UserError) as caught:
            table.move(game["id"], 15, 15)
        self.assertIn("the game is over", str(caught.exception))
        # Undo after the end takes back the winning move and plays on.
        state = table.undo(game["id"])
        self.assertIsNone(state["result"])
        self.assertEqual(len(state["moves"]), 8)

    def test_watching_an_engine_against_itself_to_the_end(self):
        table = self.make_table()
        state = table.new_game({"mode": "watch", "black": "Good", "white": "Good"})
        while state["result"] is None:
            state = table.step(state["id"])
        # Each fake takes the first empty cell down column 0, then column 1...:
        # every column alternates from black at y = 0, so row 0 is black's and its
        # fifth stone, 4,0, is move 81.
        self.assertEqual(len(state["moves"]), 81)
        self.assertEqual(state["result"], {"winner": rf.BLACK, "five": [[x, 0] for x in range(5)],
                                           "text": "Black (Good) wins with five in a row"})
        self.assertEqual(table.games[state["id"]].processes(), [])


class FaultTest(TableCase):
    def test_engine_faults_are_shown_and_nothing_is_lost(self):
        cases = [
            ("Crash", "engine closed its output before its move (got b'') (exit status 3)", "OK"),
            ("Hang", "no move within", "OK"),
            ("Garbage", "move reply 'hello there' is not x,y", "hello there"),
            ("Occupied", "move '3,3' is on an occupied cell", "3,3"),
        ]
        table = self.make_table(move_seconds=0.5)
        for engine, message, last_line in cases:
            with self.subTest(engine):
                game = table.new_game({"mode": "play", "engine": engine, "person": rf.BLACK})
                state = table.move(game["id"], 3, 3)
                self.assertEqual(state["moves"], [[3, 3]], "the person's move stays")
                self.assertEqual(state["fault"]["engine"], engine)
                self.assertIn(message, state["fault"]["message"])
                self.assertEqual(state["fault"]["last_line"], last_line)
                self.assertEqual(table.games[game["id"]].processes(), [])
                with self.assertRaises(UserError):
                    table.move(game["id"], 4, 4)
                # Retrying starts a fresh process, which fails the same way.
                state = table.step(game["id"])
                self.assertIsNotNone(state["fault"])
                self.assertEqual(state["moves"], [[3, 3]])
                table.close(game["id"])
        # A new game with a sound engine plays.
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK})
        self.assertIsNone(table.move(game["id"], 3, 3)["fault"])
        self.assertEqual(wait_dead(self.engine_pids()[:-1]), [])

    def test_an_endless_line_is_cut_short_and_quoted_only_at_its_start(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Flood", "person": rf.BLACK})
        state = table.move(game["id"], 3, 3)
        self.assertIn("longer than", state["fault"]["message"])
        self.assertIn("xxxx", state["fault"]["message"])
        # The 3 MB never reach the game: its state stays small.
        self.assertLess(len(json.dumps(state)), 20000)

    def test_message_and_debug_lines_are_logged_and_skipped(self):
        table = self.make_table()
        game = table.new_game({"mode": "play", "engine": "Chatty", "person": rf.WHITE})
        state = table.move(game["id"], 5, 5)
        self.assertIsNone(state["fault"])
        self.assertEqual(state["moves"], [[0, 0], [5, 5], [0, 1]])
        received = [e["line"] for e in state["log"] if e["dir"] == "recv"]
        self.assertEqual(received, ["MESSAGE thinking about it", "DEBUG depth 1", "OK"] +
                         ["MESSAGE thinking about it", "DEBUG depth 1", "0,0",
                          "MESSAGE thinking about it", "DEBUG depth 1", "0,1"])

    def test_a_hanging_engines_children_end_with_it(self):
        table = self.make_table(move_seconds=0.3)
        game = table.new_game({"mode": "watch", "black": "Hang", "white": "Good"})
        game = table.step(game["id"])
        self.assertIn("no move within", game["fault"]["message"])
        pids = self.engine_pids()
        self.assertEqual(len(pids), 2, "the hanging fake and its child")
        self.assertEqual(wait_dead(pids), [])


class LimitsTest(TableCase):
    def test_live_games_are_limited_and_idle_ones_make_room(self):
        table = self.make_table(max_games=2, idle_seconds=3600)
        first = table.new_game({"mode": "play", "engine": "Good", "person": rf.WHITE})
        table.new_game({"mode": "play", "engine": "Good", "person": rf.WHITE})
        with self.assertRaises(UserError) as caught:
            table.new_game({"mode": "play", "engine": "Good", "person": rf.WHITE})
        self.assertEqual(caught.exception.status, 503)
        table.close(first["id"])
        table.new_game({"mode": "play", "engine": "Good", "person": rf.WHITE})
        # An idle game gives its place up.
        table.idle_seconds = 0
        table.new_game({"mode": "review", "text": "1,1,1\n2,2,2\n"})
        self.assertEqual(len(table.games), 2)

    def test_play_from_here_replaces_your_own_game_even_at_the_limit(self):
        table = self.make_table(max_games=1, idle_seconds=3600)
        review = table.new_game({"mode": "review", "text": "1,1,2\n2,2,1\n3,3,2\n"})
        # A bad request changes nothing: the game it would replace stays.
        for bad in ({"mode": "play", "engine": "Good", "from": review["id"], "moves": [[1, 1]] * 2},
                    {"mode": "play", "engine": "Good", "from": ["x"]}):
            with self.subTest(bad):
                with self.assertRaises(UserError) as caught:
                    table.new_game(bad)
                self.assertEqual(caught.exception.status, 400)
                self.assertEqual(list(table.games), [review["id"]])
        played = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK,
                                 "from": review["id"], "moves": review["moves"]})
        self.assertEqual(played["moves"], [[1, 1], [2, 2], [3, 3], [0, 0]])
        self.assertEqual(list(table.games), [played["id"]])
        # Only your own game makes room: without it the limit holds.
        with self.assertRaises(UserError) as caught:
            table.new_game({"mode": "play", "engine": "Good", "from": "someone-elses"})
        self.assertEqual(caught.exception.status, 503)
        pid = table.games[played["id"]].seats[rf.WHITE].process.pid
        table.new_game({"mode": "watch", "black": "Good", "white": "Good", "from": played["id"]})
        self.assertEqual(wait_dead([pid]), [], "the replaced game's engine ends")

    def test_idle_games_lose_their_engines_but_not_their_moves(self):
        table = self.make_table(idle_seconds=3600)
        game = table.new_game({"mode": "play", "engine": "Good", "person": rf.BLACK})
        table.move(game["id"], 9, 9)
        pid = table.games[game["id"]].seats[rf.WHITE].process.pid
        table.idle_seconds = 0
        table.end_idle_engines()
        self.assertEqual(wait_dead([pid]), [])
        table.idle_seconds = 3600
        state = table.move(game["id"], 8, 8)
        self.assertEqual(state["moves"], [[9, 9], [0, 0], [8, 8], [0, 1]])

    def test_requests_name_engines_only_by_their_key(self):
        table = self.make_table()
        for request in [{"mode": "play", "engine": "/bin/sh", "person": 1},
                        {"mode": "play", "engine": ["Good"], "person": 1},
                        {"mode": "watch", "black": "Good", "white": "rm -rf /"},
                        {"mode": "play", "engine": "Good", "person": 3},
                        {"mode": "shell"}]:
            with self.subTest(request):
                with self.assertRaises(UserError):
                    table.new_game(request)
        self.assertEqual(table.games, {})

    def test_analysis_goes_through_the_long_running_child(self):
        table = self.make_table()
        answer = table.analyse([[10, 10], [0, 0]])
        self.assertEqual(answer["to_move"], 1)
        self.assertEqual(len(answer["cells"]), 398)
        # Started with --explain, its explanation comes through whole.
        self.assertEqual(len(answer["weights"]), 7)
        self.assertEqual([e[:2] for e in answer["explain"]], [c[:2] for c in answer["cells"]])
        first = table.analyser.process.pid
        table.analyse([])
        self.assertEqual(table.analyser.process.pid, first, "one child serves every request")
        for bad in ([[10, 10], [10, 10]], [[20, 0]], [["a", 1]], "10,10", [[1, 2, 3]]):
            with self.subTest(bad):
                with self.assertRaises(UserError):
                    table.analyse(bad)
        # A child that died is started again.
        table.analyser.process.send("crash")
        time.sleep(0.2)
        self.assertEqual(table.analyse([[1, 1]])["to_move"], 2)
        table.analyser.stop()
        self.assertEqual(wait_dead([first]), [])


class HttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = GameTable({"Good": fake("good")}, FAKE_ANALYSE)
        cls.server = front.BoardServer(("127.0.0.1", 0), cls.table)
        cls.port = cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.table.stop()

    def request(self, method, path, body=None, headers=None, host=None):
        """headers: a dict, or a list of pairs to repeat a header."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        headers = list((headers or {}).items()) if isinstance(headers, (dict, type(None))) \
            else headers
        if data is not None and not any(k == "Content-Length" for k, _ in headers):
            headers.append(("Content-Length", str(len(data))))
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for key, value in [("Host", host or "127.0.0.1:%d" % self.port)] + headers:
            connection.putheader(key, value)
        connection.endheaders(data)
        response = connection.getresponse()
        payload = response.read()
        connection.close()
        return response, payload

    def test_host_and_origin_checks(self):
        port = self.port
        cases = [
            ("127.0.0.1:%d" % port, None, 200),
            ("localhost:%d" % port, None, 200),
            ("LOCALHOST:%d" % port, "http://localhost:%d" % port, 200),
            ("evil.example:%d" % port, None, 403),
            ("localhost.evil.example:%d" % port, None, 403),
            ("127.0.0.1:%d" % (port + 1), None, 403),
            ("127.0.0.1", None, 403),
            ("127.0.0.1:%d" % port, "http://evil.example", 403),
            ("127.0.0.1:%d" % port, "null", 403),
        ]
        for host, origin, status in cases:
            with self.subTest(host=host, origin=origin):
                headers = {"Origin": origin} if origin else {}
                response, _ = self.request("GET", "/api/engines", host=host, headers=headers)
                self.assertEqual(response.status, status)
                response, _ = self.request("POST", "/api/games", {"mode": "play", "engine": "Good"},
                                           host=host, headers=headers)
                if status == 403:
                    self.assertEqual(response.status, 403)
        self.assertEqual(self.table.games.keys().__len__(),
                         sum(1 for _, _, s in cases if s == 200))
        for game_id in list(self.table.games):
            self.table.close(game_id)

    def test_bad_requests(self):
        cases = [
            ("POST", "/api/games", b"x" * (front.MAX_BODY + 1), 413),
            ("POST", "/api/games", b"{not json", 400),
            ("POST", "/api/games", b"[1, 2]", 400),
            ("POST", "/api/games", b"[" * 30000 + b"]" * 30000, 400),
            ("POST", "/api/games", b"\xff\xfe", 400),
            ("POST", "/api/games", {"mode": "review", "text": "(;GM[4]SZ[20];B[zz])"}, 400),
            ("POST", "/api/games", {"mode": "play", "engine": "sh -c id"}, 400),
            ("POST", "/api/games/../../etc/passwd", {}, 404),
            ("GET", "/../python/quorna/board/front.py", None, 404),
            ("GET", "/api/games/nosuch", None, 404),
            ("POST", "/api/analyse", {"moves": [[0, 0]] * 401}, 400),
        ]
        for method, path, body, status in cases:
            with self.subTest(path=path, status=status):
                response, payload = self.request(method, path, body)
                self.assertEqual(response.status, status)
                self.assertIn("error", json.loads(payload))

    def test_malformed_numbers_are_refused_with_a_reason(self):
        _, body = self.request("POST", "/api/games",
                               {"mode": "play", "engine": "Good", "person": 1})
        game = "/api/games/%s" % json.loads(body)["id"]
        long = "7" * 5000
        cases = [
            # Byte 0xB2, a superscript two: a digit to str.isdigit(), not to int().
            ("POST", "/api/games", {"Content-Length": "\u00b2"}, "Content-Length"),
            ("POST", "/api/games", {"Content-Length": long}, "Content-Length"),
            ("POST", "/api/games", {"Content-Length": "-1"}, "Content-Length"),
            ("POST", "/api/games", [("Content-Length", "2"), ("Content-Length", "0")],
             "Content-Length"),
            ("GET", game + "?since=%C2%B2", {}, "since"),
            ("POST", game + "/move?since=%C2%B2", {}, "since"),
            ("GET", game + "?since=" + long, {}, "since"),
            ("POST", game + "/move?since=" + long, {}, "since"),
            ("GET", game + "?since=-3", {}, "since"),
            ("POST", game + "/undo?since=1e3", {}, "since"),
        ]
        for method, path, headers, named in cases:
            with self.subTest(path=path[:60], headers=str(headers)[:60]):
                response, payload = self.request(method, path, b"" if method == "POST" else None,
                                                 headers=headers)
                self.assertEqual(response.status, 400)
                self.assertIn(named, json.loads(payload)["error"])
                self.assertLess(len(payload), 200)
        self.assertEqual(self.table.state(json.loads(body)["id"])["moves"], [],
                         "nothing was played")
        self.table.close(json.loads(body)["id"])

    def test_a_body_left_unread_is_never_taken_for_the_next_request(self):
        # Connections are kept between requests; a refused request's body, here
        # itself a request, must not be read as one.
        port = self.port
        inner = b"POST /api/games HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 31\r\n\r\n" \
                b'{"mode":"watch","black":"Good"}' % port
        for host, path in [(b"evil.example", b"/api/games"), (b"127.0.0.1:%d" % port, b"/nowhere")]:
            with self.subTest(path=path), socket.create_connection(("127.0.0.1", port), 10) as sock:
                sock.sendall(b"POST %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n%s"
                             % (path, host, len(inner), inner))
                answers = b""
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    answers += chunk
                self.assertEqual(answers.count(b"HTTP/1.1 "), 1, answers)
        self.assertEqual(self.table.games, {})

    def test_a_page_that_goes_away_finds_its_game_again(self):
        # The page leaves without closing its game; its engines idle out, and a
        # page loaded afresh with only the game's id plays on.
        _, body = self.request("POST", "/api/games",
                               {"mode": "play", "engine": "Good", "person": 1})
        game = json.loads(body)
        self.request("POST", "/api/games/%s/move" % game["id"], {"x": 9, "y": 9})
        idle, self.table.idle_seconds = self.table.idle_seconds, 0
        self.table.end_idle_engines()
        self.table.idle_seconds = idle
        self.assertEqual(self.table.games[game["id"]].processes(), [])
        response, body = self.request("GET", "/api/games/%s" % game["id"])
        self.assertEqual((response.status, json.loads(body)["moves"]), (200, [[9, 9], [0, 0]]))
        _, body = self.request("POST", "/api/games/%s/move" % game["id"], {"x": 8, "y": 8})
        self.assertEqual(json.loads(body)["moves"], [[9, 9], [0, 0], [8, 8], [0, 1]])
        self.table.close(game["id"])

    def test_the_page_and_a_game_over_http(self):
        response, page = self.request("GET", "/")
        self.assertEqual(response.status, 200)
        self.assertIn(b'src="board.js"', page)
        self.assertIn("default-src 'self'", response.getheader("Content-Security-Policy"))
        for path in ("/board.js", "/board.css"):
            self.assertEqual(self.request("GET", path)[0].status, 200)
        # Every file the page links to is served, its icon with its type.
        for link in re.findall(rb'(?:src|href)="([\w.-]+)"', page):
            self.assertEqual(self.request("GET", "/" + link.decode())[0].status, 200, link)
        response, icon = self.request("GET", "/favicon.svg")
        self.assertEqual((response.getheader("Content-Type"), icon[:4]), ("image/svg+xml", b"<svg"))
        response, body = self.request("GET", "/api/engines")
        self.assertEqual(json.loads(body), {"engines": ["Good"], "analyse": True, "server": True})
        # Nothing on the page comes from another host.
        self.assertIsNone(re.search(rb"(src|href)=\"(https?:)?//", page))
        _, body = self.request("POST", "/api/games", {"mode": "play", "engine": "Good", "person": 1})
        game = json.loads(body)
        response, body = self.request("POST", "/api/games/%s/move" % game["id"], {"x": 4, "y": 4})
        self.assertEqual(json.loads(body)["moves"], [[4, 4], [0, 0]])
        response, body = self.request("POST", "/api/games/%s/move" % game["id"], {"x": 4, "y": 4})
        self.assertEqual((response.status, json.loads(body)["error"]), (400, "4,4 is already taken"))
        response, body = self.request("GET", "/api/games/%s/export?format=psq" % game["id"])
        lines = body.decode().splitlines()
        self.assertEqual(lines[:2], ["Piskvorky 20x20, 11:11, 0", "5,5,0"])
        self.assertTrue(lines[2].startswith("1,1,"), lines)
        self.request("POST", "/api/games/%s/close" % game["id"], {})
        self.assertEqual(self.table.games, {})


def serve(test, address=("127.0.0.1", 0), **options):
    """A server on its own thread with one fake engine, stopped with the test."""
    table = GameTable({"Good": fake("good")}, None)
    server = front.BoardServer(address, table, **options)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()

    def stop():
        server.shutdown()
        server.server_close()
        table.stop()
    test.addCleanup(stop)
    return server


def get(host, port, path="/api/engines", timeout=10):
    connection = http.client.HTTPConnection(host, port, timeout=timeout)
    try:
        connection.request("GET", path, headers={
            "Host": "%s:%d" % ("[%s]" % host if ":" in host else host, port)})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class ConnectionsTest(unittest.TestCase):
    """What a client does with its connection, not with the API."""

    def test_a_request_has_a_deadline_for_the_whole_of_it(self):
        server = serve(self, request_seconds=1.0)
        with socket.create_connection(("127.0.0.1", server.server_address[1]), timeout=5) as sock:
            sock.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
            # One byte at a time, each well within any wait for a single read.
            closed = False
            for _ in range(30):
                try:
                    sock.sendall(b"a")
                    time.sleep(0.2)
                    sock.setblocking(False)
                    closed = sock.recv(4096) == b""
                except BlockingIOError:
                    pass
                except (ConnectionResetError, BrokenPipeError):
                    closed = True
                finally:
                    sock.setblocking(True)
                if closed:
                    break
            self.assertTrue(closed, "a request sent over 6 s was still being read")

    def test_connections_are_bounded_and_the_one_too_many_is_told_at_once(self):
        server = serve(self, max_connections=3)
        port = server.server_address[1]
        threads = threading.active_count()
        idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(3)]
        try:
            deadline = time.monotonic() + 5
            while threading.active_count() < threads + 3 and time.monotonic() < deadline:
                time.sleep(0.02)
            status, body = get("127.0.0.1", port, timeout=5)
            self.assertEqual(status, 503)
            self.assertIn("busy", json.loads(body)["error"])
            self.assertLessEqual(threading.active_count(), threads + 4)
        finally:
            for sock in idle:
                sock.close()
        # The slots come back as the idle connections go.
        deadline = time.monotonic() + 5
        while get("127.0.0.1", port)[0] != 200 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(get("127.0.0.1", port)[0], 200)

    def test_a_burst_of_connections_is_queued_not_dropped(self):
        table = GameTable({"Good": fake("good")}, None)
        server = front.BoardServer(("127.0.0.1", 0), table)
        self.addCleanup(server.server_close)
        # Nothing accepts yet: the kernel's queue alone must hold the burst.
        clients = []
        try:
            for _ in range(100):
                clients.append(socket.create_connection(("127.0.0.1", server.server_address[1]),
                                                        timeout=2))
        except OSError as error:
            self.fail("connection %d of a burst of 100 failed: %s" % (len(clients) + 1, error))
        finally:
            for sock in clients:
                sock.close()

    def test_ipv6_addresses(self):
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError as error:
            self.skipTest("this machine has no IPv6 loopback: %s" % error)
        for host, reachable in [("::1", ["::1"]), ("::", ["::1", "127.0.0.1"])]:
            with self.subTest(host):
                server = serve(self, (host, 0))
                for address in reachable:
                    self.assertEqual(get(address, server.server_address[1])[0], 200, address)


class ProcessTest(unittest.TestCase):
    def start_server(self, pid_file, *options):
        command = " ".join([sys.executable, FAKE, "%s", "--pid-file", pid_file])
        server = subprocess.Popen(
            [LAUNCHER, "--port", "0", "--engine", "Good=" + command % "good",
             "--engine", "Hang=" + command % "hang", "--engine", "Slow=" + command % "slow",
             *options], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def end():
            if server.poll() is None:
                server.kill()
                server.wait()
            server.stdout.close()
            server.stderr.close()
        self.addCleanup(end)
        line = server.stdout.readline()
        return server, int(re.search(r"http://127\.0\.0\.1:(\d+)/", line).group(1))

    def test_every_stop_signal_ends_every_engine(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(signum).name), \
                    tempfile.TemporaryDirectory() as folder:
                pid_file = os.path.join(folder, "pids")
                server, port = self.start_server(pid_file, "--move-time", "30")
                post = lambda path, body: http_post(port, path, body)  # noqa: E731
                post("/api/games", {"mode": "play", "engine": "Good", "person": 2}).getresponse()
                # A game whose engine thinks for ever (and ignores END) as the server stops.
                watch = post("/api/games", {"mode": "watch", "black": "Hang", "white": "Good"})
                game_id = json.loads(watch.getresponse().read())["id"]
                pending = post("/api/games/%s/step" % game_id, {})
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    if os.path.exists(pid_file) and len(read_pids(pid_file)) >= 3:
                        break
                    time.sleep(0.05)
                pids = read_pids(pid_file)
                self.assertEqual(len(pids), 3)
                server.send_signal(signum)
                status = server.wait(timeout=20)
                self.assertEqual(status, 0, server.stderr.read()[-2000:])
                self.assertIn("every engine ended", server.stdout.read())
                pending.close()
                self.assertEqual(wait_dead(pids), [])

    def test_clients_that_hang_up_mid_answer_leave_no_trace(self):
        with tempfile.TemporaryDirectory() as folder:
            server, port = self.start_server(os.path.join(folder, "pids"))
            watch = http_post(port, "/api/games",
                              {"mode": "watch", "black": "Slow", "white": "Slow"})
            game_id = json.loads(watch.getresponse().read())["id"]
            for _ in range(3):
                # The engine answers half a second later; by then the client is gone.
                sock = socket.create_connection(("127.0.0.1", port))
                body = b"{}"
                sock.sendall(b"POST /api/games/%s/step HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                             b"Content-Length: 2\r\n\r\n%s" % (game_id.encode(), port, body))
                time.sleep(0.1)
                # A reset rather than a polite close, as a crashed browser tab leaves it.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
                time.sleep(0.7)
            status, body = get("127.0.0.1", port, "/api/games/" + game_id)
            self.assertEqual(len(json.loads(body)["moves"]), 3)
            server.send_signal(signal.SIGTERM)
            self.assertEqual(server.wait(timeout=20), 0)
            self.assertEqual(server.stderr.read(), "")


def http_post(port, path, body, timeout=10):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    connection.request("POST", path, json.dumps(body))
    return connection


@unittest.skipUnless(os.environ.get("QUORNA_ENGINE"), "QUORNA_ENGINE not set")
class RealEngineTest(TableCase):
    def test_undo_restarts_quorna_with_the_right_colours(self):
        # Quorna colours stones by its own count, never reset: after an undo its
        # rebuilt position must still answer as a fresh engine given the same game.
        engine = [os.environ["QUORNA_ENGINE"]]
        table = GameTable({"Quorna": engine}, None, move_seconds=10)
        self.addCleanup(table.stop)
        # Playing white, the person's moves come after an odd number of stones, so a
        # reused process would colour the rebuilt BOARD block the wrong way round.
        game = table.new_game({"mode": "play", "engine": "Quorna", "person": rf.WHITE})
        for cell in [(0, 0), (19, 19)]:
            state = table.move(game["id"], *cell)
        state = table.undo(game["id"])
        self.assertEqual(len(state["moves"]), 3)
        state = table.move(game["id"], 0, 19)
        fresh = GameTable({"Quorna": engine}, None, move_seconds=10)
        self.addCleanup(fresh.stop)
        other = fresh.new_game({"mode": "play", "engine": "Quorna", "person": rf.WHITE})
        for x, y in state["moves"][1::2]:
            replay = fresh.move(other["id"], x, y)
        self.assertEqual(replay["moves"], state["moves"])

    def assert_no_engine_left(self, table):
        pass


if __name__ == "__main__":
    unittest.main()
