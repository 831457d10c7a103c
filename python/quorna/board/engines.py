"""The engine processes behind the games: each seat's engine asked for a move
as a game manager asks, and quorna-analyse as one long-running child."""
import json
import threading
import time

from ..engine import Engine
from ..records import board_text
from ..referee import SIZE, ProtocolFault, parse_move, quote

START_SECONDS = 30.0
COLOUR_NAME = {1: "Black", 2: "White"}
# An engine's line is a move or a short message; quorna-analyse's JSON with its
# explanation is some 40 kB. Longer lines are faults, read no further.
ENGINE_LINE_BYTES = 16 * 1024
ANALYSE_LINE_BYTES = 1024 * 1024
CHATTER = ("MESSAGE", "DEBUG")
LAST_LINE_CHARS = 200         # of the line a fault shows as the engine's last


class UserError(Exception):
    """A request that cannot be served; the message is for the person."""

    def __init__(self, message, status=400):
        super().__init__(message)
        self.status = status


def read_reply(process, what, seconds):
    """The engine's reply, past the MESSAGE and DEBUG lines an engine may
    write before any reply (the protocol log shows them)."""
    deadline = time.monotonic() + seconds
    while True:
        line = process.read_line(what, max(0.0, deadline - time.monotonic()))
        if line.partition(" ")[0] not in CHATTER:
            return line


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


class Retirer:
    """Ends engine processes away from the requests: END at once, then a
    second to exit before they are killed, one thread watching them all."""

    GRACE_SECONDS = 1.0
    POLL_SECONDS = 0.02

    def __init__(self):
        self.dying = {}                         # process -> when it is killed
        self.lock = threading.Lock()
        self.wake = threading.Event()
        self.stopped = False
        self.thread = threading.Thread(target=self.run, name="retirer", daemon=True)
        self.thread.start()

    def retire(self, process):
        if process is None:
            return
        if process.alive():
            try:
                process.send("END")
            except ProtocolFault:
                pass
        with self.lock:
            if not self.stopped:
                self.dying[process] = time.monotonic() + self.GRACE_SECONDS
                process = None
        if process is not None:
            process.kill()
        self.wake.set()

    def run(self):
        while True:
            with self.lock:
                if self.stopped:
                    return
                watched = list(self.dying.items())
            now = time.monotonic()
            for process, until in watched:
                if not process.alive() or until <= now:
                    # kill() also ends what the engine left in its group.
                    process.kill()
                    with self.lock:
                        self.dying.pop(process, None)
            self.wake.wait(self.POLL_SECONDS if watched else None)
            self.wake.clear()

    def stop(self):
        """Kills every engine still ending."""
        with self.lock:
            self.stopped = True
            left = list(self.dying)
            self.dying.clear()
        self.wake.set()
        self.thread.join(5)
        for process in left:
            process.kill()


class EngineDriver:
    """Starts the engines named on the command line and asks them for moves."""

    def __init__(self, engines, move_seconds):
        self.engines = engines                  # name -> argv
        self.move_seconds = move_seconds
        self.stopping = threading.Event()
        self.retirer = Retirer()

    def move(self, game):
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
                self.retirer.retire(process)
                seat.process = None
                process = self.start(game, seat, label)
                if not moves:
                    process.send("BEGIN")
                else:
                    process.send("BOARD", *board_text(moves).splitlines()[1:-1], "DONE")
            started = time.monotonic()
            line = read_reply(process, "move", self.move_seconds)
            x, y = parse_move(line, game.board)
            seat.known = len(moves) + 1
            game.place(x, y, int((time.monotonic() - started) * 1000))
            if game.result is not None:
                self.end(game)
        except ProtocolFault as fault:
            process = seat.process      # the one that failed, even while it started
            last = process.last_line if process is not None else None
            if last is not None and len(last) > LAST_LINE_CHARS:
                last = last[:LAST_LINE_CHARS] + "..."
            message = str(fault)
            if process is not None and "closed" in message:
                try:
                    message += " (exit status %d)" % process.proc.wait(timeout=0.5)
                except Exception:
                    pass
            game.fault = {"engine": seat.engine, "colour": colour, "message": message,
                          "last_line": last}
            game.note(label, "fault: %s" % fault)
            if process is not None:
                process.kill()
            seat.process = None

    def start(self, game, seat, label):
        """A fresh engine process for the seat, told the game's rules."""
        if self.stopping.is_set():
            raise ProtocolFault("the server is stopping")
        process = Engine(self.engines[seat.engine], timeout=self.move_seconds, own_group=True,
                         log=lambda d, line, s: game.note(label, line, d, s),
                         max_line=ENGINE_LINE_BYTES)
        seat.process = process
        if self.stopping.is_set():
            # The server began to stop while this one started: it must not outlive it.
            raise ProtocolFault("the server is stopping")
        process.send("START %d" % SIZE)
        # Starting up may take longer than a move (an engine loading its data).
        reply = read_reply(process, "START reply", max(START_SECONDS, self.move_seconds))
        if reply != "OK":
            raise ProtocolFault("START reply %s is not OK" % quote(reply))
        process.send("INFO timeout_turn %d" % int(self.move_seconds * 1000), "INFO rule 0")
        return process

    def end(self, game):
        """Asks the game's engines to END; they are gone a second later at most."""
        for seat in game.seats.values():
            self.retirer.retire(seat.process)
            seat.process = None

    def kill(self, game):
        for seat in game.seats.values():
            if seat.process is not None:
                seat.process.kill()
                seat.process = None

    def stop(self):
        self.stopping.set()
        self.retirer.stop()


class Analyser:
    """quorna-analyse as one long-running child, shared by every game. It
    explains each value (--explain); its answers pass through whole."""

    def __init__(self, argv, timeout=10.0):
        self.argv = list(argv) if argv else None
        if self.argv and "--explain" not in self.argv:
            self.argv.append("--explain")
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
                        self.process = Engine(self.argv, timeout=self.timeout, own_group=True,
                                              max_line=ANALYSE_LINE_BYTES)
                    self.process.send(line)
                    reply = self.process.read_line("analysis")
                    answer = json.loads(reply)
                    if not isinstance(answer, dict):
                        raise ValueError("not a JSON object")
                    break
                except (ProtocolFault, ValueError) as fault:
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
