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

    python3 tools/soak.py --games 10000 build/pbrain-quorna
"""
import argparse
import random
import re
import subprocess
import sys
import time

SIZE = 20
MOVE_LINE = re.compile(rb"(0|[1-9][0-9]?),(0|[1-9][0-9]?)\n\Z")
DIRECTIONS = ((1, 0), (0, 1), (1, 1), (1, -1))
CROSS, NOUGHT = 1, 2


class Fault(Exception):
    pass


class Engine:
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     bufsize=0)

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def reply(self):
        line = self.proc.stdout.readline()
        if not line:
            raise Fault("engine closed its output (exit status %r)" % self.proc.poll())
        return line

    def memory_kb(self):
        """VmRSS and VmHWM in kB."""
        values = {}
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def finish(self):
        self.send("END\n")
        self.proc.stdin.close()
        rest = self.proc.stdout.read()
        code = self.proc.wait(timeout=60)
        if rest:
            raise Fault("output after END: %r" % rest[:200])
        if code != 0:
            raise Fault("exit status %d" % code)


class Game:
    """The board as the driver sees it. Colours follow the engine's rule: every
    stone takes the colour to move, which flips, and no game resets it."""

    def __init__(self, colour):
        self.cells = [[0] * SIZE for _ in range(SIZE)]
        self.empty = {(x, y) for x in range(SIZE) for y in range(SIZE)}
        self.colour = colour
        self.over = False

    def put(self, x, y):
        self.cells[x][y] = self.colour
        self.empty.discard((x, y))
        self.over = self.five_through(x, y) or not self.empty
        self.colour = CROSS + NOUGHT - self.colour

    def five_through(self, x, y):
        colour = self.cells[x][y]
        for dx, dy in DIRECTIONS:
            run = 1
            for sign in (1, -1):
                i, j = x + sign * dx, y + sign * dy
                while 0 <= i < SIZE and 0 <= j < SIZE and self.cells[i][j] == colour:
                    run += 1
                    i, j = i + sign * dx, j + sign * dy
            if run >= 5:
                return True
        return False

    def engine_move(self, line):
        match = MOVE_LINE.match(line)
        if not match:
            raise Fault("malformed move line %r" % line)
        x, y = int(match.group(1)), int(match.group(2))
        if not (x < SIZE and y < SIZE):
            raise Fault("move off the board: %r" % line)
        if self.cells[x][y]:
            raise Fault("move on an occupied cell: %r" % line)
        self.put(x, y)


def expect_ok(engine):
    line = engine.reply()
    if line != b"OK\n":
        raise Fault("expected OK, got %r" % line)


def play(engine, rng, game_no, colour):
    """Plays one game to its end; returns (moves by the engine, colour to move after)."""
    game = Game(colour)
    opening = game_no % 4
    engine.send("RESTART\n" if opening % 2 else "START 20\n")
    expect_ok(engine)
    if opening == 0:
        engine.send("BEGIN\n")
    elif opening == 1:
        x, y = rng.choice(sorted(game.empty))
        game.put(x, y)
        engine.send("TURN %d,%d\n" % (x, y))
    else:
        # Up to six stones alternate in colour, so no five stands on the board yet.
        stones = rng.sample(sorted(game.empty), rng.randint(1, 6) if opening == 2 else 0)
        for x, y in stones:
            game.put(x, y)
        engine.send("BOARD\n" + "".join("%d,%d,%d\n" % (x, y, rng.choice((1, 2)))
                                        for x, y in stones) + "DONE\n")
    moves = 0
    while True:
        game.engine_move(engine.reply())
        moves += 1
        if game.over:
            return moves, game.colour
        x, y = rng.choice(sorted(game.empty))
        game.put(x, y)
        if game.over:
            return moves, game.colour
        engine.send("TURN %d,%d\n" % (x, y))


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
    engine = Engine(args.engine)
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
        engine.finish()
    except (Fault, OSError) as fault:
        print("soak: game %d: %s" % (game_no, fault), file=sys.stderr)
        engine.proc.kill()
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
