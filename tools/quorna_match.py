#!/usr/bin/env python3
"""Plays whole games between the engine and a random mover through the protocol
and checks every reply: one line "x,y", on an empty cell, nothing else written."""
import argparse
import random
import subprocess
import sys

SIZE = 20


class ProtocolFault(Exception):
    pass


class Engine:
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     bufsize=0)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def reply(self):
        line = self.proc.stdout.readline()
        if not line:
            raise ProtocolFault("engine closed its output")
        return line.decode("latin-1")

    def close(self):
        self.send("END")
        self.proc.stdin.close()
        rest = self.proc.stdout.read()
        code = self.proc.wait(timeout=30)
        if rest:
            raise ProtocolFault("unexpected output after END: %r" % rest)
        if code != 0:
            raise ProtocolFault("exit status %d" % code)


def parse_move(line, board):
    text = line.rstrip("\n")
    if text.endswith("\r"):
        text = text[:-1]
    parts = text.split(",")
    if len(parts) != 2 or not all(p.isdigit() and str(int(p)) == p for p in parts):
        raise ProtocolFault("malformed move line %r" % line)
    x, y = int(parts[0]), int(parts[1])
    if not (0 <= x < SIZE and 0 <= y < SIZE):
        raise ProtocolFault("move off the board: %r" % line)
    if board[x][y]:
        raise ProtocolFault("move on an occupied cell: %r" % line)
    return x, y


def five_from(board, x, y):
    colour = board[x][y]
    for dx, dy in ((1, 0), (0, 1), (1, 1), (1, -1)):
        run = 1
        for sign in (1, -1):
            i, j = x + sign * dx, y + sign * dy
            while 0 <= i < SIZE and 0 <= j < SIZE and board[i][j] == colour:
                run += 1
                i, j = i + sign * dx, j + sign * dy
        if run >= 5:
            return True
    return False


def play_game(engine, rng, game_no):
    """One game; the engine opens on odd games, the random mover on even ones."""
    board = [[0] * SIZE for _ in range(SIZE)]
    empty = [(x, y) for x in range(SIZE) for y in range(SIZE)]
    engine.send("START 20" if game_no % 3 else "RESTART")
    if engine.reply().rstrip("\r\n") != "OK":
        raise ProtocolFault("no OK for a new game")

    def put(x, y, who):
        board[x][y] = who
        empty.remove((x, y))
        return five_from(board, x, y)

    if game_no % 2:
        engine.send("BEGIN")
    else:
        x, y = rng.choice(empty)
        put(x, y, 2)
        engine.send("BOARD\n%d,%d,2\nDONE" % (x, y))
    while True:
        x, y = parse_move(engine.reply(), board)
        if put(x, y, 1):
            return "engine"
        if not empty:
            return "draw"
        x, y = rng.choice(empty)
        if put(x, y, 2):
            return "random"
        if not empty:
            return "draw"
        engine.send("TURN %d,%d" % (x, y))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("engine", nargs="+", help="engine command")
    parser.add_argument("--games", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    engine = Engine(args.engine)
    try:
        for game in range(1, args.games + 1):
            result = play_game(engine, rng, game)
            if not args.quiet:
                print("game %d: %s" % (game, result))
        engine.close()
    except ProtocolFault as fault:
        print("protocol fault: %s" % fault, file=sys.stderr)
        engine.proc.kill()
        return 1
    print("%d games played, every reply well-formed" % args.games)
    return 0


if __name__ == "__main__":
    sys.exit(main())
