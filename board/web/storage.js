// The page's games in the browser's storage, so that a reload, Back, a
// server's restart or a lost connection loses nothing: each game as JSON in
// localStorage under its id, the list of them with the time each was last
// saved, and in sessionStorage the game of this tab, so that two tabs keep a
// game each. Storage that refuses (a private window, a full quota) leaves
// the game in memory only.
"use strict";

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

  // The stored game of id, checked field by field, or null (a game that
  // fails is set aside, and unreadable says why). The checks are a module
  // of their own, loaded only when there is a game to read, so that a first
  // visit does not carry them.
  async load(id) {
    this.unreadable = null;
    let text = null;
    try {
      text = this.local.getItem(PREFIX + id);
      if (!text) return null;
      const game = JSON.parse(text);
      const { faultOf } = await import("./stored_game.js");
      const why = faultOf(game, id);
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

// The set of exercises being practised, taken up again on a reload
// (practice_store.js keeps the sets).
export const PRACTICE_OPEN = "quorna-practice-open";

export function practiceOpen(local = globalThis.localStorage) {
  try {
    return local.getItem(PRACTICE_OPEN);
  } catch (e) {
    return null;
  }
}
