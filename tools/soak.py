#!/usr/bin/env python3
"""Soak run: one engine process plays many whole games in a row against a
random mover, and its memory must stay flat.

Games open in turn with START + BEGIN, RESTART + the mover's TURN, START + a
BOARD block of a few random stones, and RESTART + an empty BOARD block. Every
reply must be one line "x,y" on an empty cell of the board as the driver keeps
it; a game ends at five in a row or a full board. After each game the driver
reads VmRSS and VmHWM from /proc/PID/status; the run fails when the peak over
the last WINDOW games is more than MARGIN above the peak over the first WINDOW
games. Nothing is timed.

    PYTHONPATH=python python3 tools/soak.py --games 10000 build/pbrain-quorna
"""
import argparse
import random
import sys
import time

from quorna.engine import Engine
from quorna.referee import CROSS, Board, ProtocolFault, opponent, parse_move


class Game:
    """The board as the driver sees it. Colours follow the engine's rule: every
    stone takes the colour to move, which flips, and no game resets it."""

    def __init__(self, colour):
        self.board = Board()
        self.colour = colour
        self.over = False

    def empty(self):
        return self.board.empty_cells()

    def put(self, x, y):
        self.board.put(x, y, self.colour)
        self.over = bool(self.board.five_through(x, y)) or self.board.full()
        self.colour = opponent(self.colour)

    def engine_move(self, line):
        self.put(*parse_move(line, self.board))


def play(engine, rng, game_no, colour):
    """Plays one game to its end; returns (moves by the engine, colour to move after)."""
    game = Game(colour)
    opening = game_no % 4
    engine.send("RESTART" if opening % 2 else "START 20")
    engine.expect_ok()
    if opening == 0:
        engine.send("BEGIN")
    elif opening == 1:
        x, y = rng.choice(game.empty())
        game.put(x, y)
        engine.send("TURN %d,%d" % (x, y))
    else:
        # Up to six stones alternate in colour, so no five stands on the board yet.
        stones = rng.sample(game.empty(), rng.randint(1, 6) if opening == 2 else 0)
        for x, y in stones:
            game.put(x, y)
        engine.send("BOARD", *["%d,%d,%d" % (x, y, rng.choice((1, 2))) for x, y in stones],
                    "DONE")
    moves = 0
    while True:
        game.engine_move(engine.read_line("move"))
        moves += 1
        if game.over:
            return moves, game.colour
        x, y = rng.choice(game.empty())
        game.put(x, y)
        if game.over:
            return moves, game.colour
        engine.send("TURN %d,%d" % (x, y))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engine", nargs="+", help="engine command")
    parser.add_argument("--games", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--window", type=int, default=1000,
                        help="games at each end whose peaks are compared (at most a third of the run)")
    parser.add_argument("--margin-kb", type=int, default=256,
                        help="allowed growth of the peak from the first window to the last")
    parser.add_argument("--no-memory-check", action="store_true",
                        help="report memory but do not fail on it (for sanitizer builds)")
    args = parser.parse_args()
    if args.games < 3:
        parser.error("--games must be at least 3")
    window = max(1, min(args.window, args.games // 3))

    rng = random.Random(args.seed)
    engine = Engine(args.engine, timeout=None)
    colour = CROSS
    moves = 0
    first_rss = last_rss = 0
    hwm_after_first = hwm = 0
    started = time.monotonic()
    try:
        for game_no in range(1, args.games + 1):
            played, colour = play(engine, rng, game_no, colour)
            moves += played
            rss, hwm = engine.memory_kb()
            if game_no <= window:
                first_rss = max(first_rss, rss)
                hwm_after_first = hwm
            if game_no > args.games - window:
                last_rss = max(last_rss, rss)
        engine.close(wait=60)
    except (ProtocolFault, OSError) as fault:
        print("soak: game %d: %s" % (game_no, fault), file=sys.stderr)
        engine.kill()
        return 1
    seconds = time.monotonic() - started
    print("soak: %d games, %d engine moves, %.1f s" % (args.games, moves, seconds))
    print("soak: peak resident memory over the first %d games %d kB (VmHWM %d kB), "
          "over the last %d games %d kB (VmHWM %d kB)"
          % (window, first_rss, hwm_after_first, window, last_rss, hwm))
    growth = max(last_rss - first_rss, hwm - hwm_after_first)
    if growth > args.margin_kb:
        print("soak: memory grew by %d kB, more than %d kB" % (growth, args.margin_kb),
              file=sys.stderr)
        return 0 if args.no_memory_check else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
