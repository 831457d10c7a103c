#!/usr/bin/env python3
"""Plays whole games of Gomoku (20x20, five in a row) between two engines, or an
engine and a random mover, driving each engine the way tournament managers do:

  ABOUT once when the engine starts, then for each game START 20 (never
  RESTART), the INFO lines, INFO time_left before every move request, the
  first request of a game as a BOARD block holding every stone so far, later
  ones as TURN x,y; END after the last game.

Every reply is checked: "OK" for START, exactly "x,y" on an empty cell of the
board for a move, nothing for INFO and END, and the exit status 0 after END.
Each game is written as an SGF file and reported by one result line. The exit
status is 1 after the first protocol fault, 0 otherwise.

  PYTHONPATH=python python3 tools/quorna_match.py [options] PLAYER [PLAYER]

A PLAYER is a shell-style command line (one argument, quoted) or the word
"random"; a missing second player is the random mover. The players swap
colours after every game.
"""
import argparse
import os
import random
import sys

from quorna.engine import Engine
from quorna.records import write_sgf
from quorna.referee import BLACK, EMPTY, SIZE, WHITE, Board, ProtocolFault, parse_move

# What a Gomocup manager announces after START; the folder carries blanks, as
# Windows paths often do, and each INFO is skipped by the engine word by word.
GAME_INFO = (
    "INFO timeout_turn 5000",
    "INFO timeout_match 180000",
    "INFO max_memory 367001600",
    "INFO rule 0",
    "INFO game_type 1",
    r"INFO folder C:\Program Files\Gomoku Manager\tmp",
)
TIME_LEFT = "INFO time_left 2147483647"


class EnginePlayer(Engine):
    """An engine process as a tournament manager drives it."""

    def new_game(self):
        self.send("START %d" % SIZE)
        if self.read_line("START reply") != "OK":
            raise ProtocolFault("START %d not answered OK" % SIZE)
        self.send(*GAME_INFO)

    def first_request(self, stones, colour):
        """stones: every (x, y, colour) placed so far, in the order of play."""
        entries = ["%d,%d,%d" % (x, y, 1 if c == colour else 2) for x, y, c in stones]
        self.send(TIME_LEFT, "BOARD", *entries, "DONE")
        return self.read_line("move")

    def turn(self, x, y):
        self.send(TIME_LEFT, "TURN %d,%d" % (x, y))
        return self.read_line("move")


class RandomPlayer:
    """Answers with a uniformly random empty cell."""

    def __init__(self, rng):
        self.name = "random"
        self.rng = rng
        self.board = None

    def about(self):
        pass

    def new_game(self):
        self.board = [[EMPTY] * SIZE for _ in range(SIZE)]

    def _reply(self):
        empty = [(x, y) for x in range(SIZE) for y in range(SIZE) if self.board[x][y] == EMPTY]
        x, y = self.rng.choice(empty)
        self.board[x][y] = BLACK  # its own record: only occupancy matters
        return "%d,%d" % (x, y)

    def first_request(self, stones, colour):
        for x, y, _ in stones:
            self.board[x][y] = WHITE
        return self._reply()

    def turn(self, x, y):
        self.board[x][y] = WHITE
        return self._reply()

    def close(self):
        pass

    def kill(self):
        pass


def random_opening(rng, count):
    cells = rng.sample([(x, y) for x in range(SIZE) for y in range(SIZE)], count)
    return [(x, y, BLACK if i % 2 == 0 else WHITE) for i, (x, y) in enumerate(cells)]


def play_game(players, stones):
    """players: {BLACK: p, WHITE: p}; stones: the opening, already on the board.
    Returns the winning colour, or EMPTY for a full board."""
    board = Board()
    for x, y, c in stones:
        board.put(x, y, c)

    def ask(colour, request, *args):
        try:
            return request(*args)
        except ProtocolFault as fault:
            raise ProtocolFault("%s (%s, stone %d): %s"
                                % (players[colour].name, "black" if colour == BLACK else "white",
                                   len(stones) + 1, fault))

    for colour in (BLACK, WHITE):
        ask(colour, players[colour].new_game)
    told = {BLACK: False, WHITE: False}
    colour = BLACK if len(stones) % 2 == 0 else WHITE
    while len(stones) < SIZE * SIZE:
        player = players[colour]
        if told[colour]:
            reply = ask(colour, player.turn, *stones[-1][:2])
        else:
            reply = ask(colour, player.first_request, stones, colour)
            told[colour] = True
        x, y = ask(colour, parse_move, reply, board)
        board.put(x, y, colour)
        stones.append((x, y, colour))
        if board.five_through(x, y):
            return colour
        colour = WHITE if colour == BLACK else BLACK
    return EMPTY


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("players", nargs="+", metavar="PLAYER")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1, help="for the random mover and openings")
    parser.add_argument("--opening", type=int, default=0, metavar="N",
                        help="start each game from N random stones (varies engine-engine games)")
    parser.add_argument("--sgf-dir", default="quorna-games", help="where the SGF files go")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds allowed for each reply (a manager's turn time)")
    parser.add_argument("--crlf", action="store_true",
                        help="expect CR LF line ends, as a Windows build writes them")
    parser.add_argument("--quiet", action="store_true", help="print only the summary line")
    args = parser.parse_args()
    if len(args.players) > 2:
        parser.error("at most two players")
    commands = args.players + ["random"] * (2 - len(args.players))
    rng = random.Random(args.seed)
    os.makedirs(args.sgf_dir, exist_ok=True)

    players = []
    wins = [0, 0]
    draws = 0
    try:
        for command in commands:
            try:
                players.append(RandomPlayer(rng) if command == "random"
                               else EnginePlayer(command, args.timeout, args.crlf))
                players[-1].about()
            except ProtocolFault as fault:
                raise ProtocolFault("%s: %s" % (command, fault))
        for game in range(1, args.games + 1):
            first = (game - 1) % 2  # the players swap colours every game
            seats = {BLACK: players[first], WHITE: players[1 - first]}
            stones = random_opening(rng, args.opening)
            winner = play_game(seats, stones)
            if winner == EMPTY:
                draws += 1
            else:
                wins[first if winner == BLACK else 1 - first] += 1
            sgf = os.path.join(args.sgf_dir, "game%03d.sgf" % game)
            write_sgf(sgf, seats[BLACK].name, seats[WHITE].name, stones, winner)
            if not args.quiet:
                print("game %d: black %s, white %s: %s after %d stones, %s"
                      % (game, commands[first], commands[1 - first],
                         {BLACK: "black wins", WHITE: "white wins", EMPTY: "draw"}[winner],
                         len(stones), sgf))
        for command, player in zip(commands, players):
            try:
                player.close()
            except ProtocolFault as fault:
                raise ProtocolFault("%s after END: %s" % (command, fault))
    except ProtocolFault as fault:
        print("protocol fault: %s" % fault, file=sys.stderr)
        for player in players:
            player.kill()
        return 1
    print("%d games: player 1 (%s) won %d, player 2 (%s) won %d, draws %d; every reply well-formed"
          % (args.games, commands[0], wins[0], commands[1], wins[1], draws))
    return 0


if __name__ == "__main__":
    sys.exit(main())
