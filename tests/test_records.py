#!/usr/bin/env python3
"""The quorna package's referee and game records, which the match driver and
the soak runner use: five in a row, draws, illegal moves, and the three record
formats' round trips and malformed files."""
import os
import tempfile
import unittest

from quorna import records, referee as rf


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


if __name__ == "__main__":
    unittest.main()
