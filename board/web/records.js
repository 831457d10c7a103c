// Game records in the page: SGF, Gomocup's .psq and BOARD lines, read into one
// shape and written back from it, so that names, move times, results and
// setup stones survive an import and an export.
//
// A record: {moves: [[x, y], ...], setup, times, black, white, result, format}
// where the first `setup` moves are setup stones (black and white taken in
// turn, so that the engines, which know only alternating moves, can take the
// position), times[i] is move i's time in ms (null when unknown) and result is
// null or {code, winner (1, 2, 0 for a draw, null unknown), how, text}.
"use strict";

import { SIZE, emptyBoard, fiveThrough, colourOf } from "./rules.js";

const PSQ_HEADER = "Piskvorky 20x20, 11:11, 0";
const HOW = { R: "by resignation", T: "on time", F: "by forfeit" };
// Variations nest; a file of nothing but "(;(;(;..." must not exhaust the stack.
const SGF_DEPTH = 400;

export class RecordError extends Error {}

function fail(message) {
  throw new RecordError(message);
}

// Checks the moves as they would be played and names the first that cannot be,
// in the record's own coordinates (from 1 in a .psq, from 0 elsewhere).
function replay(moves, where, base = 0) {
  const board = emptyBoard();
  moves.forEach(([x, y], i) => {
    if (board[x][y]) fail(where(i) + ": " + (x + base) + "," + (y + base) + " is on an occupied cell");
    board[x][y] = colourOf(i);
    if (fiveThrough(board, x, y).length && i < moves.length - 1) {
      fail(where(i + 1) + ": move " + (i + 2) + " comes after the end of the game (a five)");
    }
  });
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

// ------------------------------------------------------------ .psq

function parsePsq(text) {
  const lines = text.split(/\r?\n/);
  const header = lines[0].trim();
  const size = header.slice("piskvorky".length).split(",")[0].trim();
  if (!/^20(x20)?$/i.test(size)) fail(".psq line 1: board size '" + size + "' is not 20x20");
  const moves = [];
  const times = [];
  const lineOf = [];
  const footer = [];
  lines.slice(1).forEach((line, i) => {
    const number = i + 2;
    const stripped = line.trim();
    if (!stripped && !footer.length) return;
    if (footer.length || !(/^\d/.test(stripped) && stripped.includes(","))) {
      footer.push(stripped);
      return;
    }
    const parts = stripped.split(",").map((p) => p.trim());
    if (!(parts.length === 2 || parts.length === 3) || !parts.every((p) => /^\d+$/.test(p))) {
      fail(".psq line " + number + ": '" + stripped + "' is not x,y,milliseconds");
    }
    const [x, y] = [Number(parts[0]), Number(parts[1])];
    if (x < 1 || x > SIZE || y < 1 || y > SIZE) {
      fail(".psq line " + number + ": " + x + "," + y + " is off the board (1 to " + SIZE + ")");
    }
    moves.push([x - 1, y - 1]);
    times.push(parts.length === 3 ? Number(parts[2]) : null);
    lineOf.push(number);
  });
  replay(moves, (i) => ".psq line " + lineOf[i], 1);
  const names = footer.filter((f) => f && f !== "-" && !/^-?\d+$/.test(f));
  return { moves, setup: 0, times, black: names[0] || "", white: names[1] || "", result: null, format: "psq" };
}

// ------------------------------------------------------------ BOARD lines

function parseBoardLines(text) {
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
    if (x >= SIZE || y >= SIZE) {
      fail("BOARD line " + number + ": " + x + "," + y + " is off the board (0 to " + (SIZE - 1) + ")");
    }
    if (owner !== 1 && owner !== 2) fail("BOARD line " + number + ": the third number " + owner + " is not 1 or 2");
    if (entries.some((e) => e.x === x && e.y === y)) {
      fail("BOARD line " + number + ": " + x + "," + y + " is on an occupied cell");
    }
    entries.push({ x, y, owner, number });
  });
  const own = entries.filter((e) => e.owner === 1);
  const other = entries.filter((e) => e.owner === 2);
  let black;
  let white;
  if (own.length === other.length) [black, white] = [own, other];
  else if (other.length === own.length + 1) [black, white] = [other, own];
  else {
    fail("BOARD line " + (entries.length ? entries[entries.length - 1].number : 0) + ": " + own.length +
      " stones marked 1 and " + other.length + " marked 2 cannot alternate (the side to move has as many " +
      "stones as the other, or one fewer)");
  }
  const moves = entries.map((_, i) => {
    const stone = i % 2 === 0 ? black[i >> 1] : white[i >> 1];
    return [stone.x, stone.y];
  });
  replay(moves, (i) => "BOARD line " + (i % 2 === 0 ? black[i >> 1] : white[i >> 1]).number);
  return { moves, setup: 0, times: moves.map(() => null), black: "", white: "", result: null, format: "board" };
}

// ------------------------------------------------------------ SGF

// The game tree as nested {nodes: [{props: {ID: {values, line}}}], children}.
function sgfTree(text) {
  let i = 0;
  let line = 1;
  const n = text.length;
  const where = () => "SGF line " + line;

  function skipBlanks() {
    while (i < n && /\s/.test(text[i])) {
      if (text[i] === "\n") line++;
      i++;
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

  function node() {
    const props = {};
    skipBlanks();
    while (i < n && /[A-Za-z]/.test(text[i])) {
      const start = line;
      let ident = "";
      while (i < n && /[A-Za-z]/.test(text[i])) {
        if (/[A-Z]/.test(text[i])) ident += text[i];   // old SGF's lower-case letters are ignored
        i++;
      }
      const values = [];
      skipBlanks();
      while (i < n && text[i] === "[") {
        i++;
        let value = "";
        for (;;) {
          if (i >= n) fail("SGF line " + start + ": value of " + ident + " is not closed by ']'");
          const c = text[i];
          if (c === "\\" && i + 1 < n) {
            if (text[i + 1] === "\n") line++;
            value += text[i + 1];
            i += 2;
            continue;
          }
          i++;
          if (c === "]") break;
          if (c === "\n") line++;
          value += c;
        }
        values.push(value);
        skipBlanks();
      }
      if (!values.length) fail("SGF line " + start + ": property " + ident + " has no value");
      if (!props[ident]) props[ident] = { values: [], line: start };
      props[ident].values.push(...values);
    }
    return props;
  }

  skipBlanks();
  if (text[i] !== "(") fail(where() + ": an SGF game starts with '('");
  const tree = gameTree(0);
  skipBlanks();
  if (i < n && text[i] === "(") {
    // A collection of several games: the first one is taken.
  } else if (i < n) fail(where() + ": text after the end of the game");
  return tree;
}

function sgfPoint(value, ident, line) {
  const v = value.trim();
  if (!/^[a-t][a-t]$/.test(v)) {
    fail("SGF line " + line + ": " + ident + "[" + value + "] is not a cell aa..tt" +
      (v === "" || v === "tt" ? " (a pass is no Gomoku move)" : ""));
  }
  return [v.charCodeAt(0) - 97, v.charCodeAt(1) - 97];
}

function parseSgf(text) {
  const record = { moves: [], setup: 0, times: [], black: "", white: "", result: null, format: "sgf" };
  // Of variations, the main line: the first child at every branch.
  const nodes = [];
  for (let tree = sgfTree(text); tree; tree = tree.children[0]) nodes.push(...tree.nodes);
  const setup = { AB: [], AW: [] };
  const played = [];
  const lineOf = [];
  let expect = "B";
  for (const props of nodes) {
    for (const [ident, { values, line }] of Object.entries(props)) {
      const value = values[0];
      if (ident === "SZ" && value.trim() !== String(SIZE)) fail("SGF line " + line + ": board size " + value + " is not " + SIZE);
      else if (ident === "GM" && !["4", "1"].includes(value.trim())) fail("SGF line " + line + ": game type " + value + " is not Gomoku (GM[4])");
      else if (ident === "PB") record.black = value;
      else if (ident === "PW") record.white = value;
      else if (ident === "RE") record.result = resultOf(value);
      else if (ident === "AB" || ident === "AW" || ident === "AE") {
        if (played.length) fail("SGF line " + line + ": setup stones (" + ident + ") after the first move are not supported");
        if (ident === "AE") continue;
        for (const v of values) {
          // A compressed rectangle aa:cc sets every cell of it.
          const [a, b] = v.includes(":") ? v.split(":") : [v, v];
          const [x1, y1] = sgfPoint(a, ident, line);
          const [x2, y2] = sgfPoint(b, ident, line);
          for (let x = Math.min(x1, x2); x <= Math.max(x1, x2); x++) {
            for (let y = Math.min(y1, y2); y <= Math.max(y1, y2); y++) setup[ident].push([x, y]);
          }
        }
      } else if (ident === "B" || ident === "W") {
        if (!played.length) {
          // After setup stones, the colour with fewer stones moves first.
          expect = setup.AB.length > setup.AW.length ? "W" : "B";
        }
        if (ident !== expect) fail("SGF line " + line + ": move " + ident + "[" + value + "] is out of turn: " + expect + " to play");
        played.push(sgfPoint(value, ident, line));
        lineOf.push(line);
        expect = expect === "B" ? "W" : "B";
      }
    }
  }
  const [black, white] = [setup.AB, setup.AW];
  if (black.length !== white.length && black.length !== white.length + 1) {
    fail("SGF: setup stones " + black.length + " black and " + white.length + " white cannot be reached by " +
      "moves in turn from black, which is what the engines play from");
  }
  for (let i = 0; i < black.length + white.length; i++) record.moves.push(i % 2 === 0 ? black[i >> 1] : white[i >> 1]);
  record.setup = record.moves.length;
  record.moves.push(...played);
  record.times = record.moves.map(() => null);
  replay(record.moves, (i) => (i < record.setup ? "SGF setup stone " + (i + 1) : "SGF line " + lineOf[i - record.setup]));
  return record;
}

// ------------------------------------------------------------ both ways

// A record from SGF, .psq or BOARD lines, told apart by their start.
export function parseRecord(text) {
  const start = text.trimStart();
  if (!start) fail("the file is empty");
  if (start.startsWith("(")) return parseSgf(text);
  if (/^piskvorky/i.test(start)) return parsePsq(start);
  return parseBoardLines(text);
}

function sgfText(value) {
  return value.replace(/\\/g, "\\\\").replace(/]/g, "\\]");
}

function point([x, y]) {
  return String.fromCharCode(97 + x) + String.fromCharCode(97 + y);
}

// The entries between BOARD and DONE for the side to move: x,y,1 its own
// stones, x,y,2 the other side's.
export function boardLines(moves) {
  const toMove = colourOf(moves.length);
  return moves.map(([x, y], i) => x + "," + y + "," + (colourOf(i) === toMove ? 1 : 2));
}

// game: {moves, setup, times, black, white, result: {code, winner} or null}.
export function exportRecord(format, game) {
  const moves = game.moves;
  if (format === "psq") {
    const lines = [PSQ_HEADER];
    // Every line of a .psq carries a time: an unknown one is written 0.
    moves.forEach(([x, y], i) => lines.push((x + 1) + "," + (y + 1) + "," + (game.times[i] || 0)));
    lines.push(game.black || "-", game.white || "-");
    return lines.join("\n") + "\n";
  }
  if (format === "board") return ["BOARD", ...boardLines(moves), "DONE"].join("\n") + "\n";
  if (format === "sgf") {
    let head = "(;GM[4]FF[4]SZ[" + SIZE + "]PB[" + sgfText(game.black || "") + "]PW[" + sgfText(game.white || "") + "]";
    if (game.result) head += "RE[" + sgfText(game.result.code) + "]";
    const setup = moves.slice(0, game.setup || 0);
    const black = setup.filter((_, i) => i % 2 === 0);
    const white = setup.filter((_, i) => i % 2 === 1);
    if (black.length) head += "AB" + black.map((m) => "[" + point(m) + "]").join("");
    if (white.length) head += "AW" + white.map((m) => "[" + point(m) + "]").join("");
    const played = moves.slice(game.setup || 0).map((m, i) => {
      const colour = ((game.setup || 0) + i) % 2 === 0 ? "B" : "W";
      return ";" + colour + "[" + point(m) + "]";
    });
    return head + played.join("") + ")\n";
  }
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
