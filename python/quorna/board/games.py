"""The games of the server: their rules, records and limits. Every game has a
lock; a request holds it while it reads or changes the game."""
import collections
import contextlib
import secrets
import threading
import time

from ..records import RecordError, board_text, parse_record, psq_text, sgf_text
from ..referee import (BLACK, EMPTY, SIZE, WHITE, Board, IllegalMove, on_board, opponent,
                       outcome, replay)
from .engines import COLOUR_NAME, Analyser, EngineDriver, UserError

MAX_GAMES = 8
IDLE_SECONDS = 300
MOVE_SECONDS = 10.0
LOG_LINES = 4000
LOG_LINE_CHARS = 2000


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
        self.seats = {BLACK: Seat(black), WHITE: Seat(white)}
        self.moves = []          # (x, y)
        self.times = []          # ms of each move's reply, 0 for a person's
        self.board = Board()
        self.result = None
        self.fault = None
        self.names = {BLACK: black or "", WHITE: white or ""}
        self.log = collections.deque(maxlen=LOG_LINES)
        self.log_count = 0
        self.lock = threading.Lock()
        self.touched = time.monotonic()

    def to_move(self):
        return BLACK if len(self.moves) % 2 == 0 else WHITE

    def place(self, x, y, ms):
        self.board.put(x, y, self.to_move())
        self.moves.append((x, y))
        self.times.append(ms)
        self.result = outcome(self.board, x, y)

    def restart_from(self, moves, times):
        """The game again from its first moves (an undo)."""
        self.moves, self.times, self.board, self.result, self.fault = [], [], Board(), None, None
        for (x, y), ms in zip(moves, times):
            self.place(x, y, ms)

    def processes(self):
        return [s.process for s in self.seats.values() if s.process is not None]

    def note(self, engine, line, direction="note", ms=None):
        """A line of the protocol log: what went to or came from an engine, or a note."""
        if len(line) > LOG_LINE_CHARS:
            line = "%s... (%d characters in all)" % (line[:LOG_LINE_CHARS], len(line))
        self.log.append({"n": self.log_count, "engine": engine, "dir": direction, "line": line,
                         "ms": None if ms is None else round(ms * 1000, 1)})
        self.log_count += 1

    def result_text(self):
        if self.result is None:
            return ""
        winner = self.result["winner"]
        if winner == EMPTY:
            return "Draw: the board is full"
        seat = self.seats[winner]
        who = COLOUR_NAME[winner]
        if self.mode == "play":
            return ("%s (%s) wins with five in a row" % (seat.engine, who) if seat.engine
                    else "You win with five in a row (%s)" % who)
        name = self.names[winner]
        return "%s%s wins with five in a row" % (who, " (%s)" % name if name else "")

    def state(self, since=0):
        first = self.log_count - len(self.log)
        since = min(max(since, first), self.log_count)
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
            "log": list(self.log)[since - first:],
            "log_from": since,
            "log_count": self.log_count,
        }

    def export(self, fmt):
        black, white = self.names[BLACK], self.names[WHITE]
        if fmt == "sgf":
            winner = None if self.result is None else self.result["winner"]
            stones = [(x, y, BLACK if i % 2 == 0 else WHITE) for i, (x, y) in enumerate(self.moves)]
            return sgf_text(black, white, stones, winner), "game.sgf"
        if fmt == "psq":
            return psq_text(self.moves, black, white, self.times), "game.psq"
        if fmt == "board":
            return board_text(self.moves), "board.txt"
        raise UserError("format must be sgf, psq or board")


def checked_cells(moves):
    """A list of [x, y] pairs of whole numbers, as (x, y) tuples."""
    if not isinstance(moves, list) or len(moves) > SIZE * SIZE:
        raise UserError("moves must be a list of at most %d cells" % (SIZE * SIZE))
    for m in moves:
        if not (isinstance(m, list) and len(m) == 2 and
                all(isinstance(v, int) and not isinstance(v, bool) for v in m)):
            raise UserError("each move must be [x, y]")
    return [tuple(m) for m in moves]


def checked_replay(moves):
    try:
        return replay(moves)
    except IllegalMove as error:
        raise UserError(str(error))


def read_record(text):
    try:
        record = parse_record(text)
    except RecordError as error:
        raise UserError(str(error))
    checked_replay(record["moves"])
    return record


class GameTable:
    """Every live game of the server, the engines they may use, and the limits."""

    def __init__(self, engines, analyse=None, max_games=MAX_GAMES, idle_seconds=IDLE_SECONDS,
                 move_seconds=MOVE_SECONDS):
        self.driver = EngineDriver(engines, move_seconds)
        self.analyser = Analyser(analyse)
        self.max_games = max_games
        self.idle_seconds = idle_seconds
        self.move_seconds = move_seconds
        self.games = {}
        self.lock = threading.Lock()
        self.stopped = threading.Event()

    @property
    def engines(self):
        return self.driver.engines

    # -- opening and closing games

    def new_game(self, request, since=0):
        mode = request.get("mode")
        if mode == "play":
            engine = self.engine_name(request.get("engine"))
            person = request.get("person", BLACK)
            if isinstance(person, bool) or person not in (BLACK, WHITE):
                raise UserError("person must be 1 (black) or 2 (white)")
            game = Game("play", None if person == BLACK else engine,
                        engine if person == BLACK else None)
            game.names[person] = "You"
            game.names[opponent(person)] = engine
        elif mode == "watch":
            black, white = (self.engine_name(request.get(k)) for k in ("black", "white"))
            game = Game("watch", black, white)
        elif mode == "review":
            text = request.get("text")
            if not isinstance(text, str):
                raise UserError("an import needs the file's text")
            record = read_record(text)
            game = Game("review", None, None)
            game.names = {BLACK: record["black"], WHITE: record["white"]}
            for x, y in record["moves"]:
                game.place(x, y, 0)
        else:
            raise UserError("mode must be play, watch or review")
        if mode != "review":
            # Play or watch on from a position (an imported game, say).
            for x, y in self.start_position(request.get("moves", [])):
                game.place(x, y, 0)
        replaced = request.get("from")
        if replaced is not None and not isinstance(replaced, str):
            raise UserError("from must name the game this one replaces")
        self.admit(game, replaced)
        with game.lock:
            if mode == "play" and game.seats[game.to_move()].engine:
                self.driver.move(game)
            return game.state(since)

    def admit(self, game, replaced=None):
        """Adds a game within the limit. The game it replaces (Play from here
        on the page's own game) goes first, so it makes room; at the limit
        the game idle longest goes, if one is idle."""
        leaving = []
        with self.lock:
            if replaced in self.games:
                leaving.append(self.games.pop(replaced))
            if len(self.games) >= self.max_games:
                idle = [g for g in self.games.values()
                        if time.monotonic() - g.touched > self.idle_seconds
                        and not g.lock.locked()]
                if not idle:
                    for old in leaving:
                        self.games[old.id] = old
                    raise UserError("too many live games (%d); close one or wait %d s for an "
                                    "idle one to end" % (self.max_games, self.idle_seconds), 503)
                leaving.append(self.games.pop(min(idle, key=lambda g: g.touched).id))
            self.games[game.id] = game
        # Their engines end outside the table's lock: END may take a while.
        for old in leaving:
            with old.lock:
                self.driver.end(old)

    @staticmethod
    def start_position(moves):
        cells = checked_cells(moves)
        _, result = checked_replay(cells)
        if result is not None:
            raise UserError("that position is already decided; step back to play on")
        return cells

    def engine_name(self, name):
        if not isinstance(name, str) or name not in self.engines:
            raise UserError("no engine named %r; this server has %s"
                            % (name, ", ".join(sorted(self.engines)) or "none"))
        return name

    def close(self, game_id):
        with self.lock:
            game = self.games.pop(game_id, None)
        if game is not None:
            with game.lock:
                self.driver.end(game)
        return {"closed": game_id}

    # -- one game's requests

    def find(self, game_id):
        with self.lock:
            game = self.games.get(game_id)
        if game is None:
            raise UserError("no such game (it was closed or ended for idleness)", 404)
        game.touched = time.monotonic()
        return game

    @contextlib.contextmanager
    def holding(self, game_id):
        """The game, its lock held for the request."""
        game = self.find(game_id)
        if not game.lock.acquire(timeout=self.move_seconds + 5):
            raise UserError("the game is busy", 409)
        try:
            yield game
        finally:
            game.lock.release()

    def state(self, game_id, since=0):
        with self.holding(game_id) as game:
            return game.state(since)

    def move(self, game_id, x, y, since=0):
        with self.holding(game_id) as game:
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
            if not on_board(x, y):
                raise UserError("%d,%d is off the board (0 to %d)" % (x, y, SIZE - 1))
            if game.board.cells[x][y] != EMPTY:
                raise UserError("%d,%d is already taken" % (x, y))
            game.place(x, y, 0)
            if game.result is None:
                self.driver.move(game)
            else:
                self.driver.end(game)
            return game.state(since)

    def step(self, game_id, since=0):
        """One move of the engine to move (watching, or retrying after a fault)."""
        with self.holding(game_id) as game:
            if game.mode == "review":
                raise UserError("an imported game has no engines; use Play from here")
            if game.result is not None:
                raise UserError("the game is over: %s" % game.result_text())
            if game.seats[game.to_move()].engine is None:
                raise UserError("it is your turn")
            self.driver.move(game)
            return game.state(since)

    def undo(self, game_id, since=0):
        """Takes back the person's last move and the engine's reply to it."""
        with self.holding(game_id) as game:
            if game.mode != "play":
                raise UserError("only a game against an engine has Undo")
            person = BLACK if game.seats[BLACK].engine is None else WHITE
            # Back to just before the person's last move: it goes, and the reply after it.
            first = 0 if person == BLACK else 1
            last = len(game.moves) - 1
            keep = last if (last - first) % 2 == 0 else last - 1
            if keep < first:
                raise UserError("there is no move of yours to take back")
            self.driver.end(game)
            game.restart_from(game.moves[:keep], game.times[:keep])
            game.note("board", "(undo: %d moves remain; each engine starts afresh)" % keep)
            return game.state(since)

    def export(self, game_id, fmt):
        with self.holding(game_id) as game:
            return game.export(fmt)

    def analyse(self, moves):
        cells = checked_cells(moves)
        seen = set()
        for x, y in cells:
            if not on_board(x, y) or (x, y) in seen:
                raise UserError("%d,%d is off the board or taken twice" % (x, y))
            seen.add((x, y))
        return self.analyser.analyse(cells)

    # -- idleness and the end

    def end_idle_engines(self):
        """Ends the engines of games idle for a while; the games themselves stay."""
        with self.lock:
            games = list(self.games.values())
        for game in games:
            if (time.monotonic() - game.touched > self.idle_seconds and game.processes()
                    and game.lock.acquire(blocking=False)):
                try:
                    game.note("board", "(idle: engines ended; they restart on the next move)")
                    self.driver.end(game)
                finally:
                    game.lock.release()

    def watch_idleness(self):
        while not self.stopped.wait(max(0.5, min(10.0, self.idle_seconds / 4))):
            self.end_idle_engines()

    def stop(self):
        self.stopped.set()
        self.driver.stopping.set()
        with self.lock:
            games = list(self.games.values())
            self.games.clear()
        for game in games:
            self.driver.kill(game)
        self.driver.stop()
        self.analyser.stop()
