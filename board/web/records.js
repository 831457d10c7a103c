// Game records in the page: SGF, Gomocup's .psq and BOARD lines, read into one
// shape and written back from it, so that names, the rule, move times, results,
// setup and opening stones survive an import and an export.
//
// A record: {moves: [[x, y], ...], setup, first, times, rule, size, black, white,
// result, format, comments, sgf, footer} where the first `setup` moves are setup
// stones (rules.js's setupMoves, first the side to move after them): an
// SGF's AB and AW, and the
// opening a tournament manager played for both (SGF moves marked
// C[opening move]; .psq moves of time 0 before the first timed one), none of
// them a player's move. times[i] is move i's time in ms (null when unknown),
// rule is rules.js's "freestyle", "standard" or "renju", size the board's side
// (5 to 22; SGF's SZ, a .psq's header, 20 for BOARD lines unless
// options.size says), and result is null or {code,
// winner (1, 2, 0 for a draw, null unknown), how, text}. comments: {n: text},
// what was written at the position of n moves. sgf: {tree, path} for an SGF,
// its whole game tree (every property, known or not, every variation) and
// the line taken through it (path[k]: the child taken at the k-th branch).
// footer: a .psq's lines after its moves, as they were, its names and rule
// aside.
//
// The rule: SGF's RU, written "freestyle", "standard" or "renju" (Gomoku has
// no registered values; these are the rules' own names, and Gomocup's numbers
// 0, 1 and 4 are read as well, as a tournament manager writes them); in a
// .psq a footer line "rule renju" (or "rule 4"). A record that names no rule
// is freestyle; options.rule, where a reader takes it, overrides what the
// record says.
//
// Setup stones: an SGF's AB and AW, any number of each, with PL the side to
// move (left out: Black, unless Black has more stones); written back so. In
// BOARD lines the side to move is White when it has one stone fewer, else
// Black. A .psq holds moves in turn only: another position is refused.
//
// A tree: {nodes: [{IDENT: [values]}...], children: [tree...]}, plain data.
"use strict";

import {
  BLACK, WHITE, SIZE, MIN_SIZE, MAX_SIZE, FREESTYLE, RULES, COLOUR, RuleError, emptyBoard, fiveThrough, colourOf, coloursOf,
  placedCount, readRule, replay as refereeReplay, setupMoves,
} from "./rules.js";

// A .psq's first line, for a board of size: "Piskvorky 15x15, 11:11, 0".
const psqHeader = (size) => "Piskvorky " + size + "x" + size + ", 11:11, 0";
// SGF names a cell by two letters from a; 22 letters reach the largest board.
const SGF_LETTERS = "abcdefghijklmnopqrstuv";
const HOW = { R: "by resignation", T: "on time", F: "by forfeit" };
// Variations nest; a file of nothing but "(;(;(;..." must not exhaust the stack.
const SGF_DEPTH = 400;
// A tournament manager's comment on the stones of its opening book.
const OPENING = "opening move";
// The footer line of a .psq that names its rule: "rule standard".
const PSQ_RULE = /^rule\s*[:=\s]\s*(\S+)$/i;
// A .psq footer line naming its opening's stones, as the page writes it: "opening 3".
const PSQ_OPENING = /^opening\s*[:=\s]\s*(\d+)$/i;

export class RecordError extends Error {}

// The largest record file read, in bytes. A game is a few KB and a match of a
// thousand games well under a MB; the games read from a file take up to some
// 70 times its size (each move an object of its own), so a bound keeps a
// phone's tab and the archive tool within a few hundred MB.
export const MAX_RECORD_BYTES = 4 * 1024 * 1024;
export const RECORD_CAP_WORDS = "4 MB (" + MAX_RECORD_BYTES + " bytes)";

// Why a record of so many bytes is not read, or "" when it is.
export function tooLarge(bytes) {
  return bytes > MAX_RECORD_BYTES ? "the file is " + bytes + " bytes, over the " + RECORD_CAP_WORDS + " a record may have" : "";
}

export const NOT_A_RECORD = "this is not a game record: the board reads SGF, .psq and BOARD lines";

function fail(message) {
  throw new RecordError(message);
}

// The board size a record names (text such as "15" or "15x15"), checked:
// where says where it was read.
function sizeFrom(text, where) {
  const m = /^(\d+)\s*(?:[x:]\s*(\d+))?$/i.exec(String(text).trim());
  if (!m) fail(where + ": board size '" + text + "' is not a number of cells");
  const size = Number(m[1]);
  if (m[2] !== undefined && Number(m[2]) !== size) fail(where + ": board size '" + text + "' is not square; only square boards are played");
  if (size < MIN_SIZE || size > MAX_SIZE) {
    fail(where + ": board size " + size + " is not played here (sizes " + MIN_SIZE + " to " + MAX_SIZE + ")");
  }
  return size;
}

// Checks the moves as they would be played under rule and names the first
// that cannot be, in the record's own coordinates (from 1 in a .psq, from 0
// elsewhere); the referee judges stones set up (setup: where they were read).
function replay(moves, where, rule, base = 0, size = SIZE, first = BLACK, setup = "") {
  const placed = placedCount(moves);
  const board = emptyBoard(size);
  const colours = coloursOf(moves, first);
  moves.forEach(([x, y], i) => {
    if (board[x][y]) fail(where(i) + ": " + (x + base) + "," + (y + base) + " is on an occupied cell");
    board[x][y] = colours[i];
    if (i >= placed && fiveThrough(board, x, y, rule).length && i < moves.length - 1) {
      fail(where(i + 1) + ": move " + (i + 2) + " comes after the end of the game (a five)");
    }
  });
  try {
    if (placed) refereeReplay(moves.slice(0, placed), rule, size, first);
  } catch (e) {
    if (!(e instanceof RuleError)) throw e;
    fail(setup + ": " + e.message);
  }
}

export function resultOf(code) {
  const text = code.trim();
  const m = /^([BW])\+(.*)$/i.exec(text);
  if (m) {
    const winner = m[1].toUpperCase() === "B" ? 1 : 2;
    const how = m[2].trim().toUpperCase().charAt(0);
    return { code: text, winner, how: HOW[how] || "", text: "" };
  }
  if (/^(0|draw|jigo)$/i.test(text)) return { code: text, winner: 0, how: "", text: "" };
  return { code: text, winner: null, how: "", text: "" };
}

// The rule a record is read under: the one chosen (options.rule), else the
// one it names (said, null when it names none), else freestyle.
function ruleFor(options, said, where) {
  if (options.rule) {
    if (!RULES.includes(options.rule)) fail("the rule must be " + RULES.join(" or ") + ", not " + options.rule);
    return options.rule;
  }
  if (said === null) return FREESTYLE;
  const rule = readRule(said);
  if (!rule) {
    fail(where + ": rule '" + said + "' is not played here (only " + RULES.join(", ") + "); " +
      "choose a rule to read the game under");
  }
  return rule;
}

// ------------------------------------------------------------ .psq

function parsePsq(text, options) {
  const lines = text.split(/\r?\n/);
  const header = lines[0].trim();
  const size = sizeFrom(header.slice("piskvorky".length).split(",")[0].trim(), ".psq line 1");
  const moves = [];
  const times = [];
  const lineOf = [];
  const footer = [];
  const footerLine = [];
  let footerAt = 0;
  lines.slice(1).forEach((line, i) => {
    const number = i + 2;
    const stripped = line.trim();
    if (!stripped && !footer.length) return;
    const move = /^\d/.test(stripped) && stripped.includes(",");
    // A move after the footer began: the line that began it was no name but a fault among the moves.
    if (footer.length && move) fail(".psq line " + footerAt + ": '" + footer[0] + "' is not x,y,milliseconds");
    if (footer.length || !move) {
      if (!footer.length) footerAt = number;
      footer.push(stripped);
      footerLine.push(number);
      return;
    }
    const parts = stripped.split(",").map((p) => p.trim());
    if (!(parts.length === 2 || parts.length === 3) || !parts.every((p) => /^\d+$/.test(p))) {
      fail(".psq line " + number + ": '" + stripped + "' is not x,y,milliseconds");
    }
    const [x, y] = [Number(parts[0]), Number(parts[1])];
    if (x < 1 || x > size || y < 1 || y > size) {
      fail(".psq line " + number + ": " + x + "," + y + " is off the board (1 to " + size + ")");
    }
    moves.push([x - 1, y - 1]);
    times.push(parts.length === 3 ? Number(parts[2]) : null);
    lineOf.push(number);
  });
  const said = footer.findIndex((f) => PSQ_RULE.test(f));
  const ruleLine = said < 0 ? null : footer.splice(said, 1)[0];
  const ruleAt = said < 0 ? "" : ".psq line " + footerLine.splice(said, 1)[0];
  const rule = ruleFor(options, ruleLine && ruleLine.match(PSQ_RULE)[1], ruleAt);
  replay(moves, (i) => ".psq line " + lineOf[i], rule, 1, size);
  const marked = footer.findIndex((f) => PSQ_OPENING.test(f));
  let setup;
  if (marked >= 0) {
    setup = Number(footer[marked].match(PSQ_OPENING)[1]);
    if (setup > moves.length) fail(".psq line " + footerLine[marked] + ": an opening of " + setup + " stones, but " + moves.length + " moves");
    footer.splice(marked, 1);
  } else {
    setup = unmarkedOpening(times);
  }
  for (let i = 0; i < setup; i++) times[i] = null;
  const names = footer.filter((f) => f && f !== "-" && !/^-?\d+$/.test(f)).slice(0, 2);
  // What else the footer holds (a result code, a program's lines) goes back out as it came.
  const rest = footer.filter((f) => f !== "-" && !names.includes(f));
  while (rest.length && !rest[rest.length - 1]) rest.pop();
  return {
    moves, setup, times, rule, size, black: names[0] || "", white: names[1] || "", result: null, format: "psq",
    comments: {}, footer: rest,
  };
}

// An unmarked .psq's opening: Gomocup's managers write its stones with time
// 0. A player may take no time too, so they are one only when they hold both
// players' first moves and each player moving after them timed a move.
function unmarkedOpening(times) {
  const run = times.findIndex((t) => t !== 0);
  if (run < 2) return 0;
  const timedLater = (colour) => times.every((t, i) => i < run || colourOf(i) !== colour) ||
    times.some((t, i) => i >= run && colourOf(i) === colour && t);
  return timedLater(1) && timedLater(2) ? run : 0;
}

// ------------------------------------------------------------ BOARD lines

function parseBoardLines(text, options) {
  // BOARD lines do not say the board's size: the one chosen, else 20.
  const size = options.size ? sizeFrom(options.size, "BOARD lines") : SIZE;
  const entries = [];
  text.split(/\r?\n/).forEach((line, i) => {
    const number = i + 1;
    const stripped = line.trim();
    if (!stripped || /^(board|done)$/i.test(stripped)) return;
    const parts = stripped.split(",").map((p) => p.trim());
    if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) {
      fail("BOARD line " + number + ": '" + stripped + "' is not x,y,1 or x,y,2");
    }
    const [x, y, owner] = parts.map(Number);
    if (x >= size || y >= size) {
      fail("BOARD line " + number + ": " + x + "," + y + " is off the board (0 to " + (size - 1) + ")");
    }
    if (owner !== 1 && owner !== 2) fail("BOARD line " + number + ": the third number " + owner + " is not 1 or 2");
    if (entries.some((e) => e.x === x && e.y === y)) {
      fail("BOARD line " + number + ": " + x + "," + y + " is on an occupied cell");
    }
    entries.push({ x, y, owner, number });
  });
  const own = entries.filter((e) => e.owner === 1);
  const other = entries.filter((e) => e.owner === 2);
  const toMove = other.length === own.length + 1 ? WHITE : BLACK;
  const [black, white] = toMove === WHITE ? [other, own] : [own, other];
  const { moves, first } = setupMoves(black.map((e) => [e.x, e.y]), white.map((e) => [e.x, e.y]), toMove);
  const placed = placedCount(moves);
  const lineOf = (i) => (placed ? (i < black.length ? black[i] : white[i - black.length]) : i % 2 === 0 ? black[i >> 1] : white[i >> 1]).number;
  const rule = ruleFor(options, null, "");
  replay(moves, (i) => "BOARD line " + lineOf(i), rule, 0, size, first, "BOARD lines");
  return {
    moves, setup: placed, first, times: moves.map(() => null), rule, size, black: "", white: "", result: null, format: "board", comments: {},
  };
}

// ------------------------------------------------------------ SGF

// The blanks between SGF's parts, as /\s/ has them (the Unicode spaces among
// them); "\n" counts the lines.
const isBlank = (c) => c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
  c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;

// The line of each property as read, for messages: kept under a symbol, not
// enumerable, which neither JSON, structuredClone, a comparison nor
// Object.entries sees; a number when every property of the node is on one line.
const LINE = Symbol("line");
const lineAt = (props, ident) => (typeof props[LINE] === "object" ? props[LINE][ident] : props[LINE]);
// Short values (a cell's two letters) shared, not one string a node.
const SHORT = new Map();
function shared(value) {
  if (value.length > 2) return value;
  const known = SHORT.get(value);
  if (known !== undefined) return known;
  if (SHORT.size < 4096) SHORT.set(value, value);
  return value;
}

// The game trees of a collection as plain data, each node's properties in the
// order written: a tournament manager writes a match's games into one file.
function sgfTrees(text) {
  let i = 0;
  let line = 1;
  const n = text.length;
  const where = () => "SGF line " + line;

  function skipBlanks() {
    for (; i < n; i++) {
      const c = text.charCodeAt(i);
      if (c === 10) line++;
      else if (!isBlank(c)) break;
    }
  }

  function gameTree(depth) {
    // text[i] is "("
    if (depth > SGF_DEPTH) fail(where() + ": variations nested deeper than " + SGF_DEPTH);
    i++;
    const tree = { nodes: [], children: [] };
    skipBlanks();
    while (i < n && text[i] === ";") {
      i++;
      tree.nodes.push(node());
      skipBlanks();
    }
    if (!tree.nodes.length) fail(where() + ": a game or variation without a node ';'");
    while (i < n && text[i] === "(") {
      tree.children.push(gameTree(depth + 1));
      skipBlanks();
    }
    if (i >= n) fail(where() + ": the game is not closed by ')'");
    if (text[i] !== ")") fail(where() + ": unexpected '" + text[i] + "'");
    i++;
    return tree;
  }

  // A match's file is mostly nodes of one move: each is kept small, its
  // arrays as long as their values and a cell's name shared by every node.
  function node() {
    const props = {};
    let lines = null;
    skipBlanks();
    while (i < n && /[A-Za-z]/.test(text[i])) {
      const start = line;
      let ident = "";
      while (i < n && /[A-Za-z]/.test(text[i])) {
        if (/[A-Z]/.test(text[i])) ident += text[i];   // old SGF's lower-case letters are ignored
        i++;
      }
      skipBlanks();
      if (text[i] !== "[") fail("SGF line " + start + ": property " + ident + " has no value");
      const values = [shared(propertyValue(start, ident))];
      skipBlanks();
      while (i < n && text[i] === "[") {
        values.push(propertyValue(start, ident));
        skipBlanks();
      }
      if (props[ident]) props[ident].push(...values);
      else {
        props[ident] = values;
        // The node's line alone while every property is on it.
        if (lines === null) lines = start;
        else if (typeof lines === "object" || lines !== start) {
          if (typeof lines === "number") lines = Object.fromEntries(Object.keys(props).map((k) => [k, lines]));
          lines[ident] = start;
        }
      }
    }
    if (lines !== null) Object.defineProperty(props, LINE, { value: lines });
    return props;
  }

  // A value from its "[" to its "]", the escapes taken off. Cut from the
  // text in pieces, never built a character at a time: a string grown by one
  // character at a time takes tens of bytes a character until it is read.
  function propertyValue(start, ident) {
    i++;
    const pieces = [];
    for (;;) {
      const close = text.indexOf("]", i);
      if (close < 0) fail("SGF line " + start + ": value of " + ident + " is not closed by ']'");
      const escape = nextOf("\\", i);
      const end = escape >= 0 && escape < close ? escape : close;
      pieces.push(text.slice(i, end));
      line += newlines(i, end);
      if (end === close) {
        i = close + 1;
        break;
      }
      // A backslash keeps the character after it, a "]" or a line end among them.
      if (escape + 1 >= n) fail("SGF line " + start + ": value of " + ident + " is not closed by ']'");
      if (text.charCodeAt(escape + 1) === 10) line++;
      pieces.push(text[escape + 1]);
      i = escape + 2;
    }
    return pieces.length === 1 ? pieces[0] : pieces.join("");
  }

  function newlines(from, to) {
    let count = 0;
    for (let at = nextOf("\n", from); at >= 0 && at < to; at = nextOf("\n", at + 1)) count++;
    return count;
  }

  // text.indexOf(c, from), each found place kept while it lies ahead, so
  // that a file with none of c left is not searched to its end at every value.
  const ahead = { "\\": -2, "\n": -2 };
  function nextOf(c, from) {
    const kept = ahead[c];
    if (kept === -1 || kept >= from) return kept;
    return (ahead[c] = text.indexOf(c, from));
  }

  skipBlanks();
  if (text[i] !== "(") fail(where() + ": an SGF game starts with '('");
  const trees = [];
  while (i < n && text[i] === "(") {
    trees.push(gameTree(0));
    skipBlanks();
  }
  if (i < n) fail(where() + ": text after the end of the game");
  return trees;
}

// The cell an SGF point names on a board of size.
function sgfPoint(value, ident, at, size = SIZE) {
  const v = value.trim();
  const last = SGF_LETTERS[size - 1];
  const cell = /^[a-v][a-v]$/.test(v) ? [v.charCodeAt(0) - 97, v.charCodeAt(1) - 97] : null;
  if (!cell || cell[0] >= size || cell[1] >= size) {
    // "tt" is old SGF's pass on a board of 19 or less, and a cell on a larger one.
    fail(at + ": " + ident + "[" + value + "] is not a cell aa.." + last + last +
      (v === "" || (v === "tt" && size <= 19) ? " (a pass is no Gomoku move)" : ""));
  }
  return cellPair(cell[0], cell[1]);
}

// One frozen [x, y] for each cell, shared by every move on it that a record
// reads: a match's file holds tens of thousands of moves on 400 cells.
const PAIRS = Array.from({ length: MAX_SIZE * MAX_SIZE }, (_, k) => Object.freeze([Math.floor(k / MAX_SIZE), k % MAX_SIZE]));
const cellPair = (x, y) => PAIRS[x * MAX_SIZE + y];

// The nodes along path, and where the line branches: [{at (the moves played
// before it, setup stones aside), chosen, options: [[colour, x, y] or null...]}]. A path
// shorter than the branches takes the first child at the rest.
export function sgfLine(tree, path = []) {
  const nodes = [];
  const branches = [];
  let moves = 0;
  let k = 0;
  for (let t = tree; t; k++) {
    for (const props of t.nodes) {
      nodes.push(props);
      if (props.B || props.W) moves++;
    }
    if (!t.children.length) break;
    const chosen = Math.min(path[k] || 0, t.children.length - 1);
    branches.push({ at: moves, chosen, options: t.children.map(firstMove) });
    t = t.children[chosen];
  }
  return { nodes, branches };
}

function firstMove(tree) {
  for (const props of tree.nodes) {
    const ident = props.B ? "B" : props.W ? "W" : null;
    if (ident && /^[a-v][a-v]$/.test(props[ident][0].trim())) {
      const v = props[ident][0].trim();
      return [ident === "B" ? 1 : 2, v.charCodeAt(0) - 97, v.charCodeAt(1) - 97];
    }
  }
  return null;
}

// A comment with an opening's mark taken off: {opening, text}.
function openingMark(comment) {
  const [first, ...rest] = comment.split("\n");
  if (first.trim().toLowerCase() !== OPENING) return { opening: false, text: comment };
  return { opening: true, text: rest.join("\n").trim() };
}

// The record of one line through an SGF tree (by default the main line: the
// first child at every branch), under options.rule if given, else its RU.
export function sgfRecord(tree, path = [], options = {}) {
  const record = {
    moves: [], setup: 0, first: BLACK, times: [], rule: FREESTYLE, size: SIZE, black: "", white: "", result: null, format: "sgf", comments: {},
  };
  const { nodes } = sgfLine(tree, path);
  // The size comes first, for every cell of the game is read on it: SZ is a
  // root property, and a game without one is 20 by 20.
  const root = nodes[0];
  if (root.SZ) record.size = sizeFrom(root.SZ[0], "SGF line " + (lineAt(root, "SZ") || 1));
  let toPlay = null;
  const setup = { AB: [], AW: [] };
  const played = [];
  const lineOf = [];
  const said = [];   // [moves played before the node, its comment]
  let opening = 0;   // the moves marked as an opening, before any move of a player
  let openingOver = false;
  let ruleSaid = null;
  let ruleAt = "";
  let expect = "B";
  for (const props of nodes) {
    for (const [ident, values] of Object.entries(props)) {
      const line = lineAt(props, ident);
      const at = line ? "SGF line " + line : "SGF variation";
      const value = values[0];
      if (ident === "SZ") continue;
      else if (ident === "PL" && !played.length && toPlay === null) {
        toPlay = value.trim().toUpperCase();
        if (toPlay !== "B" && toPlay !== "W") fail(at + ": PL[" + value + "] is not B or W");
      }
      else if (ident === "GM" && !["4", "1"].includes(value.trim())) fail(at + ": game type " + value + " is not Gomoku (GM[4])");
      else if (ident === "PB") record.black = value;
      else if (ident === "PW") record.white = value;
      else if (ident === "RE") record.result = resultOf(value);
      else if (ident === "RU" && ruleSaid === null) [ruleSaid, ruleAt] = [value, at];
      else if (ident === "AB" || ident === "AW" || ident === "AE") {
        if (played.length) fail(at + ": setup stones (" + ident + ") after the first move are not supported");
        if (ident === "AE") continue;
        for (const v of values) {
          // A compressed rectangle aa:cc sets every cell of it.
          const [a, b] = v.includes(":") ? v.split(":") : [v, v];
          const [x1, y1] = sgfPoint(a, ident, at, record.size);
          const [x2, y2] = sgfPoint(b, ident, at, record.size);
          for (let x = Math.min(x1, x2); x <= Math.max(x1, x2); x++) {
            for (let y = Math.min(y1, y2); y <= Math.max(y1, y2); y++) setup[ident].push([x, y]);
          }
        }
      } else if (ident === "B" || ident === "W") {
        // PL's side moves first, else Black unless it has more stones.
        if (!played.length) expect = toPlay || (setup.AB.length > setup.AW.length ? "W" : "B");
        if (ident !== expect) fail(at + ": move " + ident + "[" + value + "] is out of turn: " + expect + " to play");
        played.push(sgfPoint(value, ident, at, record.size));
        lineOf.push(at);
        expect = expect === "B" ? "W" : "B";
      }
    }
    let comment = props.C ? props.C.join("\n") : "";
    if (props.B || props.W) {
      const mark = openingMark(comment);
      if (mark.opening && !openingOver) {
        opening++;
        comment = mark.text;
      } else openingOver = true;
    }
    if (comment) said.push([played.length, comment]);
  }
  const [black, white] = [setup.AB, setup.AW];
  const toMove = toPlay === null ? (black.length > white.length ? WHITE : BLACK) : toPlay === "W" ? WHITE : BLACK;
  const position = setupMoves(black, white, toMove);
  record.moves.push(...position.moves);
  record.first = position.first;
  const placed = record.moves.length;
  record.setup = placed + opening;
  record.moves.push(...played);
  record.times = record.moves.map(() => null);
  record.rule = ruleFor(options, ruleSaid, ruleAt);
  replay(record.moves, (i) => (i < placed ? "SGF setup stone " + (i + 1) : lineOf[i - placed]), record.rule, 0, record.size,
    record.first, "SGF setup stones");
  for (const [n, text] of said) {
    const key = placed + n;
    record.comments[key] = record.comments[key] ? record.comments[key] + "\n" + text : text;
  }
  record.sgf = { tree, path: sgfLine(tree, path).branches.map((b) => b.chosen) };
  return record;
}

// ------------------------------------------------------------ both ways

// Every game of a file: [{record, error}], one of them null in each. An SGF
// collection holds many games, each read on its own, so that one game that
// cannot be read leaves the others readable; a .psq or BOARD lines hold one.
// A file that cannot be read at all (an SGF that does not parse, a .psq line
// that is no move) throws a RecordError. options.rule: as in sgfRecord.
export function parseGames(text, options = {}) {
  // A character takes one byte at least: a text longer than the bound is larger.
  if (text.length > MAX_RECORD_BYTES) fail("the text is " + text.length + " characters, over the " + RECORD_CAP_WORDS + " a record may have");
  const start = text.trimStart();
  if (!start) fail("the file is empty");
  // What is no record is said in words, never quoted: it may be any bytes.
  if (/[\u0000-\u0008\u000e-\u001f\ufffd]/.test(text)) fail(NOT_A_RECORD + " (it is not text)");
  if (start.startsWith("(")) {
    return sgfTrees(text).map((tree) => {
      try {
        return { record: sgfRecord(tree, [], options), error: null };
      } catch (e) {
        if (!(e instanceof RecordError)) throw e;
        return { record: null, error: e };
      }
    });
  }
  if (/^piskvorky/i.test(start)) return [{ record: parsePsq(start, options), error: null }];
  if (!/^(board\s*$|\d+\s*,)/im.test(start.split(/\r?\n/)[0])) fail(NOT_A_RECORD);
  return [{ record: parseBoardLines(text, options), error: null }];
}

// A record from SGF, .psq or BOARD lines, told apart by their start: the
// first game of an SGF collection.
export function parseRecord(text, options = {}) {
  const [first] = parseGames(text, options);
  if (first.error) throw first.error;
  return first.record;
}

function sgfValue(value) {
  return value.replace(/\\/g, "\\\\").replace(/]/g, "\\]");
}

function point([x, y]) {
  return String.fromCharCode(97 + x) + String.fromCharCode(97 + y);
}

// The entries between BOARD and DONE for the side to move: x,y,1 its own
// stones, x,y,2 the other side's.
export function boardLines(moves, first = BLACK) {
  const colours = coloursOf(moves, first);
  const toMove = colours[moves.length];
  return moves.map(([x, y], i) => x + "," + y + "," + (colours[i] === toMove ? 1 : 2));
}

// A tree of one line: the root with the setup stones and the side to play
// after them, then a node a move.
function lineTree(moves, setup, size = SIZE, first = BLACK) {
  const root = { GM: ["4"], FF: ["4"], CA: ["UTF-8"], SZ: [String(size)] };
  const colours = coloursOf(moves, first);
  const black = moves.slice(0, setup).filter((_, i) => colours[i] === BLACK);
  const white = moves.slice(0, setup).filter((_, i) => colours[i] === WHITE);
  if (black.length) root.AB = black.map(point);
  if (white.length) root.AW = white.map(point);
  if (setup || colours[0] !== BLACK) root.PL = [colours[setup] === BLACK ? "B" : "W"];
  return { nodes: [root, ...moves.slice(setup).map((m, i) => ({ [colours[setup + i] === BLACK ? "B" : "W"]: [point(m)] }))], children: [] };
}

const ANNOTATIONS = ["BM", "DO", "IT", "TE", "V"];

// The SGF of a game: its own tree when it came from one (every node, variation
// and property kept), else a tree of its moves; the rule, the names, the
// result, the comments, the opening's marks and any annotations put on the
// line the game took.
function sgfGame(game) {
  const moves = game.moves;
  const setup = game.setup || 0;
  const rule = game.rule || FREESTYLE;
  let tree = null;
  let path = [];
  let placed = setup;   // the stones the tree places (AB, AW) rather than plays
  if (game.sgf) {
    const taken = sgfRecord(game.sgf.tree, game.sgf.path, { rule });
    const same = taken.setup === setup && taken.moves.length <= moves.length && (taken.first || BLACK) === (game.first || BLACK) &&
      taken.moves.every((m, i) => m.length === moves[i].length && m.every((v, k) => moves[i][k] === v));
    if (same) {
      tree = JSON.parse(JSON.stringify(game.sgf.tree));
      path = game.sgf.path;
      placed = taken.moves.length - sgfLine(tree, path).nodes.filter((props) => props.B || props.W).length;
    }
  }
  if (!tree) tree = lineTree(moves, setup, game.size, game.first);
  const colours = coloursOf(moves, game.first);
  const { nodes } = sgfLine(tree, path);
  // Moves played on beyond the tree's line go at its end.
  let leaf = tree;
  for (let k = 0; leaf.children.length; k++) leaf = leaf.children[Math.min(path[k] || 0, leaf.children.length - 1)];
  let known = placed + nodes.filter((props) => props.B || props.W).length;
  for (; known < moves.length; known++) {
    const props = { [colours[known] === BLACK ? "B" : "W"]: [point(moves[known])] };
    leaf.nodes.push(props);
    nodes.push(props);
  }
  const root = nodes[0];
  // Written as UTF-8 whatever the file said, since that is how it is written.
  root.CA = ["UTF-8"];
  root.RU = [rule];
  if (game.black) root.PB = [game.black];
  if (game.white) root.PW = [game.white];
  if (game.result) root.RE = [game.result.code];
  // The node that holds position n: the last node on the line with n moves played.
  const holder = new Map();
  const opening = new Set();   // the nodes of the opening's moves, marked as a manager marks them
  let n = placed;
  for (const props of nodes) {
    if (props.B || props.W) {
      n++;
      if (n <= setup) opening.add(props);
    }
    holder.set(n, props);
  }
  const comments = game.comments || {};
  const annotations = game.annotations || {};
  for (const props of nodes) delete props.C;
  for (const [position, props] of holder) {
    const note = annotations[position];
    let text = comments[position] || "";
    if (note) {
      for (const ident of ANNOTATIONS) delete props[ident];
      Object.assign(props, Object.fromEntries(Object.entries(note.props).map(([k, v]) => [k, [v]])));
      text = withNote(text, note.comment, note.mark);
    }
    if (text) props.C = [text];
  }
  for (const props of opening) props.C = [props.C ? OPENING + "\n" + props.C[0] : OPENING];
  return sgfText(tree) + "\n";
}

// A comment with a note put in after what people wrote; with a mark, the
// part of an earlier note from its mark on is replaced.
export function withNote(comment, text, mark = null) {
  const own = (mark ? (comment || "").split(mark)[0] : comment || "").replace(/\s+$/, "");
  return own ? own + "\n\n" + text : text;
}

function sgfText(tree) {
  const node = (props) => ";" + Object.entries(props)
    .map(([ident, values]) => ident + values.map((v) => "[" + sgfValue(v) + "]").join("")).join("");
  return "(" + tree.nodes.map(node).join("\n") + tree.children.map(sgfText).join("") + ")";
}

// game: {moves, setup, times, rule, size (SGF's SZ, 20 when left out), black,
// white, result: {code, winner} or null,
// and optionally comments, sgf, footer as a record has them, annotations:
// {n: {props: {IDENT: value}, comment, mark}} for the move that makes position
// n, its comment put in by withNote}.
export function exportRecord(format, game) {
  const moves = game.moves;
  // game.rule: as a record has it; a game without one is freestyle.
  if (format === "psq" && (placedCount(moves) || (game.first || BLACK) !== BLACK)) {
    const colours = coloursOf(moves, game.first);
    const count = (c) => colours.slice(0, placedCount(moves)).filter((k) => k === c).length;
    fail("a .psq holds moves in turn from Black, and this position (" + count(BLACK) + " black and " + count(WHITE) +
      " white stones set up, " + COLOUR[colours[placedCount(moves)]] + " to move) is none they reach; export it as SGF");
  }
  if (format === "psq") {
    // A .psq holds the moves, their times and the players' names; the rest
    // of its footer as it was read, and the rule last, where a reader of
    // the names and the result code after the moves does not meet it.
    const lines = [psqHeader(game.size || SIZE)];
    const setup = game.setup || 0;
    // Every line of a .psq carries a time: an unknown one is written 0, and
    // so is an opening's stone; the first move after the opening (if any) is
    // written at least 1 ms, or it would be read as an opening's stone itself.
    moves.forEach(([x, y], i) => {
      const known = (game.times && game.times[i]) || 0;
      const ms = i < setup ? 0 : i === setup ? Math.max(1, known) : known;
      lines.push((x + 1) + "," + (y + 1) + "," + ms);
    });
    lines.push(game.black || "-", game.white || "-");
    if (game.footer) lines.push(...game.footer);
    // Said, lest a reader guess it from the times.
    if (setup) lines.push("opening " + setup);
    lines.push("rule " + (game.rule || FREESTYLE));
    return lines.join("\n") + "\n";
  }
  if (format === "board") return ["BOARD", ...boardLines(moves, game.first), "DONE"].join("\n") + "\n";
  if (format === "sgf") return sgfGame(game);
  fail("format must be sgf, psq or board");
}

const EXTENSIONS = { sgf: ".sgf", psq: ".psq", board: "-board.txt" };

// A name for an exported file from its players and the day: black-vs-white
// and the date, in lower-case letters, digits and hyphens only, which every
// file system and download folder takes (quorna-vs-you-2026-12-15.sgf).
export function exportName(format, black, white, date) {
  const safe = (name, colour) => String(name || "").normalize("NFKD").replace(/[\u0300-\u036f]/g, "")
    .toLowerCase().replace(/\.exe$/, "").replace(/[^a-z0-9]+/g, "-").slice(0, 40).replace(/^-+|-+$/g, "") || colour;
  const pad = (n) => String(n).padStart(2, "0");
  const day = date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate());
  return safe(black, "black") + "-vs-" + safe(white, "white") + "-" + day + EXTENSIONS[format];
}
