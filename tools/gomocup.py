"""Driving a Gomocup engine process and refereeing its games (20x20, five in a row).

Shared by the match driver, the soak run and the browser board:

  Engine       an engine process behind pipes: send lines, read a line with a
               deadline, check the replies a manager checks (OK, a move, ABOUT)
  Board        the referee's board: legal cells, five in a row, a full board
  parse_move   a move reply "x,y" that must name an empty cell of a board
  write_sgf / sgf_text / parse_sgf
               games as SGF: (;GM[4]FF[4]SZ[20]PB[..]PW[..]RE[..];B[jj];W[..]...)

Standard library only.
"""
import os
import select
import shlex
import signal
import subprocess
import time

SIZE = 20
WIN_LENGTH = 5
EMPTY, BLACK, WHITE = 0, 1, 2
# The engine's own names for the colours: the first stone is a Cross.
CROSS, NOUGHT = BLACK, WHITE
DIRECTIONS = ((1, 0), (0, 1), (1, 1), (1, -1))


class ProtocolFault(Exception):
    pass


def opponent(colour):
    return BLACK + WHITE - colour


class Engine:
    """An engine process behind pipes. Every read has a deadline unless the
    timeout is None; `log(direction, line, seconds)` hears every line sent
    ("send") and received ("recv", with the time since the last send)."""

    def __init__(self, command, timeout=60.0, crlf=False, log=None, own_group=False,
                 stderr=None):
        self.name = command if isinstance(command, str) else " ".join(command)
        self.timeout = timeout
        self.line_end = b"\r\n" if crlf else b"\n"
        self.pending = b""
        self.log = log
        self.own_group = own_group
        self.last_line = None
        self.sent_at = time.monotonic()
        argv = shlex.split(command) if isinstance(command, str) else list(command)
        try:
            # A group of its own lets kill() reach whatever the command starts in turn.
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=stderr, bufsize=0, start_new_session=own_group)
        except (OSError, ValueError) as error:
            raise ProtocolFault("cannot start: %s" % error)

    @property
    def pid(self):
        return self.proc.pid

    def send(self, *lines):
        try:
            self.proc.stdin.write("".join(line + "\n" for line in lines).encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError, OSError):
            raise ProtocolFault("engine closed its input")
        self.sent_at = time.monotonic()
        if self.log:
            for line in lines:
                self.log("send", line, None)

    def read_line(self, what, timeout=-1):
        """One line without its line end; the line end must be the expected one."""
        if timeout == -1:
            timeout = self.timeout
        deadline = None if timeout is None else time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and (left <= 0 or
                                     not select.select([self.proc.stdout], [], [], left)[0]):
                raise ProtocolFault("no %s within %g s" % (what, timeout))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise ProtocolFault("engine closed its output before its %s (got %r)"
                                    % (what, self.pending))
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        line += b"\n"
        text = line.rstrip(b"\r\n").decode("latin-1")
        self.last_line = text
        if self.log:
            self.log("recv", text, time.monotonic() - self.sent_at)
        if not line.endswith(self.line_end) or line.count(b"\r") != (self.line_end == b"\r\n"):
            raise ProtocolFault("%s line %r does not end in %r" % (what, line, self.line_end))
        return text

    def expect_ok(self, what="START reply"):
        line = self.read_line(what)
        if line != "OK":
            raise ProtocolFault("%s %r is not OK" % (what, line))

    def about(self):
        """Sends ABOUT and returns the name in the reply's name="..." field."""
        self.send("ABOUT")
        self.name = parse_about(self.read_line("ABOUT reply"))
        return self.name

    def memory_kb(self):
        """VmRSS and VmHWM in kB (Linux)."""
        values = {}
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def close(self, wait=None):
        """END, then the process must exit with status 0 and write nothing more."""
        wait = self.timeout if wait is None else wait
        self.send("END")
        self.proc.stdin.close()
        try:
            code = self.proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            raise ProtocolFault("still running %g s after END" % wait)
        rest = self.pending
        while select.select([self.proc.stdout], [], [], 1.0)[0]:
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            rest += chunk
        if rest:
            raise ProtocolFault("unexpected output %r" % rest)
        if code != 0:
            raise ProtocolFault("exit status %d after END" % code)

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        """Ends the process (and its group, when it has one) and reaps it."""
        if self.proc.poll() is None:
            try:
                if self.own_group:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                else:
                    self.proc.kill()
            except (ProcessLookupError, PermissionError):
                pass
        elif self.own_group:
            # The leader is gone; children it left in the group must go too.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except OSError:
                pass


def parse_about(line):
    if not line.startswith('name="') or line.count('"') < 2:
        raise ProtocolFault("ABOUT reply %r does not begin with name=\"...\"" % line)
    return line.split('"')[1]


def parse_move(line, board):
    """The cell of a move reply: exactly "x,y" in decimal, on an empty cell of
    board (a Board or a SIZE x SIZE list of lists indexed [x][y])."""
    cells = board.cells if isinstance(board, Board) else board
    parts = line.split(",")
    if len(parts) != 2 or not all(p.isdigit() and p.isascii() and str(int(p)) == p
                                  for p in parts):
        raise ProtocolFault("move reply %r is not x,y" % line)
    x, y = int(parts[0]), int(parts[1])
    if not (x < SIZE and y < SIZE):
        raise ProtocolFault("move %r is off the board" % line)
    if cells[x][y] != EMPTY:
        raise ProtocolFault("move %r is on an occupied cell" % line)
    return x, y


class Board:
    """The referee's board, indexed [x][y]: x across, y down."""

    def __init__(self):
        self.cells = [[EMPTY] * SIZE for _ in range(SIZE)]
        self.count = 0

    def put(self, x, y, colour):
        self.cells[x][y] = colour
        self.count += 1

    def take(self, x, y):
        self.cells[x][y] = EMPTY
        self.count -= 1

    def empty_cells(self):
        """Every empty cell, x outer and y inner, both ascending."""
        return [(x, y) for x in range(SIZE) for y in range(SIZE) if self.cells[x][y] == EMPTY]

    def full(self):
        return self.count >= SIZE * SIZE

    def five_through(self, x, y):
        """The cells of the longest run of at least five through x,y in the
        colour of its stone, or [] when there is none."""
        colour = self.cells[x][y]
        if colour == EMPTY:
            return []
        best = []
        for dx, dy in DIRECTIONS:
            run = [(x, y)]
            for sign in (1, -1):
                i, j = x + sign * dx, y + sign * dy
                while 0 <= i < SIZE and 0 <= j < SIZE and self.cells[i][j] == colour:
                    run.append((i, j))
                    i, j = i + sign * dx, j + sign * dy
            if len(run) >= WIN_LENGTH and len(run) > len(best):
                best = sorted(run)
        return best


def makes_five(cells, x, y):
    """Whether the stone on x,y of a [x][y] list of lists stands in five or more."""
    colour = cells[x][y]
    for dx, dy in DIRECTIONS:
        run = 1
        for sign in (1, -1):
            i, j = x + sign * dx, y + sign * dy
            while 0 <= i < SIZE and 0 <= j < SIZE and cells[i][j] == colour:
                run += 1
                i, j = i + sign * dx, j + sign * dy
        if run >= WIN_LENGTH:
            return True
    return False


def sgf_point(x, y):
    return chr(ord("a") + x) + chr(ord("a") + y)


def sgf_text(black, white, stones, winner):
    """stones: (x, y, colour) in the order of play; winner BLACK, WHITE or EMPTY
    (a draw); None leaves the result out (a game still going)."""
    def text(value):
        return value.replace("\\", "\\\\").replace("]", "\\]")

    result = "" if winner is None else "RE[%s]" % {BLACK: "B+", WHITE: "W+", EMPTY: "0"}[winner]
    moves = "".join(";%s[%s]" % ("B" if c == BLACK else "W", sgf_point(x, y)) for x, y, c in stones)
    return "(;GM[4]FF[4]SZ[%d]PB[%s]PW[%s]%s%s)\n" % (SIZE, text(black), text(white), result, moves)


def write_sgf(path, black, white, stones, winner):
    with open(path, "w") as sgf:
        sgf.write(sgf_text(black, white, stones, winner))


class SgfError(ValueError):
    pass


def parse_sgf(text):
    """Reads one game: returns {"black", "white", "result", "moves": [(x, y), ...]}.
    Moves must alternate from black; faults name their line."""
    game = {"black": "", "white": "", "result": None, "moves": []}
    i, line, n = 0, 1, len(text)
    depth = 0
    seen_node = False
    expect = "B"

    def fail(message, at_line):
        raise SgfError("SGF line %d: %s" % (at_line, message))

    while i < n:
        ch = text[i]
        if ch == "\n":
            line += 1
            i += 1
        elif ch in " \t\r\f\v":
            i += 1
        elif ch == "(":
            if depth:
                fail("variations are not supported", line)
            depth += 1
            i += 1
        elif ch == ")":
            if not depth:
                fail("')' without '('", line)
            depth -= 1
            i += 1
            if text[i:].strip():
                fail("text after the end of the game", line)
            break
        elif ch == ";":
            if not depth:
                fail("';' outside '(...)'", line)
            seen_node = True
            i += 1
        elif ch.isalpha() and ch.isupper():
            if not seen_node:
                fail("property before the first ';'", line)
            start_line = line
            j = i
            while j < n and text[j].isalpha() and text[j].isupper():
                j += 1
            ident = text[i:j]
            values = []
            while True:
                while j < n and text[j] in " \t\r\n":
                    line += text[j] == "\n"
                    j += 1
                if j >= n or text[j] != "[":
                    break
                j += 1
                value = []
                while True:
                    if j >= n:
                        fail("value of %s is not closed by ']'" % ident, start_line)
                    c = text[j]
                    if c == "\\" and j + 1 < n:
                        line += text[j + 1] == "\n"
                        value.append(text[j + 1])
                        j += 2
                        continue
                    if c == "]":
                        j += 1
                        break
                    line += c == "\n"
                    value.append(c)
                    j += 1
                values.append("".join(value))
            if not values:
                fail("property %s has no value" % ident, start_line)
            i = j
            value = values[0]
            if ident == "SZ" and value.strip() != str(SIZE):
                fail("board size %s is not %d" % (value, SIZE), start_line)
            elif ident == "GM" and value.strip() not in ("4", "1"):
                fail("game type %s is not Gomoku (GM[4])" % value, start_line)
            elif ident == "PB":
                game["black"] = value
            elif ident == "PW":
                game["white"] = value
            elif ident == "RE":
                game["result"] = value
            elif ident in ("B", "W"):
                if ident != expect:
                    fail("move %s[%s] is out of turn: %s to play" % (ident, value, expect),
                         start_line)
                if len(value) != 2 or not all("a" <= c < chr(ord("a") + SIZE) for c in value):
                    fail("move %s[%s] is not a cell aa..%s" % (ident, value, sgf_point(19, 19)),
                         start_line)
                cell = (ord(value[0]) - ord("a"), ord(value[1]) - ord("a"))
                if cell in game["moves"]:
                    fail("move %s[%s] is on an occupied cell" % (ident, value), start_line)
                game["moves"].append(cell)
                expect = "W" if expect == "B" else "B"
        else:
            fail("unexpected character %r" % ch, line)
    if depth or not seen_node:
        fail("the game is not closed by ')'" if seen_node else "no game '(;...)' found", line)
    return game
