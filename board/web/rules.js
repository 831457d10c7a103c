// The referee's rules of Gomoku on 20x20: stones alternate from black, a row of
// five of one colour (across, down or either diagonal) wins, and a full board
// without one is a draw. Under the freestyle rule five or more in a row win;
// under the standard rule exactly five, and a row of six or more is no win.
// Renju's fives alone (black exactly five), for the match driver: its fouls
// are not judged, so it is not among RULES. The page, its records and the
// engines' manager all judge a game here, on a board of its own length.
"use strict";

export const SIZE = 20;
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
export const RULES = [FREESTYLE, STANDARD];
// Gomocup's INFO rule is a set of bits, 1 for exactly five, 4 renju.
const GOMOCUP_RULE = { [FREESTYLE]: 0, [STANDARD]: 1, [RENJU]: 4 };
const RULE_WORDS = { [FREESTYLE]: "freestyle (five or more in a row win)", [STANDARD]: "standard (exactly five in a row win)" };

// The number a tournament manager sends as INFO rule for a rule.
export const gomocupRule = (rule) => GOMOCUP_RULE[ruleOf(rule)];
// A rule in words, for people.
export const ruleWords = (rule) => RULE_WORDS[ruleOf(rule)];

// The rule a name or a Gomocup number stands for (either case, blanks
// around), or null for anything else; renju and the other Gomocup bits are
// not played here.
export function readRule(text) {
  const word = String(text).trim().toLowerCase();
  if (word === FREESTYLE || word === String(GOMOCUP_RULE[FREESTYLE])) return FREESTYLE;
  if (word === STANDARD || word === String(GOMOCUP_RULE[STANDARD])) return STANDARD;
  return null;
}

// A game's rule; a game that names none (kept from before rules) is freestyle.
function ruleOf(rule) {
  if (rule === undefined || rule === null) return FREESTYLE;
  if (!RULES.includes(rule) && rule !== RENJU) throw new RuleError("the rule must be " + RULES.join(" or ") + ", not " + rule);
  return rule;
}
const DIRECTIONS = [[1, 0], [0, 1], [1, 1], [1, -1]];

export class RuleError extends Error {}

export const onBoard = (x, y, size = SIZE) => Number.isInteger(x) && Number.isInteger(y) && x >= 0 && x < size && y >= 0 && y < size;
export const opponent = (colour) => BLACK + WHITE - colour;
// The colour of the stone of move i (from 0).
export const colourOf = (i) => (i % 2 === 0 ? BLACK : WHITE);

export function emptyBoard(size = SIZE) {
  return Array.from({ length: size }, () => new Array(size).fill(EMPTY));
}

// The cells of the run through x,y in the colour of its stone that wins under
// rule (the longest under freestyle, one of exactly five under standard and
// for black under renju), sorted, or [] when there is none.
export function fiveThrough(board, x, y, rule = FREESTYLE) {
  const colour = board[x][y];
  const exact = ruleOf(rule) === STANDARD || (rule === RENJU && colour === BLACK);
  if (colour === EMPTY) return [];
  let best = [];
  for (const [dx, dy] of DIRECTIONS) {
    const run = [[x, y]];
    for (const sign of [1, -1]) {
      let i = x + sign * dx;
      let j = y + sign * dy;
      while (onBoard(i, j, board.length) && board[i][j] === colour) {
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
export function outcome(board, x, y, count, rule = FREESTYLE) {
  const five = fiveThrough(board, x, y, rule);
  if (five.length) return { winner: board[x][y], five };
  if (count >= board.length * board.length) return { winner: EMPTY, five: [] };
  return null;
}

// Plays a list of [x, y] from black under rule: {board, result}, or a
// RuleError naming the first move that cannot be played.
export function replay(moves, rule = FREESTYLE) {
  const board = emptyBoard();
  let result = null;
  moves.forEach(([x, y], i) => {
    const number = i + 1;
    if (result !== null) throw new RuleError(`move ${number} (${x},${y}) comes after the end of the game`);
    if (!onBoard(x, y)) throw new RuleError(`move ${number} (${x},${y}) is off the board`);
    if (board[x][y] !== EMPTY) throw new RuleError(`move ${number} (${x},${y}) is on an occupied cell`);
    board[x][y] = colourOf(i);
    result = outcome(board, x, y, number, rule);
  });
  return { board, result };
}
