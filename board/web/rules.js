// The referee's rules of Gomoku on a square board of 5 to 22 cells a side (20
// unless a game says otherwise): stones alternate from black, a row of five of
// one colour (across, down or either diagonal) wins, and a full board without
// one is a draw. Under the freestyle rule five or more in a row win; under the
// standard rule exactly five, and a row of six or more is no win; under renju
// Black wins by exactly five and White by five or more, and a Black move on a
// forbidden cell (a double-three, double-four or overline) loses. Which cells
// are forbidden is quorna-analyse's to say (the page asks it, analyser.js);
// here a foul is only judged once it is known. The page, its records and the
// engines' manager all judge a game here.
"use strict";

// The board of a game that names no size, and the one Quorna's engine plays.
export const SIZE = 20;
// The sizes a Gomocup manager offers.
export const MIN_SIZE = 5;
export const MAX_SIZE = 22;
export const EMPTY = 0;
export const BLACK = 1;
export const WHITE = 2;
// The sides as a person reads them: the colour of their stones, the mark
// that stands for them on the board and in the counts, and the name a side
// goes by where the game names no player (one name per side, everywhere).
export const COLOUR = { [BLACK]: "Black", [WHITE]: "White" };
export const MARK = { [BLACK]: "X", [WHITE]: "O" };
export const SIDE_NAME = COLOUR;
const WIN_LENGTH = 5;

export const FREESTYLE = "freestyle";
export const STANDARD = "standard";
export const RENJU = "renju";
export const RULES = [FREESTYLE, STANDARD, RENJU];
// Gomocup's INFO rule is a set of bits, 1 for exactly five and 4 for renju:
// freestyle 0, standard 1, renju 4.
const GOMOCUP_RULE = { [FREESTYLE]: 0, [STANDARD]: 1, [RENJU]: 4 };
const RULE_WORDS = {
  [FREESTYLE]: "freestyle (five or more in a row win)",
  [STANDARD]: "standard (exactly five in a row win)",
  [RENJU]: "renju (Black: exactly five, and no fouls)",
};
// Why a Black cell is forbidden under renju, as quorna-analyse names it.
export const FOUL_WORDS = { double_three: "a double-three", double_four: "a double-four", overline: "an overline" };

// The number a tournament manager sends as INFO rule for a rule.
export const gomocupRule = (rule) => GOMOCUP_RULE[ruleOf(rule)];
// A rule in words, for people.
export const ruleWords = (rule) => RULE_WORDS[ruleOf(rule)];

// The rule a name or a Gomocup number stands for (either case, blanks
// around), or null for anything else; the other Gomocup bits (Caro, ...) are
// not played here.
export function readRule(text) {
  const word = String(text).trim().toLowerCase();
  for (const rule of RULES) if (word === rule || word === String(GOMOCUP_RULE[rule])) return rule;
  return null;
}

// A board size as a game holds it: 20 for a game that names none (kept from
// before sizes); a RuleError for one out of 5 to 22.
export function sizeOf(size) {
  if (size === undefined || size === null) return SIZE;
  if (!Number.isInteger(size) || size < MIN_SIZE || size > MAX_SIZE) {
    throw new RuleError("the board size must be " + MIN_SIZE + " to " + MAX_SIZE + ", not " + size);
  }
  return size;
}

// A game's rule; a game that names none (kept from before rules) is freestyle.
function ruleOf(rule) {
  if (rule === undefined || rule === null) return FREESTYLE;
  if (!RULES.includes(rule)) throw new RuleError("the rule must be " + RULES.join(" or ") + ", not " + rule);
  return rule;
}
const DIRECTIONS = [[1, 0], [0, 1], [1, 1], [1, -1]];

export class RuleError extends Error {}

export const onBoard = (x, y, size = SIZE) => Number.isInteger(x) && Number.isInteger(y) && x >= 0 && x < size && y >= 0 && y < size;
export const opponent = (colour) => BLACK + WHITE - colour;
// The colour of the stone of move i (from 0) in a game from the empty board.
export const colourOf = (i) => (i % 2 === 0 ? BLACK : WHITE);
export const isColour = (c) => c === BLACK || c === WHITE;

// A game's moves may begin with stones set up with their colour, [x, y,
// colour], for a position that moves in turn cannot reach; the moves after
// them alternate from first, the side to move then (Black when a game names
// none). How many stones carry their colour:
export function placedCount(moves) {
  let t = 0;
  while (t < moves.length && moves[t].length === 3) t++;
  return t;
}

const colourIn = (moves, placed, i, first) => (i < placed ? moves[i][2]
  : (i - placed) % 2 === 0 ? first || BLACK : opponent(first || BLACK));

// The colour of every stone of moves, in order, the next one's last.
export function coloursOf(moves, first = BLACK) {
  const placed = placedCount(moves);
  return Array.from({ length: moves.length + 1 }, (_, i) => colourIn(moves, placed, i, first));
}

// The colour of stone i of moves (i = moves.length: the side to move).
export const colourAt = (moves, i, first = BLACK) => colourIn(moves, placedCount(moves), i, first);

// Black's and White's stones ([[x, y]...]) with toMove to move as a game's
// {moves, first}: moves in turn from Black where they reach the position, as
// it always was, else each stone with its colour. replay judges it.
export function setupMoves(black, white, toMove) {
  if (!isColour(toMove)) throw new RuleError("the side to move must be 1 (Black) or 2 (White), not " + toMove);
  if (black.length - white.length === toMove - 1) {
    return { moves: black.flatMap(([x, y], i) => (white[i] ? [[x, y], [white[i][0], white[i][1]]] : [[x, y]])), first: BLACK };
  }
  return { moves: [...black.map(([x, y]) => [x, y, BLACK]), ...white.map(([x, y]) => [x, y, WHITE])], first: toMove };
}

// A board of size by size cells, indexed [x][y]; its size is its length.
export function emptyBoard(size = SIZE) {
  return Array.from({ length: size }, () => new Array(size).fill(EMPTY));
}

// The cells of the run through x,y in the colour of its stone that wins under
// rule (the longest under freestyle, one of exactly five under standard and
// for Black under renju), sorted, or [] when there is none.
export function fiveThrough(board, x, y, rule = FREESTYLE) {
  const colour = board[x][y];
  const named = ruleOf(rule);
  const exact = named === STANDARD || (named === RENJU && colour === BLACK);
  const size = board.length;
  if (colour === EMPTY) return [];
  let best = [];
  for (const [dx, dy] of DIRECTIONS) {
    const run = [[x, y]];
    for (const sign of [1, -1]) {
      let i = x + sign * dx;
      let j = y + sign * dy;
      while (onBoard(i, j, size) && board[i][j] === colour) {
        run.push([i, j]);
        i += sign * dx;
        j += sign * dy;
      }
    }
    const wins = exact ? run.length === WIN_LENGTH : run.length >= WIN_LENGTH;
    if (wins && run.length > best.length) best = run;
  }
  return best.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
}

// The result after the stone on x,y, the count-th on the board: null while the
// game goes on, else {winner: colour, or EMPTY for a draw, five: its cells}.
// A five made by a Black move wins before any foul of the same move.
export function outcome(board, x, y, count, rule = FREESTYLE) {
  const five = fiveThrough(board, x, y, rule);
  if (five.length) return { winner: board[x][y], five };
  if (count >= board.length * board.length) return { winner: EMPTY, five: [] };
  return null;
}

// The result of a Black move on a cell quorna-analyse said is forbidden under
// renju (reason: a key of FOUL_WORDS): White wins, and the cell is kept.
export const foulResult = ([x, y], reason) => ({ winner: WHITE, five: [], foul: { x, y, reason } });

// A foul in words: "Black's 7,7 is a double-three, forbidden under renju".
export function foulText(foul) {
  return COLOUR[BLACK] + "'s " + foul.x + "," + foul.y + " is " + (FOUL_WORDS[foul.reason] || "a foul") + ", forbidden under renju";
}

// The foul of a Black move to x,y given the forbidden cells of the position
// before it ([{x, y, reason}] as analyser.js reads them), or null. A move
// that makes Black's five is never a foul.
export function foulOf(board, x, y, forbidden, rule) {
  if (ruleOf(rule) !== RENJU || !forbidden) return null;
  const cell = forbidden.find((f) => f.x === x && f.y === y);
  if (!cell) return null;
  board[x][y] = BLACK;
  const five = fiveThrough(board, x, y, rule).length > 0;
  board[x][y] = EMPTY;
  return five ? null : cell;
}

// Plays moves (placedCount's first, then alternating from first) under rule
// on a board of size: {board, result}, or a RuleError naming the first stone
// that cannot be played. Stones set up may hold no five: nobody would move.
export function replay(moves, rule = FREESTYLE, size = SIZE, first = BLACK) {
  const board = emptyBoard(sizeOf(size));
  const placed = placedCount(moves);
  if (!isColour(first || BLACK)) throw new RuleError("the side to move after the setup must be 1 or 2, not " + first);
  const colours = coloursOf(moves, first);
  let result = null;
  moves.forEach((m, i) => {
    const [x, y] = m;
    const number = i + 1;
    const name = i < placed ? `setup stone ${number} (${x},${y})` : `move ${number - placed} (${x},${y})`;
    if (m.length !== (i < placed ? 3 : 2)) {
      throw new RuleError(`${name} is not x,y` + (i < placed ? ",colour" : "") + " as its place in the game needs");
    }
    if (!isColour(colours[i])) throw new RuleError(`${name} has no colour 1 or 2`);
    if (result !== null) throw new RuleError(`${name} comes after the end of the game`);
    if (!onBoard(x, y, size)) throw new RuleError(`${name} is off the board`);
    if (board[x][y] !== EMPTY) throw new RuleError(`${name} is on an occupied cell`);
    board[x][y] = colours[i];
    // Judged once all are on: a six set up under standard holds no five.
    if (i === placed - 1) {
      for (const [sx, sy] of moves.slice(0, placed)) {
        const five = fiveThrough(board, sx, sy, rule);
        if (five.length) {
          throw new RuleError(`the setup stones hold a five of ${COLOUR[board[sx][sy]]}'s (` + five.map((c) => c.join(",")).join(" ") +
            "), so nobody is to move");
        }
      }
      if (number >= board.length * board.length) result = { winner: EMPTY, five: [] };
    } else if (i >= placed) result = outcome(board, x, y, number, rule);
  });
  return { board, result };
}
