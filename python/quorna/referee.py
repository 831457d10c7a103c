"""The referee's rules of Gomoku on 20x20: five or more in a row wins, a full
board is a draw."""

SIZE = 20
WIN_LENGTH = 5
EMPTY, BLACK, WHITE = 0, 1, 2
# The engine's own name for the first stone's colour.
CROSS = BLACK
DIRECTIONS = ((1, 0), (0, 1), (1, 1), (1, -1))


QUOTE_LENGTH = 80


class ProtocolFault(Exception):
    """An engine broke the protocol: a reply is late, malformed or illegal."""


def quote(text):
    """What an engine wrote (bytes or text), for a fault's message: its start
    only, when it is long."""
    if isinstance(text, bytearray):
        text = bytes(text)
    if len(text) <= QUOTE_LENGTH:
        return repr(text)
    return "%r... (%d more)" % (text[:QUOTE_LENGTH], len(text) - QUOTE_LENGTH)


def opponent(colour):
    return BLACK + WHITE - colour


def on_board(x, y):
    return 0 <= x < SIZE and 0 <= y < SIZE


class Board:
    """The referee's board, indexed [x][y]: x across, y down."""

    def __init__(self):
        self.cells = [[EMPTY] * SIZE for _ in range(SIZE)]
        self.count = 0

    def put(self, x, y, colour):
        self.cells[x][y] = colour
        self.count += 1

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
                while on_board(i, j) and self.cells[i][j] == colour:
                    run.append((i, j))
                    i, j = i + sign * dx, j + sign * dy
            if len(run) >= WIN_LENGTH and len(run) > len(best):
                best = sorted(run)
        return best


def parse_move(line, board):
    """The cell of a move reply: exactly "x,y" in decimal, on an empty cell of
    the Board."""
    parts = line.split(",")
    if len(parts) != 2 or not all(p.isascii() and p.isdigit() and (p == "0" or p[0] != "0")
                                  for p in parts):
        raise ProtocolFault("move reply %s is not x,y" % quote(line))
    # A numeral longer than the board's is off it; int() need not read it all.
    x, y = (int(p) if len(p) <= len(str(SIZE)) else SIZE for p in parts)
    if not on_board(x, y):
        raise ProtocolFault("move %r is off the board" % line)
    if board.cells[x][y] != EMPTY:
        raise ProtocolFault("move %r is on an occupied cell" % line)
    return x, y


class IllegalMove(ValueError):
    """A move list that breaks the rules; the message names the move."""


def outcome(board, x, y):
    """The game's result after the stone on x,y: None while it goes on, else
    {"winner": colour or EMPTY for a draw, "five": the winning cells}."""
    five = board.five_through(x, y)
    if five:
        return {"winner": board.cells[x][y], "five": [list(c) for c in five]}
    if board.full():
        return {"winner": EMPTY, "five": []}
    return None


def replay(moves):
    """Checks a move list (x, y) alternating from black and returns
    (board, result); result is None while the game goes on."""
    board = Board()
    result = None
    for number, (x, y) in enumerate(moves, 1):
        if result is not None:
            raise IllegalMove("move %d (%d,%d) comes after the end of the game" % (number, x, y))
        if not on_board(x, y):
            raise IllegalMove("move %d (%d,%d) is off the board" % (number, x, y))
        if board.cells[x][y] != EMPTY:
            raise IllegalMove("move %d (%d,%d) is on an occupied cell" % (number, x, y))
        board.put(x, y, BLACK if number % 2 else WHITE)
        result = outcome(board, x, y)
    return board, result
