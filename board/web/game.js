// A game as the page keeps it: plain data, saved as it is (storage.js). Its
// players (a person, or an engine by name), its rule, moves and their times,
// how many of the first moves are setup stones, the result, an engine's fault,
// the protocol log, and what an imported record said beyond its moves.
//
//   {id, mode: "play" | "watch" | "review", players: {"1": {engine, name}, "2": ...},
//    rule: "freestyle" | "standard" | "renju" (rules.js; a game saved without one
//    is freestyle), size: the board's side, 5 to 22 (a game saved without one is 20),
//    moves: [[x, y]...] (rules.js's placedCount), times: [ms or null...],
//    setup, first (rules.js's; 1 in a game saved without one), to_move, result: null or
//    {winner (0 a draw), five: [[x, y]...], foul: {x, y, reason} when Black lost
//    by a forbidden move under renju}, fault: null or {engine, colour, kind,
//    message, last_line}, log: [{n, engine, dir, line, ms}...], log_count,
//    clock: null or {turn, match, from}, an engine's seconds a move and for
//    all its moves of the game (0: no limit), counted from move `from` (the
//    position a game was started from is no part of its time), as a played
//    or watched game was given,
//    record: null or {black, white, result: {code, winner, how}, timed (its moves
//    carry times), sgf, footer} (records.js's: an SGF's tree and path, a .psq's
//    footer), comments: {n: text}, what people wrote at the position of n moves,
//    and the page's own: shown, the moves it showed, and review: {moves, answer},
//    its review of the game}
"use strict";

import {
  BLACK, WHITE, EMPTY, FREESTYLE, RULES, SIZE, COLOUR, colourAt, coloursOf, isColour, opponent, onBoard, placedCount, replay, RuleError,
  sizeOf, foulResult, foulText,
} from "./rules.js";

const LOG_LINES = 4000;
const LOG_LINE_CHARS = 2000;
// A chatty engine (hundreds of MESSAGE lines a move) would otherwise fill the
// browser's storage with one game; the log keeps its newest lines within this.
export const LOG_CHARS = 200_000;
const logChars = new WeakMap();

export class GameError extends Error {}

// A game's name in storage and in the address: only this browser's games
// share its space, so chance is enough (node 18 has no global crypto).
function newId() {
  let id = "";
  while (id.length < 16) id += Math.floor(Math.random() * 16).toString(16);
  return id;
}

// A new game. play: {engine, person (1 or 2)}; watch: {black, white}; review:
// {record} as records.js reads it. Play and watch may start from moves (a
// position to play on), whose first `setup` are setup stones (and first,
// rules.js's), under rule
// (freestyle unless given) on a board of size (20 unless given), with
// options.clock ({turn, match} in seconds; left out, the manager's own turn
// time and no match time); a review takes its record's rule and size.
export function newGame(mode, options = {}) {
  const { moves = [], setup = 0, times = null, record = null, clock = null } = options;
  const rule = (mode === "review" && record ? record.rule : options.rule) || FREESTYLE;
  if (!RULES.includes(rule)) throw new GameError("the rule must be " + RULES.join(" or ") + ", not " + rule);
  let size;
  try {
    size = sizeOf(mode === "review" && record ? record.size : options.size);
  } catch (e) {
    throw new GameError(e.message);
  }
  const game = {
    id: newId(), mode, players: { 1: { engine: null, name: "" }, 2: { engine: null, name: "" } }, rule, size,
    moves: [], times: [], setup: Math.min(setup, moves.length), first: BLACK, to_move: BLACK, result: null, fault: null,
    log: [], log_count: 0, record: null, comments: {}, clock: null,
  };
  if (clock !== null && mode !== "review") {
    const why = clockFault(clock);
    if (why) throw new GameError(why);
    game.clock = { turn: clock.turn, match: clock.match, from: moves.length };
  }
  if (mode === "play") {
    // Without an engine, two people play on one board, each side by its colour's name.
    const person = options.person === undefined ? BLACK : options.person;
    if (person !== BLACK && person !== WHITE) throw new GameError("person must be 1 (black) or 2 (white)");
    if (options.engine) {
      game.players[person].name = "You";
      game.players[opponent(person)] = { engine: options.engine, name: options.engine };
    }
  } else if (mode === "watch") {
    game.players[BLACK] = { engine: options.black, name: options.black };
    game.players[WHITE] = { engine: options.white, name: options.white };
  } else if (mode === "review") {
    game.players[BLACK].name = record.black;
    game.players[WHITE].name = record.white;
    game.record = {
      black: record.black, white: record.white, result: record.result, timed: record.format === "psq",
      sgf: record.sgf || null, footer: record.footer || null,
    };
    game.comments = { ...(record.comments || {}) };
  } else {
    throw new GameError("mode must be play, watch or review");
  }
  const list = mode === "review" ? record.moves : moves;
  const first = (mode === "review" ? record.first : options.first) || BLACK;
  if (!isColour(first)) throw new GameError("the side to move first must be 1 (black) or 2 (white), not " + first);
  let played;
  try {
    played = replay(list, rule, size, first);
  } catch (e) {
    throw new GameError(e.message);
  }
  if (mode !== "review" && played.result !== null) {
    throw new GameError("that position is already decided; step back to play on");
  }
  const known = mode === "review" ? record.times : times;
  const timeOf = (i) => (known && known[i] !== undefined ? known[i] : null);
  // Stones set up with their colour go on as they are; the moves after them are played.
  const placed = placedCount(list);
  game.first = first;
  game.moves = list.slice(0, placed).map(([x, y, colour]) => [x, y, colour]);
  game.times = game.moves.map((_, i) => timeOf(i));
  game.to_move = colourAt(game.moves, placed, first);
  if (mode === "review") game.result = played.result && placed === list.length ? played.result : null;
  list.slice(placed).forEach(([x, y], k) => place(game, x, y, timeOf(placed + k)));
  game.setup = mode === "review" ? Math.max(record.setup, placed) : Math.max(game.setup, placed);
  return game;
}

// The side of a game's board (a game kept from before sizes is 20 by 20).
export const sizeOfGame = (game) => game.size || SIZE;
// Why a clock cannot be a game's, in words, or "" when it can: a turn time
// above 0 and a match time from 0 (no limit), each at most a day, as a
// tournament manager takes them.
export function clockFault(clock) {
  const seconds = (v, least) => typeof v === "number" && Number.isFinite(v) && v >= least && v <= 86400;
  if (clock === null || typeof clock !== "object") return "a clock is a turn time and a match time";
  if (!seconds(clock.turn, 0) || clock.turn === 0) return "the turn time must be seconds above 0, at most a day";
  if (!seconds(clock.match, 0)) return "the match time must be seconds from 0 (no limit), at most a day";
  if (clock.from !== undefined && !(Number.isInteger(clock.from) && clock.from >= 0)) return "a clock counts from a move";
  return "";
}

// The time the moves of colour took on the game's clock, in ms: those since
// the position it started from, setup stones aside.
export function timeUsed(game, colour) {
  const from = Math.max(game.setup, game.clock && game.clock.from ? game.clock.from : 0);
  let ms = 0;
  const colours = coloursOf(game.moves, game.first);
  game.moves.forEach((m, i) => {
    if (i >= from && colours[i] === colour && typeof game.times[i] === "number") ms += game.times[i];
  });
  return ms;
}

export function board(game) {
  return replay(game.moves, game.rule, sizeOfGame(game), game.first).board;
}

// Puts the stone of the side to move on x,y; the rules judge it. foul: the
// reason quorna-analyse gave for x,y being forbidden to Black under renju
// (the caller asked, rules.foulOf), and the game is White's.
export function place(game, x, y, ms, foul = null) {
  const cells = board(game);
  const size = sizeOfGame(game);
  if (game.result !== null) throw new GameError("the game is over: " + resultText(game));
  if (!onBoard(x, y, size)) throw new GameError(x + "," + y + " is off the board (0 to " + (size - 1) + ")");
  if (cells[x][y] !== EMPTY) throw new GameError(x + "," + y + " is already taken");
  game.moves.push([x, y]);
  game.times.push(ms);
  game.to_move = colourAt(game.moves, game.moves.length, game.first);
  try {
    game.result = replay(game.moves, game.rule, size, game.first).result;
  } catch (e) {
    throw e instanceof RuleError ? new GameError(e.message) : e;
  }
  if (foul && game.result === null) game.result = foulResult([x, y], foul);
}

// The game again from its first keep moves (an undo).
export function keepMoves(game, keep) {
  game.moves = game.moves.slice(0, keep);
  game.times = game.times.slice(0, keep);
  game.setup = Math.min(game.setup, keep);
  game.to_move = colourAt(game.moves, keep, game.first);
  game.result = replay(game.moves, game.rule, sizeOfGame(game), game.first).result;
  game.fault = null;
}

// The person's colour in a game against an engine, else 0 (two people play
// both colours).
export function personColour(game) {
  if (game.mode !== "play") return 0;
  if (game.players[BLACK].engine) return WHITE;
  return game.players[WHITE].engine ? BLACK : 0;
}

// A line of the protocol log: what went to or came from an engine, or a note.
export function note(game, engine, line, dir = "note", ms = null) {
  if (line.length > LOG_LINE_CHARS) line = line.slice(0, LOG_LINE_CHARS) + "... (" + line.length + " characters in all)";
  game.log.push({ n: game.log_count, engine, dir, line, ms });
  let chars = logChars.has(game) ? logChars.get(game) + line.length : game.log.reduce((t, e) => t + e.line.length, 0);
  while (game.log.length > LOG_LINES || (chars > LOG_CHARS && game.log.length > 1)) chars -= game.log.shift().line.length;
  logChars.set(game, chars);
  game.log_count += 1;
}

// The result in words, from a five or a full board, else from an imported
// record's own result (a resignation...), else "".
export function resultText(game) {
  const r = game.result;
  if (r) {
    if (r.winner === EMPTY) return "Draw: the board is full";
    const who = COLOUR[r.winner];
    const player = game.players[r.winner];
    const how = r.foul ? " by Black's foul: " + foulText(r.foul) : " with five in a row";
    if (game.mode === "play" && personColour(game)) {
      return player.engine ? player.engine + " (" + who + ") wins" + how : "You win" + how + " (" + who + ")";
    }
    return who + (player.name ? " (" + player.name + ")" : "") + " wins" + how;
  }
  const told = game.record && game.record.result;
  if (!told) return "";
  if (told.winner === 0) return "Draw";
  if (told.winner === null) return "Result: " + told.code;
  const name = game.players[told.winner].name;
  return COLOUR[told.winner] + (name ? " (" + name + ")" : "") + " wins" + (told.how ? " " + told.how : "");
}

// The result shown: {code, winner, text, five}, or null while the game goes on.
export function result(game) {
  if (game.result) {
    const code = game.result.winner === BLACK ? "B+" : game.result.winner === WHITE ? "W+" : "0";
    return { code, winner: game.result.winner, text: resultText(game), five: game.result.five };
  }
  const told = game.record && game.record.result;
  if (!told) return null;
  return { code: told.code, winner: told.winner, text: resultText(game), five: [] };
}
