// The page's games in the browser's storage, so that a reload, Back, a
// server's restart or a lost connection loses nothing: each game as JSON in
// localStorage under its id, the list of them with the time each was last
// saved, and in sessionStorage the game of this tab, so that two tabs keep a
// game each. Storage that refuses (a private window, a full quota) leaves
// the game in memory only.
"use strict";

import { RULES, FREESTYLE, colourOf, onBoard, replay } from "./rules.js";
import { sgfRecord } from "./records.js";

const PREFIX = "quorna-game-";
const INDEX = "quorna-games";
const CURRENT = "quorna-current-game";
// A game that cannot be read goes here, out of the list, for a look by hand.
const ASIDE = "quorna-unreadable-";
// The games listed; the oldest beyond them go. A full quota drops none: the
// game that does not fit stays on the page only.
const KEEP_GAMES = 30;

export class GameStore {
  constructor(local = globalThis.localStorage, session = globalThis.sessionStorage) {
    this.local = local;
    this.session = session;
    this.unsaved = () => {};   // (game): a save the storage refused
    this.unreadable = null;    // why the last game loaded was set aside
  }

  index() {
    try {
      const list = JSON.parse(this.local.getItem(INDEX) || "[]");
      return Array.isArray(list) ? list.filter((e) => e && typeof e.id === "string") : [];
    } catch (e) {
      return [];
    }
  }

  save(game) {
    const list = this.index().filter((entry) => entry.id !== game.id);
    list.push({ id: game.id, saved: Date.now() });
    try {
      this.local.setItem(PREFIX + game.id, stored(game));
      this.local.setItem(INDEX, JSON.stringify(list.slice(-KEEP_GAMES)));
      this.session.setItem(CURRENT, game.id);
    } catch (e) {
      this.unsaved(game);
      return false;
    }
    for (const entry of list.slice(0, -KEEP_GAMES)) this.drop(entry.id);
    return true;
  }

  drop(id) {
    try {
      this.local.removeItem(PREFIX + id);
    } catch (e) {
      // nothing kept
    }
  }

  load(id) {
    this.unreadable = null;
    let text = null;
    try {
      text = this.local.getItem(PREFIX + id);
      if (!text) return null;
      const game = JSON.parse(text);
      const why = fault(game, id);
      if (!why) return restored(game);
      this.unreadable = why;
    } catch (e) {
      this.unreadable = text === null ? null : "it is not JSON";
      if (text === null) return null;
    }
    try {
      this.local.setItem(ASIDE + id, text);
      this.drop(id);
    } catch (e) {
      // no room to move it: it stays, out of the list
    }
    try {
      this.local.setItem(INDEX, JSON.stringify(this.index().filter((entry) => entry.id !== id)));
    } catch (e) {
      // the list stays
    }
    return null;
  }

  // The id of this tab's game, or null.
  current() {
    try {
      return this.session.getItem(CURRENT);
    } catch (e) {
      return null;
    }
  }

  forgetCurrent() {
    try {
      this.session.removeItem(CURRENT);
    } catch (e) {
      // nothing kept
    }
  }
}

// An imported SGF's comments are in its tree as well: the game's own
// comments are kept where they differ from the tree's (a person's edits; ""
// one deleted), so that a long comment is stored once.
function treeComments(game) {
  const sgf = game.record && game.record.sgf;
  try {
    return sgf ? sgfRecord(sgf.tree, sgf.path, { rule: game.rule }).comments : {};
  } catch (e) {
    return {};
  }
}

function stored(game) {
  const tree = treeComments(game);
  const own = game.comments || {};
  const comments = {};
  for (const n of new Set([...Object.keys(tree), ...Object.keys(own)])) {
    if (own[n] !== tree[n]) comments[n] = own[n] || "";
  }
  return JSON.stringify({ ...game, comments });
}

function restored(game) {
  const comments = { ...treeComments(game), ...game.comments };
  for (const n of Object.keys(comments)) if (!comments[n]) delete comments[n];
  game.comments = comments;
  return game;
}

const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const isText = (v) => typeof v === "string";
const orNull = (v, check) => v === null || v === undefined || check(v);
const isPairs = (v) => Array.isArray(v) && v.every((m) => Array.isArray(m) && m.length === 2 && onBoard(m[0], m[1]));
const isTree = (t) => isObject(t) && Array.isArray(t.nodes) && Array.isArray(t.children) &&
  t.nodes.every((p) => isObject(p) && Object.values(p).every((vs) => Array.isArray(vs) && vs.length && vs.every(isText))) &&
  t.children.every(isTree);

// Why a stored game cannot be taken up, in words, or "" when it can.
function fault(g, id) {
  if (!isObject(g) || g.id !== id) return "it is not a game";
  if (!["play", "watch", "review"].includes(g.mode)) return "its mode is not play, watch or review";
  if (!isObject(g.players) || ![1, 2].every((c) => isObject(g.players[c]) && orNull(g.players[c].engine, isText) &&
    orNull(g.players[c].name, isText))) return "its players are not two named sides";
  if (g.rule === undefined) g.rule = FREESTYLE;
  if (!RULES.includes(g.rule)) return "its rule is not " + RULES.join(" or ");
  if (!isPairs(g.moves)) return "its moves are not cells x,y on the board";
  let played;
  try {
    played = replay(g.moves, g.rule);
  } catch (e) {
    return "its moves cannot be played: " + e.message;
  }
  if (!Array.isArray(g.times) || g.times.length !== g.moves.length || !g.times.every((t) => orNull(t, Number.isFinite))) {
    return "its move times do not match its moves";
  }
  if (!Number.isInteger(g.setup) || g.setup < 0 || g.setup > g.moves.length) return "its setup stones are not among its moves";
  if (g.to_move !== colourOf(g.moves.length)) return "its side to move is not 1 or 2 as the moves say";
  const r = g.result;
  if (!orNull(r, (v) => isObject(v) && [0, 1, 2].includes(v.winner) && isPairs(v.five)) ||
    Boolean(r) !== Boolean(played.result)) return "its result is not what its moves decide";
  if (!orNull(g.fault, (f) => isObject(f) && isText(f.engine) && isText(f.message))) return "its engine's fault cannot be read";
  if (!Array.isArray(g.log) || !g.log.every((e) => isObject(e) && isText(e.line) && isText(e.engine) && Number.isInteger(e.n)) ||
    !Number.isInteger(g.log_count)) return "its log cannot be read";
  if (!orNull(g.record, (rec) => isObject(rec) && orNull(rec.sgf, (sgf) => isObject(sgf) && isTree(sgf.tree) &&
    Array.isArray(sgf.path) && sgf.path.every(Number.isInteger)))) return "its record's SGF tree is broken";
  if (!orNull(g.comments, (c) => isObject(c) && Object.values(c).every(isText))) return "its comments cannot be read";
  return "";
}

// The progress through each set of exercises: the numbers (from 0) of the
// exercises solved, under the set's key (practice.js's setKey), in
// localStorage, so that a set opened again goes on where it was left.
const PRACTICE = "quorna-practice-";

export class PracticeStore {
  constructor(local = globalThis.localStorage) {
    this.local = local;
  }

  solved(key) {
    try {
      const list = JSON.parse(this.local.getItem(PRACTICE + key) || "[]");
      return new Set(Array.isArray(list) ? list.filter(Number.isInteger) : []);
    } catch (e) {
      return new Set();
    }
  }

  solve(key, n) {
    const done = this.solved(key);
    done.add(n);
    try {
      this.local.setItem(PRACTICE + key, JSON.stringify([...done].sort((a, b) => a - b)));
    } catch (e) {
      // progress kept for this visit only
    }
    return done;
  }
}
