#!/usr/bin/env python3
"""Stands in for quorna-analyse in the server's tests: one JSON line per input
line, every empty cell valued x * 100 + y, the best the last of them; a word
that is not x,y on the board gets an error. "crash" as a line ends it. With
--explain each answer also has weights and one explain entry per cell (all
zero: its values are not a sum of them). "long N" as a line is answered with
N x's on one line. With --review a line is a game (its opening= and rule= words
skipped) and its answer names each move as a ply.
With --pid-file PATH it appends its pid, with its start time, to PATH."""
import json
import os
import sys

explain = "--explain" in sys.argv[1:]
review = "--review" in sys.argv[1:]
if "--pid-file" in sys.argv:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import processes
    processes.record(sys.argv[sys.argv.index("--pid-file") + 1], [os.getpid()])

for line in sys.stdin:
    if line.strip() == "crash":
        sys.exit(1)
    if line.startswith("long "):
        print("x" * int(line.split()[1]), flush=True)
        continue
    moves = []
    words = line.split()
    if review:
        # A game's marks before its moves (opening=N, rule=NAME) name no cell.
        while words and "=" in words[0]:
            words.pop(0)
    try:
        for word in words:
            x, y = (int(v) for v in word.split(","))
            if not (0 <= x < 20 and 0 <= y < 20) or (x, y) in moves:
                raise ValueError(word)
            moves.append((x, y))
    except ValueError as error:
        print(json.dumps({"error": "bad move %s" % error}), flush=True)
        continue
    if review:
        print(json.dumps({"plies": [{"move": list(move)} for move in moves]}), flush=True)
        continue
    cells = [[x, y, x * 100 + y] for x in range(20) for y in range(20) if (x, y) not in moves]
    answer = {"to_move": 1 + len(moves) % 2, "counts": {"X": [0] * 7, "O": [0] * 7},
              "score": 0, "cells": cells, "best": cells[-1][:2] if cells else [10, 10]}
    if explain:
        answer["weights"] = [0] * 7
        answer["explain"] = [[x, y, [0] * 7, [0] * 7] for x, y, _ in cells]
    print(json.dumps(answer), flush=True)
