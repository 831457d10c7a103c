"""Game records: SGF, Gomocup's .psq, and the protocol's BOARD entry lines.

Writers give exactly the bytes the match driver has always written; readers
return {"moves": [(x, y), ...], "black": name, "white": name} and name the
line of the first fault."""
from .referee import BLACK, EMPTY, SIZE, WHITE, on_board

PSQ_HEADER = "Piskvorky 20x20, 11:11, 0"


class RecordError(ValueError):
    """A record that cannot be read; the message names its line."""


class SgfError(RecordError):
    pass


# ---------------------------------------------------------------- SGF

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


class _SgfReader:
    """Walks one game's text: its brackets and nodes, and the properties it
    finds, each with the line it starts on."""

    def __init__(self, text):
        self.text = text
        self.at = 0
        self.line = 1

    def fail(self, message, line=None):
        raise SgfError("SGF line %d: %s" % (self.line if line is None else line, message))

    def properties(self):
        """Yields (identifier, first value, line) for every property of the game."""
        text, n = self.text, len(self.text)
        depth = 0
        seen_node = False
        while self.at < n:
            ch = text[self.at]
            if ch in " \t\r\n\f\v":
                self.line += ch == "\n"
                self.at += 1
            elif ch == "(":
                if depth:
                    self.fail("variations are not supported")
                depth += 1
                self.at += 1
            elif ch == ")":
                if not depth:
                    self.fail("')' without '('")
                depth -= 1
                self.at += 1
                if text[self.at:].strip():
                    self.fail("text after the end of the game")
                break
            elif ch == ";":
                if not depth:
                    self.fail("';' outside '(...)'")
                seen_node = True
                self.at += 1
            elif ch.isalpha() and ch.isupper():
                if not seen_node:
                    self.fail("property before the first ';'")
                yield self.property()
            else:
                self.fail("unexpected character %r" % ch)
        if depth or not seen_node:
            self.fail("the game is not closed by ')'" if seen_node else "no game '(;...)' found")

    def property(self):
        text, n = self.text, len(self.text)
        start_line = self.line
        j = self.at
        while j < n and text[j].isalpha() and text[j].isupper():
            j += 1
        ident = text[self.at:j]
        self.at = j
        values = []
        while True:
            while self.at < n and text[self.at] in " \t\r\n":
                self.line += text[self.at] == "\n"
                self.at += 1
            if self.at >= n or text[self.at] != "[":
                break
            values.append(self.value(ident, start_line))
        if not values:
            self.fail("property %s has no value" % ident, start_line)
        return ident, values[0], start_line

    def value(self, ident, start_line):
        """One [...] value, its escapes undone; self.at is on its '['."""
        text, n = self.text, len(self.text)
        j = self.at + 1
        value = []
        while True:
            if j >= n:
                self.fail("value of %s is not closed by ']'" % ident, start_line)
            c = text[j]
            if c == "\\" and j + 1 < n:
                self.line += text[j + 1] == "\n"
                value.append(text[j + 1])
                j += 2
                continue
            if c == "]":
                self.at = j + 1
                return "".join(value)
            self.line += c == "\n"
            value.append(c)
            j += 1


def parse_sgf(text):
    """Reads one game: returns {"black", "white", "result", "moves": [(x, y), ...]}.
    Moves must alternate from black; faults name their line."""
    game = {"black": "", "white": "", "result": None, "moves": []}
    reader = _SgfReader(text)
    expect = "B"
    for ident, value, line in reader.properties():
        if ident == "SZ" and value.strip() != str(SIZE):
            reader.fail("board size %s is not %d" % (value, SIZE), line)
        elif ident == "GM" and value.strip() not in ("4", "1"):
            reader.fail("game type %s is not Gomoku (GM[4])" % value, line)
        elif ident in ("PB", "PW", "RE"):
            game[{"PB": "black", "PW": "white", "RE": "result"}[ident]] = value
        elif ident in ("B", "W"):
            if ident != expect:
                reader.fail("move %s[%s] is out of turn: %s to play" % (ident, value, expect), line)
            cell = sgf_cell(value)
            if cell is None:
                reader.fail("move %s[%s] is not a cell aa..%s"
                            % (ident, value, sgf_point(SIZE - 1, SIZE - 1)), line)
            if cell in game["moves"]:
                reader.fail("move %s[%s] is on an occupied cell" % (ident, value), line)
            game["moves"].append(cell)
            expect = "W" if expect == "B" else "B"
    return game


def sgf_cell(value):
    """The cell of an SGF point "jk" (x then y), or None."""
    if len(value) != 2 or not all("a" <= c <= "z" for c in value):
        return None
    x, y = ord(value[0]) - ord("a"), ord(value[1]) - ord("a")
    return (x, y) if on_board(x, y) else None


# ---------------------------------------------------------------- .psq

def psq_text(moves, black, white, times=None):
    """Gomocup's game record: coordinates from 1, a time in ms per move, then
    the players' names."""
    times = times or [0] * len(moves)
    lines = [PSQ_HEADER]
    lines += ["%d,%d,%d" % (x + 1, y + 1, ms) for (x, y), ms in zip(moves, times)]
    lines += [black or "-", white or "-"]
    return "\n".join(lines) + "\n"


def numbers(text, count):
    """The comma-separated small decimal numbers of a line, or None when the
    line holds anything else (or not `count` of them: an int or a tuple)."""
    parts = [p.strip() for p in text.split(",")]
    counts = count if isinstance(count, tuple) else (count,)
    if len(parts) not in counts or not all(p.isascii() and p.isdigit() and len(p) <= 9
                                           for p in parts):
        return None
    return [int(p) for p in parts]


def parse_psq(text):
    lines = text.splitlines()
    if not lines or not lines[0].strip().lower().startswith("piskvorky"):
        raise RecordError(".psq line 1: expected the header 'Piskvorky 20x20, ...'")
    size = lines[0].strip()[len("piskvorky"):].split(",")[0].strip()
    if size.lower() not in ("20x20", "20"):
        raise RecordError(".psq line 1: board size %r is not 20x20" % size)
    moves = []
    footer = []
    for number, line in enumerate(lines[1:], 2):
        stripped = line.strip()
        if not stripped and not footer:
            continue
        if footer or not (stripped[0].isdigit() and "," in stripped):
            footer.append(stripped)
            continue
        values = numbers(stripped, (2, 3))
        if values is None:
            raise RecordError(".psq line %d: %r is not x,y,milliseconds" % (number, stripped))
        x, y = values[0] - 1, values[1] - 1
        if not on_board(x, y):
            raise RecordError(".psq line %d: %d,%d is off the board (1 to %d)"
                              % (number, x + 1, y + 1, SIZE))
        if (x, y) in moves:
            raise RecordError(".psq line %d: %d,%d is on an occupied cell" % (number, x + 1, y + 1))
        moves.append((x, y))
    names = [f for f in footer if f and f != "-" and not f.lstrip("-").isdigit()]
    return {"moves": moves, "black": names[0] if names else "",
            "white": names[1] if len(names) > 1 else ""}


# ---------------------------------------------------------------- BOARD lines

def board_text(moves):
    """The entries of a BOARD block for the side to move: 1 its own stones, 2 the other's."""
    to_move = BLACK if len(moves) % 2 == 0 else WHITE
    lines = []
    for number, (x, y) in enumerate(moves):
        colour = BLACK if number % 2 == 0 else WHITE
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
        values = numbers(stripped, 3)
        if values is None:
            raise RecordError("BOARD line %d: %r is not x,y,1 or x,y,2" % (number, stripped))
        x, y, owner = values
        if not on_board(x, y):
            raise RecordError("BOARD line %d: %d,%d is off the board (0 to %d)"
                              % (number, x, y, SIZE - 1))
        if owner not in (1, 2):
            raise RecordError("BOARD line %d: the third number %d is not 1 or 2" % (number, owner))
        if any((x, y) == (e[0], e[1]) for e in entries):
            raise RecordError("BOARD line %d: %d,%d is on an occupied cell" % (number, x, y))
        entries.append((x, y, owner, number))
    own = [e for e in entries if e[2] == 1]
    other = [e for e in entries if e[2] == 2]
    if len(own) == len(other):
        black, white = own, other        # equal numbers: black is to move
    elif len(other) == len(own) + 1:
        black, white = other, own
    else:
        last = entries[-1][3] if entries else 0
        raise RecordError("BOARD line %d: %d stones marked 1 and %d marked 2 cannot alternate "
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
        return parse_sgf(text)
    if start.lower().startswith("piskvorky"):
        return parse_psq(text)
    if start:
        return parse_board_lines(text)
    raise RecordError("the file is empty")
