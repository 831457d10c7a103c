// The checks of a game read back from the browser's storage, field by
// field, so that a stored game that is broken (by hand, by another version,
// by a full disk) is set aside with its reason rather than stick the page.
"use strict";

import { RULES, FREESTYLE, SIZE, MIN_SIZE, MAX_SIZE, BLACK, colourAt, isColour, onBoard, placedCount, replay } from "./rules.js";
import { clockFault } from "./game.js";

const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const isText = (v) => typeof v === "string";
const orNull = (v, check) => v === null || v === undefined || check(v);
const isPairs = (v, size = SIZE) => Array.isArray(v) && v.every((m) => Array.isArray(m) && m.length === 2 && onBoard(m[0], m[1], size));
// A game's moves: its setup stones with their colour, [x, y, 1 or 2], then cells.
const isMoves = (v, size) => Array.isArray(v) && v.every((m) => Array.isArray(m)) &&
  isPairs(v.slice(placedCount(v)), size) && v.slice(0, placedCount(v)).every((m) => onBoard(m[0], m[1], size) && isColour(m[2]));
const isTree = (t) => isObject(t) && Array.isArray(t.nodes) && Array.isArray(t.children) &&
  t.nodes.every((p) => isObject(p) && Object.values(p).every((vs) => Array.isArray(vs) && vs.length && vs.every(isText))) &&
  t.children.every(isTree);

// Why a stored game cannot be taken up, in words, or "" when it can.
export function faultOf(g, id) {
  if (!isObject(g) || g.id !== id) return "it is not a game";
  if (!["play", "watch", "review"].includes(g.mode)) return "its mode is not play, watch or review";
  if (!isObject(g.players) || ![1, 2].every((c) => isObject(g.players[c]) && orNull(g.players[c].engine, isText) &&
    orNull(g.players[c].name, isText))) return "its players are not two named sides";
  if (g.rule === undefined) g.rule = FREESTYLE;
  if (!RULES.includes(g.rule)) return "its rule is not " + RULES.join(" or ");
  if (g.size === undefined) g.size = SIZE;
  if (!Number.isInteger(g.size) || g.size < MIN_SIZE || g.size > MAX_SIZE) return "its board size is not " + MIN_SIZE + " to " + MAX_SIZE;
  if (!isMoves(g.moves, g.size)) return "its moves are not cells x,y on the board";
  // A game kept from before positions set up with any stones: Black moves first.
  if (g.first === undefined) g.first = BLACK;
  if (!isColour(g.first)) return "its side to move after the setup is not 1 or 2";
  let played;
  try {
    played = replay(g.moves, g.rule, g.size, g.first);
  } catch (e) {
    return "its moves cannot be played: " + e.message;
  }
  if (!Array.isArray(g.times) || g.times.length !== g.moves.length || !g.times.every((t) => orNull(t, Number.isFinite))) {
    return "its move times do not match its moves";
  }
  if (!Number.isInteger(g.setup) || g.setup < placedCount(g.moves) || g.setup > g.moves.length) {
    return "its setup stones are not among its moves";
  }
  if (g.to_move !== colourAt(g.moves, g.moves.length, g.first)) return "its side to move is not 1 or 2 as the moves say";
  const r = g.result;
  // A foul is the one result the moves alone do not decide: its last move's.
  const last = g.moves[g.moves.length - 1];
  const foul = (f) => isObject(f) && isText(f.reason) && Boolean(last) && f.x === last[0] && f.y === last[1] &&
    g.rule === "renju" && colourAt(g.moves, g.moves.length - 1, g.first) === BLACK;
  if (!orNull(r, (v) => isObject(v) && [0, 1, 2].includes(v.winner) && isPairs(v.five, g.size) && orNull(v.foul, foul)) ||
    Boolean(r) !== (Boolean(played.result) || Boolean(r && r.foul && !played.result))) return "its result is not what its moves decide";
  if (!orNull(g.fault, (f) => isObject(f) && isText(f.engine) && isText(f.message))) return "its engine's fault cannot be read";
  if (!Array.isArray(g.log) || !g.log.every((e) => isObject(e) && isText(e.line) && isText(e.engine) && Number.isInteger(e.n)) ||
    !Number.isInteger(g.log_count)) return "its log cannot be read";
  if (!orNull(g.record, (rec) => isObject(rec) && orNull(rec.sgf, (sgf) => isObject(sgf) && isTree(sgf.tree) &&
    Array.isArray(sgf.path) && sgf.path.every(Number.isInteger)))) return "its record's SGF tree is broken";
  if (!orNull(g.clock, (c) => !clockFault(c))) return "its clock is not a turn time and a match time";
  if (!orNull(g.comments, (c) => isObject(c) && Object.values(c).every(isText))) return "its comments cannot be read";
  return "";
}
