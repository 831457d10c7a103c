#!/usr/bin/env python3
"""quorna-board: play Gomocup engines and watch them think, in the browser.

    quorna-board [--port 8020] [--engine NAME=COMMAND ...] [--analyse COMMAND]

Starts a web server on 127.0.0.1 and prints its address. The page plays the
engines named on this command line (Quorna, the built pbrain-quorna, when none
is named) through the Gomocup protocol, as a game manager does, and shows
Quorna's view of a position through quorna-analyse.
"""
import argparse
import collections
import json
import os
import secrets
import shlex
import shutil
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
# Installed, gomocup.py lies beside this file; in the source tree, in tools/.
sys.path.insert(0, os.path.join(REPO, "tools") if os.path.isfile(
    os.path.join(REPO, "tools", "gomocup.py")) else HERE)
import gomocup as gc  # noqa: E402

WEB = os.path.join(HERE, "web")
STATIC = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/board.css": ("board.css", "text/css; charset=utf-8"),
    "/board.js": ("board.js", "text/javascript; charset=utf-8"),
}
DEFAULT_PORT = 8020
MAX_BODY = 64 * 1024
MAX_GAMES = 8
IDLE_SECONDS = 300
MOVE_SECONDS = 10.0
START_SECONDS = 30.0
LOG_LINES = 4000
COLOUR_NAME = {gc.BLACK: "Black", gc.WHITE: "White"}
PSQ_HEADER = "Piskvorky 20x20, 11:11, 0"


class UserError(Exception):
    """A request that cannot be served; the message is for the person."""

    def __init__(self, message, status=400):
        super().__init__(message)
        self.status = status


# ---------------------------------------------------------------- game records

def replay(moves):
    """Checks a move list (x, y) alternating from black and returns
    (board, result); result is None while the game goes on."""
    board = gc.Board()
    result = None
    for number, (x, y) in enumerate(moves, 1):
        if result is not None:
            raise UserError("move %d (%d,%d) comes after the end of the game" % (number, x, y))
        if not (0 <= x < gc.SIZE and 0 <= y < gc.SIZE):
            raise UserError("move %d (%d,%d) is off the board" % (number, x, y))
        if board.cells[x][y] != gc.EMPTY:
            raise UserError("move %d (%d,%d) is on an occupied cell" % (number, x, y))
        colour = gc.BLACK if number % 2 else gc.WHITE
        board.put(x, y, colour)
        result = judge(board, x, y)
    return board, result


def judge(board, x, y):
    five = board.five_through(x, y)
    if five:
        return {"winner": board.cells[x][y], "five": [list(c) for c in five]}
    if board.full():
        return {"winner": gc.EMPTY, "five": []}
    return None


def psq_text(moves, black, white, times=None):
    """Gomocup's game record: coordinates from 1, a time in ms per move, then
    the players' names."""
    times = times or [0] * len(moves)
    lines = [PSQ_HEADER]
    lines += ["%d,%d,%d" % (x + 1, y + 1, ms) for (x, y), ms in zip(moves, times)]
    lines += [black or "-", white or "-"]
    return "\n".join(lines) + "\n"


def parse_psq(text):
    lines = text.splitlines()
    if not lines or not lines[0].strip().lower().startswith("piskvorky"):
        raise UserError(".psq line 1: expected the header 'Piskvorky 20x20, ...'")
    size = lines[0].strip()[len("piskvorky"):].split(",")[0].strip()
    if size.lower() not in ("20x20", "20"):
        raise UserError(".psq line 1: board size %r is not 20x20" % size)
    moves = []
    footer = []
    for number, line in enumerate(lines[1:], 2):
        stripped = line.strip()
        if not stripped and not footer:
            continue
        if footer or not (stripped[0].isdigit() and "," in stripped):
            footer.append(stripped)
            continue
        parts = [p.strip() for p in stripped.split(",")]
        if len(parts) not in (2, 3) or not all(p.isdigit() and p.isascii() for p in parts):
            raise UserError(".psq line %d: %r is not x,y,milliseconds" % (number, stripped))
        x, y = int(parts[0]), int(parts[1])
        if not (1 <= x <= gc.SIZE and 1 <= y <= gc.SIZE):
            raise UserError(".psq line %d: %d,%d is off the board (1 to %d)"
                            % (number, x, y, gc.SIZE))
        if (x - 1, y - 1) in moves:
            raise UserError(".psq line %d: %d,%d is on an occupied cell" % (number, x, y))
        moves.append((x - 1, y - 1))
    names = [f for f in footer if f and f != "-" and not f.lstrip("-").isdigit()]
    return {"moves": moves, "black": names[0] if names else "",
            "white": names[1] if len(names) > 1 else ""}


def board_text(moves):
    """The entries of a BOARD block for the side to move: 1 its own stones, 2 the other's."""
    to_move = gc.BLACK if len(moves) % 2 == 0 else gc.WHITE
    lines = []
    for number, (x, y) in enumerate(moves):
        colour = gc.BLACK if number % 2 == 0 else gc.WHITE
        lines.append("%d,%d,%d" % (x, y, 1 if colour == to_move else 2))
    return "\n".join(["BOARD"] + lines + ["DONE"]) + "\n"


def parse_board_lines(text):
    """BOARD entry lines (with or without the BOARD and DONE lines). The third
    number says whose stone it is (1 the side to move's, 2 the other's); stones
    keep their order within each colour and alternate from black."""
    entries = []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.upper() in ("BOARD", "DONE"):
            continue
        parts = [p.strip() for p in stripped.split(",")]
        if len(parts) != 3 or not all(p.isdigit() and p.isascii() for p in parts):
            raise UserError("BOARD line %d: %r is not x,y,1 or x,y,2" % (number, stripped))
        x, y, owner = (int(p) for p in parts)
        if not (x < gc.SIZE and y < gc.SIZE):
            raise UserError("BOARD line %d: %d,%d is off the board (0 to %d)"
                            % (number, x, y, gc.SIZE - 1))
        if owner not in (1, 2):
            raise UserError("BOARD line %d: the third number %d is not 1 or 2" % (number, owner))
        if any((x, y) == (e[0], e[1]) for e in entries):
            raise UserError("BOARD line %d: %d,%d is on an occupied cell" % (number, x, y))
        entries.append((x, y, owner, number))
    own = [e for e in entries if e[2] == 1]
    other = [e for e in entries if e[2] == 2]
    if len(own) == len(other):
        black, white = own, other        # equal numbers: black is to move
    elif len(other) == len(own) + 1:
        black, white = other, own
    else:
        last = entries[-1][3] if entries else 0
        raise UserError("BOARD line %d: %d stones marked 1 and %d marked 2 cannot alternate "
                        "(the side to move has as many stones as the other, or one fewer)"
                        % (last, len(own), len(other)))
    moves = []
    for i in range(len(entries)):
        stone = black[i // 2] if i % 2 == 0 else white[i // 2]
        moves.append((stone[0], stone[1]))
    return {"moves": moves, "black": "", "white": ""}


def parse_record(text):
    """A game from SGF, .psq or BOARD lines, told apart by their first line."""
    start = text.lstrip()
    if start.startswith("("):
        try:
            game = gc.parse_sgf(text)
        except gc.SgfError as error:
            raise UserError(str(error))
    elif start.lower().startswith("piskvorky"):
        game = parse_psq(text)
    elif start:
        game = parse_board_lines(text)
    else:
        raise UserError("the file is empty")
    replay(game["moves"])
    return game


# ---------------------------------------------------------------- engines

class Seat:
    """One side of a game: a person (engine None) or a named engine, whose
    process knows the first `known` moves of the game."""

    def __init__(self, engine):
        self.engine = engine
        self.process = None
        self.known = 0


class Game:
    def __init__(self, mode, black, white):
        self.id = secrets.token_hex(8)
        self.mode = mode
        self.seats = {gc.BLACK: Seat(black), gc.WHITE: Seat(white)}
        self.moves = []          # (x, y)
        self.times = []          # ms of each move's reply, 0 for a person's
        self.board = gc.Board()
        self.result = None
        self.fault = None
        self.names = {gc.BLACK: black or "", gc.WHITE: white or ""}
        self.log = collections.deque(maxlen=LOG_LINES)
        self.log_count = 0
        self.lock = threading.Lock()
        self.touched = time.monotonic()

    def to_move(self):
        return gc.BLACK if len(self.moves) % 2 == 0 else gc.WHITE

    def place(self, x, y, ms):
        colour = self.to_move()
        self.board.put(x, y, colour)
        self.moves.append((x, y))
        self.times.append(ms)
        self.result = judge(self.board, x, y)

    def processes(self):
        return [s.process for s in self.seats.values() if s.process is not None]

    def result_text(self):
        if self.result is None:
            return ""
        winner = self.result["winner"]
        if winner == gc.EMPTY:
            return "Draw: the board is full"
        seat = self.seats[winner]
        who = COLOUR_NAME[winner]
        if self.mode == "play":
            return ("%s (%s) wins with five in a row" % (seat.engine, who) if seat.engine
                    else "You win with five in a row (%s)" % who)
        name = self.names[winner]
        return "%s%s wins with five in a row" % (who, " (%s)" % name if name else "")

    def state(self, since=0):
        since = min(max(since, self.log_count - len(self.log)), self.log_count)
        log = list(self.log)[since - (self.log_count - len(self.log)):]
        return {
            "id": self.id,
            "mode": self.mode,
            "players": {str(c): {"engine": s.engine, "name": self.names[c] or
                                 ("You" if self.mode == "play" else "")}
                        for c, s in self.seats.items()},
            "moves": [list(m) for m in self.moves],
            "times": self.times,
            "to_move": self.to_move(),
            "result": None if self.result is None else dict(self.result, text=self.result_text()),
            "fault": self.fault,
            "log": log,
            "log_from": since,
            "log_count": self.log_count,
        }


def retire(process, wait=1.0):
    """Asks an engine to END and makes sure its process is gone."""
    if process is None:
        return
    if process.alive():
        try:
            process.send("END")
            process.proc.wait(timeout=wait)
        except Exception:
            pass
    process.kill()


class Analyser:
    """quorna-analyse as one long-running child, shared by every game."""

    def __init__(self, argv, timeout=10.0):
        self.argv = argv
        self.timeout = timeout
        self.process = None
        self.lock = threading.Lock()

    def analyse(self, moves):
        if not self.argv:
            raise UserError("quorna-analyse was not found, so Quorna's view is off "
                            "(start the server with --analyse COMMAND)", 503)
        line = " ".join("%d,%d" % m for m in moves)
        with self.lock:
            for attempt in (1, 2):
                try:
                    if self.process is None or not self.process.alive():
                        if self.process is not None:
                            self.process.kill()
                        self.process = gc.Engine(self.argv, timeout=self.timeout, own_group=True)
                    self.process.send(line)
                    reply = self.process.read_line("analysis")
                    answer = json.loads(reply)
                    if not isinstance(answer, dict):
                        raise ValueError("not a JSON object")
                    break
                except (gc.ProtocolFault, ValueError) as fault:
                    if self.process is not None:
                        self.process.kill()
                        self.process = None
                    if attempt == 2:
                        raise UserError("quorna-analyse failed: %s" % fault, 502)
        if "error" in answer:
            raise UserError("quorna-analyse: %s" % answer["error"], 400)
        return answer

    def stop(self):
        with self.lock:
            retire(self.process)
            self.process = None


class Hub:
    """Every game of the server and the engines they may use."""

    def __init__(self, engines, analyse=None, max_games=MAX_GAMES, idle_seconds=IDLE_SECONDS,
                 move_seconds=MOVE_SECONDS):
        self.engines = engines                  # name -> argv
        self.analyser = Analyser(analyse)
        self.max_games = max_games
        self.idle_seconds = idle_seconds
        self.move_seconds = move_seconds
        self.games = {}
        self.lock = threading.Lock()
        self.stopped = threading.Event()

    # -- the games

    def new_game(self, request, since=0):
        mode = request.get("mode")
        if mode == "play":
            engine = self.engine_name(request.get("engine"))
            person = request.get("person", gc.BLACK)
            if isinstance(person, bool) or person not in (gc.BLACK, gc.WHITE):
                raise UserError("person must be 1 (black) or 2 (white)")
            game = Game("play", None if person == gc.BLACK else engine,
                        engine if person == gc.BLACK else None)
            game.names[person] = "You"
            game.names[gc.opponent(person)] = engine
        elif mode == "watch":
            black, white = (self.engine_name(request.get(k)) for k in ("black", "white"))
            game = Game("watch", black, white)
        elif mode == "review":
            text = request.get("text")
            if not isinstance(text, str):
                raise UserError("an import needs the file's text")
            record = parse_record(text)
            game = Game("review", None, None)
            game.names = {gc.BLACK: record["black"], gc.WHITE: record["white"]}
            for x, y in record["moves"]:
                game.place(x, y, 0)
        else:
            raise UserError("mode must be play, watch or review")
        if mode != "review":
            # Play or watch on from a position (an imported game, say).
            for x, y in self.start_position(request.get("moves", [])):
                game.place(x, y, 0)
        with self.lock:
            if len(self.games) >= self.max_games:
                self.drop_idle_game()
            if len(self.games) >= self.max_games:
                raise UserError("too many live games (%d); close one or wait %d s for an idle one "
                                "to end" % (self.max_games, self.idle_seconds), 503)
            self.games[game.id] = game
        with game.lock:
            if mode == "play" and game.seats[game.to_move()].engine:
                self.engine_move(game)
            return game.state(since)

    @staticmethod
    def start_position(moves):
        cells = Hub.cells(moves)
        _, result = replay(cells)
        if result is not None:
            raise UserError("that position is already decided; step back to play on")
        return cells

    @staticmethod
    def cells(moves):
        if not isinstance(moves, list) or len(moves) > gc.SIZE * gc.SIZE:
            raise UserError("moves must be a list of at most %d cells" % (gc.SIZE * gc.SIZE))
        for m in moves:
            if not (isinstance(m, list) and len(m) == 2 and
                    all(isinstance(v, int) and not isinstance(v, bool) for v in m)):
                raise UserError("each move must be [x, y]")
        return [tuple(m) for m in moves]

    def drop_idle_game(self):
        idle = [g for g in self.games.values()
                if time.monotonic() - g.touched > self.idle_seconds and not g.lock.locked()]
        if idle:
            oldest = min(idle, key=lambda g: g.touched)
            self.games.pop(oldest.id)
            self.end_engines(oldest)

    def engine_name(self, name):
        if not isinstance(name, str) or name not in self.engines:
            raise UserError("no engine named %r; this server has %s"
                            % (name, ", ".join(sorted(self.engines)) or "none"))
        return name

    def game(self, game_id):
        with self.lock:
            game = self.games.get(game_id)
        if game is None:
            raise UserError("no such game (it was closed or ended for idleness)", 404)
        game.touched = time.monotonic()
        return game

    def locked(self, game_id):
        game = self.game(game_id)
        if not game.lock.acquire(timeout=self.move_seconds + 5):
            raise UserError("the game is busy", 409)
        return game

    def state(self, game_id, since=0):
        game = self.locked(game_id)
        try:
            return game.state(since)
        finally:
            game.lock.release()

    def move(self, game_id, x, y, since=0):
        game = self.locked(game_id)
        try:
            if game.mode != "play":
                raise UserError("this game is not played by a person")
            if not all(isinstance(v, int) and not isinstance(v, bool) for v in (x, y)):
                raise UserError("a move needs whole numbers x and y")
            if game.result is not None:
                raise UserError("the game is over: %s" % game.result_text())
            if game.seats[game.to_move()].engine is not None:
                raise UserError("it is %s's turn, not yours" % game.seats[game.to_move()].engine
                                + ("; it failed, so retry it or start a new game"
                                   if game.fault else ""))
            if not (0 <= x < gc.SIZE and 0 <= y < gc.SIZE):
                raise UserError("%d,%d is off the board (0 to %d)" % (x, y, gc.SIZE - 1))
            if game.board.cells[x][y] != gc.EMPTY:
                raise UserError("%d,%d is already taken" % (x, y))
            game.place(x, y, 0)
            if game.result is None:
                self.engine_move(game)
            else:
                self.end_engines(game)
            return game.state(since)
        finally:
            game.lock.release()

    def step(self, game_id, since=0):
        """One move of the engine to move (watching, or retrying after a fault)."""
        game = self.locked(game_id)
        try:
            if game.mode == "review":
                raise UserError("an imported game has no engines; use Play from here")
            if game.result is not None:
                raise UserError("the game is over: %s" % game.result_text())
            if game.seats[game.to_move()].engine is None:
                raise UserError("it is your turn")
            self.engine_move(game)
            return game.state(since)
        finally:
            game.lock.release()

    def undo(self, game_id, since=0):
        """Takes back the person's last move and the engine's reply to it."""
        game = self.locked(game_id)
        try:
            if game.mode != "play":
                raise UserError("only a game against an engine has Undo")
            person = gc.BLACK if game.seats[gc.BLACK].engine is None else gc.WHITE
            # Back to just before the person's last move: it goes, and the reply after it.
            first = 0 if person == gc.BLACK else 1
            last = len(game.moves) - 1
            keep = last if (last - first) % 2 == 0 else last - 1
            if keep < first:
                raise UserError("there is no move of yours to take back")
            moves = game.moves[:keep]
            times = game.times[:keep]
            self.end_engines(game)
            game.moves, game.times, game.board, game.result, game.fault = [], [], gc.Board(), None, None
            for (x, y), ms in zip(moves, times):
                game.place(x, y, ms)
            self.note(game, "board", "(undo: %d moves remain; each engine starts afresh)" % keep)
            return game.state(since)
        finally:
            game.lock.release()

    def close(self, game_id):
        with self.lock:
            game = self.games.pop(game_id, None)
        if game is not None:
            with game.lock:
                self.end_engines(game)
        return {"closed": game_id}

    def export(self, game_id, fmt):
        game = self.locked(game_id)
        try:
            black, white = game.names[gc.BLACK], game.names[gc.WHITE]
            if fmt == "sgf":
                winner = None if game.result is None else game.result["winner"]
                stones = [(x, y, gc.BLACK if i % 2 == 0 else gc.WHITE)
                          for i, (x, y) in enumerate(game.moves)]
                return gc.sgf_text(black, white, stones, winner), "game.sgf"
            if fmt == "psq":
                return psq_text(game.moves, black, white, game.times), "game.psq"
            if fmt == "board":
                return board_text(game.moves), "board.txt"
            raise UserError("format must be sgf, psq or board")
        finally:
            game.lock.release()

    def analyse(self, moves):
        cells = self.cells(moves)
        replay_cells = gc.Board()
        for x, y in cells:
            if not (0 <= x < gc.SIZE and 0 <= y < gc.SIZE) or replay_cells.cells[x][y]:
                raise UserError("%d,%d is off the board or taken twice" % (x, y))
            replay_cells.put(x, y, 1)
        return self.analyser.analyse(cells)

    # -- the engines

    def note(self, game, engine, line, direction="note", ms=None):
        game.log.append({"n": game.log_count, "engine": engine, "dir": direction, "line": line,
                         "ms": None if ms is None else round(ms * 1000, 1)})
        game.log_count += 1

    def engine_move(self, game):
        """Asks the engine to move for the colour to move and places its stone;
        a fault is recorded in the game, which otherwise stays as it was."""
        colour = game.to_move()
        seat = game.seats[colour]
        label = "%s (%s)" % (seat.engine, COLOUR_NAME[colour].lower())
        moves = game.moves
        game.fault = None
        process = seat.process
        try:
            if process is not None and process.alive() and moves and seat.known == len(moves) - 1:
                process.send("TURN %d,%d" % moves[-1])
            else:
                # A fresh process for every rebuilt position: an engine may keep
                # state across START (Quorna keeps the colour of the next stone).
                retire(process)
                seat.process = process = None
                if self.stopped.is_set():
                    raise gc.ProtocolFault("the server is stopping")
                process = gc.Engine(self.engines[seat.engine], timeout=self.move_seconds,
                                    own_group=True,
                                    log=lambda d, line, s: self.note(game, label, line, d, s))
                seat.process = process
                process.send("START %d" % gc.SIZE)
                # Starting up may take longer than a move (an engine loading its data).
                reply = process.read_line("START reply", max(START_SECONDS, self.move_seconds))
                if reply != "OK":
                    raise gc.ProtocolFault("START reply %r is not OK" % reply)
                process.send("INFO timeout_turn %d" % int(self.move_seconds * 1000),
                             "INFO rule 0")
                if not moves:
                    process.send("BEGIN")
                else:
                    process.send("BOARD", *board_text(moves).splitlines()[1:-1], "DONE")
            started = time.monotonic()
            deadline = started + self.move_seconds
            while True:
                line = process.read_line("move", max(0.0, deadline - time.monotonic()))
                # Engines may talk to the manager before they answer.
                if not line.startswith(("MESSAGE", "DEBUG")):
                    break
            x, y = gc.parse_move(line, game.board)
            seat.known = len(moves) + 1
            game.place(x, y, int((time.monotonic() - started) * 1000))
            if game.result is not None:
                self.end_engines(game)
        except gc.ProtocolFault as fault:
            last = process.last_line if process is not None else None
            message = str(fault)
            if process is not None and "closed" in message:
                try:
                    message += " (exit status %d)" % process.proc.wait(timeout=0.5)
                except Exception:
                    pass
            game.fault = {"engine": seat.engine, "colour": colour, "message": message,
                          "last_line": last}
            self.note(game, label, "fault: %s" % fault)
            if process is not None:
                process.kill()
            seat.process = None

    def end_engines(self, game):
        for seat in game.seats.values():
            retire(seat.process)
            seat.process = None

    def reap_idle(self):
        """Ends the engines of games idle for a while; the games themselves stay."""
        with self.lock:
            games = list(self.games.values())
        for game in games:
            if (time.monotonic() - game.touched > self.idle_seconds and game.processes()
                    and game.lock.acquire(blocking=False)):
                try:
                    self.note(game, "board", "(idle: engines ended; they restart on the next move)")
                    self.end_engines(game)
                finally:
                    game.lock.release()

    def run_reaper(self):
        while not self.stopped.wait(max(0.5, min(10.0, self.idle_seconds / 4))):
            self.reap_idle()

    def stop(self):
        self.stopped.set()
        with self.lock:
            games = list(self.games.values())
            self.games.clear()
        for game in games:
            for seat in game.seats.values():
                if seat.process is not None:
                    seat.process.kill()
                    seat.process = None
        self.analyser.stop()


# ---------------------------------------------------------------- HTTP

class Handler(BaseHTTPRequestHandler):
    server_version = "quorna-board"
    timeout = 30    # a client that stalls mid-request gives its thread back

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def reply(self, status, body, content_type="application/json", extra=()):
        if not isinstance(body, bytes):
            body = (json.dumps(body) if content_type == "application/json" else body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("X-Frame-Options", "DENY")
        self.send_header("Content-Security-Policy",
                         "default-src 'self'; img-src 'self' data:; connect-src 'self'; "
                         "frame-ancestors 'none'")
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def error(self, status, message):
        self.reply(status, {"error": message})

    def host_allowed(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host not in self.server.allowed_hosts:
            return False
        origin = self.headers.get("Origin")
        if origin is not None:
            parts = urlsplit(origin.lower())
            if parts.scheme != "http" or parts.netloc not in self.server.allowed_hosts:
                return False
        return True

    def do_GET(self):
        if not self.host_allowed():
            return self.error(403, "foreign Host header or origin")
        url = urlsplit(self.path)
        hub = self.server.hub
        try:
            if url.path in STATIC:
                name, content_type = STATIC[url.path]
                with open(os.path.join(WEB, name), "rb") as f:
                    return self.reply(200, f.read(), content_type)
            if url.path == "/api/engines":
                return self.reply(200, {"engines": list(self.server.hub.engines),
                                        "analyse": bool(hub.analyser.argv)})
            parts = url.path.strip("/").split("/")
            query = parse_qs(url.query)
            if len(parts) == 3 and parts[:2] == ["api", "games"]:
                since = query.get("since", ["0"])[0]
                return self.reply(200, hub.state(parts[2], int(since) if since.isdigit() else 0))
            if len(parts) == 4 and parts[:2] == ["api", "games"] and parts[3] == "export":
                text, filename = hub.export(parts[2], query.get("format", ["sgf"])[0])
                return self.reply(200, text, "text/plain; charset=utf-8",
                                  [("Content-Disposition", 'attachment; filename="%s"' % filename)])
            return self.error(404, "no such page")
        except UserError as error:
            return self.error(error.status, str(error))

    do_HEAD = do_GET

    def read_json(self):
        if self.headers.get("Transfer-Encoding"):
            raise UserError("chunked bodies are not accepted", 411)
        length = self.headers.get("Content-Length", "0")
        if not length.isdigit():
            raise UserError("the Content-Length is not a number", 400)
        if int(length) > MAX_BODY:
            raise UserError("the body is over %d bytes" % MAX_BODY, 413)
        body = self.rfile.read(int(length))
        if not body:
            return {}
        try:
            value = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            raise UserError("the body is not JSON")
        if not isinstance(value, dict):
            raise UserError("the body must be a JSON object")
        return value

    def do_POST(self):
        if not self.host_allowed():
            return self.error(403, "foreign Host header or origin")
        hub = self.server.hub
        url = urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        since = parse_qs(url.query).get("since", ["0"])[0]
        since = int(since) if since.isdigit() else 0
        try:
            request = self.read_json()
            if parts == ["api", "games"]:
                return self.reply(200, hub.new_game(request, since))
            if parts == ["api", "analyse"]:
                return self.reply(200, hub.analyse(request.get("moves")))
            if len(parts) == 4 and parts[:2] == ["api", "games"]:
                game_id, action = parts[2], parts[3]
                if action == "move":
                    return self.reply(200, hub.move(game_id, request.get("x"), request.get("y"), since))
                if action == "step":
                    return self.reply(200, hub.step(game_id, since))
                if action == "undo":
                    return self.reply(200, hub.undo(game_id, since))
                if action == "close":
                    return self.reply(200, hub.close(game_id))
            return self.error(404, "no such action")
        except UserError as error:
            if error.status == 413:
                self.close_connection = True
            return self.error(error.status, str(error))


class BoardServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, hub, verbose=False):
        super().__init__(address, Handler)
        self.hub = hub
        self.verbose = verbose
        host, port = self.server_address[:2]
        names = {"127.0.0.1", "localhost", "[::1]", address[0].lower()}
        if ":" in address[0]:
            names.add("[%s]" % address[0].lower())
        if address[0] in ("", "0.0.0.0", "::"):
            # Listening everywhere: other machines name this one by its names.
            names |= {socket.gethostname().lower(), socket.getfqdn().lower()}
            try:
                names |= set(socket.gethostbyname_ex(socket.gethostname())[2])
            except OSError:
                pass
        self.allowed_hosts = {"%s:%d" % (name, port) for name in names}
        if port == 80:
            self.allowed_hosts |= names
        self.url = "http://%s:%d/" % ("127.0.0.1" if address[0] in ("", "0.0.0.0")
                                      else address[0], port)


# ---------------------------------------------------------------- start-up

def find_program(name):
    """A program of the build tree (source checkout) or beside our launcher (installed)."""
    candidates = []
    if os.path.isfile(os.path.join(REPO, "tools", "gomocup.py")):
        candidates.append(os.path.join(REPO, "build", name))
    # Installed as PREFIX/share/quorna/board/: the programs are in PREFIX/bin.
    candidates.append(os.path.normpath(os.path.join(HERE, "..", "..", "..", "bin", name)))
    for path in candidates:
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return shutil.which(name)


def parse_engine(entry):
    name, sep, command = entry.partition("=")
    name = name.strip()
    if not sep or not name or not command.strip():
        raise argparse.ArgumentTypeError("expected NAME=COMMAND, got %r" % entry)
    if len(name) > 40 or not all(c.isalnum() or c in " -_.+" for c in name):
        raise argparse.ArgumentTypeError("engine name %r: letters, digits, blank, -_.+ only" % name)
    try:
        argv = shlex.split(command)
    except ValueError as error:
        raise argparse.ArgumentTypeError("engine %s: %s" % (name, error))
    return name, argv


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="port to listen on (default %d; 0 picks a free one)" % DEFAULT_PORT)
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1, this machine only)")
    parser.add_argument("--engine", action="append", type=parse_engine, default=[],
                        metavar="NAME=COMMAND",
                        help="an engine the page may play (repeatable; default Quorna=pbrain-quorna)")
    parser.add_argument("--analyse", metavar="COMMAND",
                        help="the quorna-analyse command for Quorna's view")
    parser.add_argument("--max-games", type=int, default=MAX_GAMES,
                        help="live games at once (default %d)" % MAX_GAMES)
    parser.add_argument("--idle", type=float, default=IDLE_SECONDS,
                        help="seconds after which an idle game's engines end (default %d)"
                        % IDLE_SECONDS)
    parser.add_argument("--move-time", type=float, default=MOVE_SECONDS,
                        help="seconds an engine may take for a move (default %g)" % MOVE_SECONDS)
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args(argv)

    engines = dict(args.engine)
    if not engines:
        quorna = find_program("pbrain-quorna")
        if not quorna:
            parser.error("pbrain-quorna not found; build it or name an engine with --engine")
        engines = {"Quorna": [quorna]}
    if args.analyse:
        analyse = shlex.split(args.analyse)
    else:
        found = find_program("quorna-analyse")
        analyse = [found] if found else None
    hub = Hub(engines, analyse, max_games=max(1, args.max_games), idle_seconds=args.idle,
              move_seconds=args.move_time)
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        print("quorna-board: WARNING: listening on %s, not only this machine: anyone who can "
              "reach it can start the engines named here" % args.host, file=sys.stderr)
    try:
        server = BoardServer((args.host, args.port), hub, args.verbose)
    except OSError as error:
        print("quorna-board: cannot listen on %s:%d: %s" % (args.host, args.port, error),
              file=sys.stderr)
        return 1

    def stop(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    reaper = threading.Thread(target=hub.run_reaper, daemon=True)
    reaper.start()
    print("quorna-board: open %s  (engines: %s; view: %s)"
          % (server.url, ", ".join(engines), "on" if analyse else "off, no quorna-analyse"),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        hub.stop()
    print("quorna-board: stopped; every engine ended", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
