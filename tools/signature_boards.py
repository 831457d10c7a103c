#!/usr/bin/env python3
"""Writes the generated boards of the play signature (tests/signature_boards.txt)
to standard output, from a fixed seed: sparse and dense random fills, runs
along every edge, sixes and sevens, crossing lines, nearly full, full and empty
boards. Same format as bench/positions.txt, with a name after the colour:

    python3 tools/signature_boards.py > tests/signature_boards.txt
"""
import random

SIZE = 20
STEPS = ((1, 0), (0, 1), (1, 1), (-1, 1))


def empty():
    return [["."] * SIZE for _ in range(SIZE)]


def put_run(board, colour, x, y, dx, dy, length):
    for k in range(length):
        i, j = x + k * dx, y + k * dy
        if 0 <= i < SIZE and 0 <= j < SIZE:
            board[i][j] = colour


def random_fill(rng, board, count):
    cells = [(x, y) for x in range(SIZE) for y in range(SIZE) if board[x][y] == "."]
    for n, (x, y) in enumerate(rng.sample(cells, count)):
        board[x][y] = "XO"[n % 2]


def boards(rng):
    yield "empty", empty()
    for n in (1, 3, 8):
        b = empty()
        random_fill(rng, b, n)
        yield "sparse-%d" % n, b
    for n in (250, 300, 340):
        b = empty()
        random_fill(rng, b, n)
        yield "dense-%d" % n, b
    # Runs of two to seven stones lying along each edge, closed by the edge or
    # by the other colour, and diagonals from the corners.
    for edge in range(4):
        b = empty()
        for length, start in ((2, 0), (3, 3), (4, 7), (5, 12)):
            colour = "XO"[length % 2]
            if edge == 0:
                put_run(b, colour, 0, start, 0, 1, length)
            elif edge == 1:
                put_run(b, colour, SIZE - 1, start, 0, 1, length)
            elif edge == 2:
                put_run(b, colour, start, 0, 1, 0, length)
            else:
                put_run(b, colour, start, SIZE - 1, 1, 0, length)
        put_run(b, "XO"[edge % 2], 0 if edge < 2 else SIZE - 1, 0, 1 if edge < 2 else -1, 1, 4)
        random_fill(rng, b, 6)
        yield "edge-runs-%d" % edge, b
    # Sixes and sevens in every direction, open, closed at one end and at both.
    for length in (6, 7):
        b = empty()
        for n, (dx, dy) in enumerate(STEPS):
            x = 2 + 4 * n if dx >= 0 else 2 + 4 * n + length
            y = 1 + 3 * n
            colour = "XO"[n % 2]
            put_run(b, colour, x, y, dx, dy, length)
            if n % 2:
                put_run(b, "XO"[(n + 1) % 2], x - dx, y - dy, 1, 0, 1)
        yield "runs-of-%d" % length, b
    # Crossing lines that share a stone: the stone goes to the line found first.
    for n in range(4):
        b = empty()
        (adx, ady), (bdx, bdy) = STEPS[n], STEPS[(n + 1) % 4]
        length_a, length_b = 3 + n % 3, 2 + (n + 1) % 4
        cx, cy = 9 + n, 8 + n
        colour = "XO"[n % 2]
        put_run(b, colour, cx - adx, cy - ady, adx, ady, length_a)
        put_run(b, colour, cx - bdx, cy - bdy, bdx, bdy, length_b)
        put_run(b, colour, cx + 3, cy - 3, 1, 1, 3)
        random_fill(rng, b, 4 + n)
        yield "crossing-%d" % n, b
    for left in (1, 3, 6):
        b = empty()
        random_fill(rng, b, SIZE * SIZE - left)
        yield "nearly-full-%d" % left, b
    b = empty()
    random_fill(rng, b, SIZE * SIZE)
    yield "full", b


def main():
    rng = random.Random(20261215)
    print("# Generated boards of the play signature, written by tools/signature_boards.py.")
    print("# Each: \"position <stones> <colour to move> <name>\", then 20 lines x = 0..19 of")
    print("# the cells [x][0..19]: . empty, X Cross, O Nought.")
    for n, (name, board) in enumerate(boards(rng)):
        stones = sum(row.count("X") + row.count("O") for row in board)
        print("position %d %s %s" % (stones, "XO"[n % 2], name))
        for row in board:
            print("".join(row))


if __name__ == "__main__":
    main()
