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

// The progress through each set of exercises, in localStorage under the
// set's key (practice.js's setKey), so that a set opened again goes on where
// it was left: the exercises solved (their numbers, from 0), each one's place
// in the spaced repetition (plan: {n: {box, due}}), how many exercises were
// begun (step), the one being solved (index), and the set itself (name and
// exercises), so that a reload takes it up again; OPEN names the set being
// practised. A refused write (a full quota) deletes nothing of anyone's:
// the set's exercises are left out and the progress alone tried, else the
// progress stays for this visit only.
const PRACTICE = "quorna-practice-";
const OPEN = "quorna-practice-open";

const fresh = () => ({ solved: new Set(), plan: {}, step: 0, index: null, name: "", exercises: null });

export class PracticeStore {
  constructor(local = globalThis.localStorage) {
    this.local = local;
  }

  // The progress of the set of key; an older store's list of solved numbers is read as such.
  progress(key) {
    let kept;
    try {
      kept = JSON.parse(this.local.getItem(PRACTICE + key) || "null");
    } catch (e) {
      kept = null;
    }
    const out = fresh();
    const solved = Array.isArray(kept) ? kept : kept && Array.isArray(kept.solved) ? kept.solved : [];
    out.solved = new Set(solved.filter(Number.isInteger));
    if (!kept || Array.isArray(kept)) return out;
    if (kept.plan && typeof kept.plan === "object") {
      for (const [n, e] of Object.entries(kept.plan)) {
        if (e && Number.isInteger(e.box) && Number.isFinite(e.due)) out.plan[n] = { box: e.box, due: e.due };
      }
    }
    if (Number.isInteger(kept.step)) out.step = kept.step;
    if (Number.isInteger(kept.index)) out.index = kept.index;
    if (typeof kept.name === "string") out.name = kept.name;
    if (Array.isArray(kept.exercises)) out.exercises = kept.exercises;
    return out;
  }

  // Keeps progress (progress()'s shape) under key; false when only this visit keeps it.
  keep(key, progress) {
    const entry = { solved: [...progress.solved].sort((a, b) => a - b), plan: progress.plan, step: progress.step,
      index: progress.index, name: progress.name };
    for (const withSet of [true, false]) {
      try {
        this.local.setItem(PRACTICE + key, JSON.stringify(withSet ? { ...entry, exercises: progress.exercises } : entry));
        return true;
      } catch (e) {
        // tried again without the exercises, which are the bulk
      }
    }
    return false;
  }

  // The key of the set being practised, or null.
  open() {
    try {
      return this.local.getItem(OPEN);
    } catch (e) {
      return null;
    }
  }

  setOpen(key) {
    try {
      if (key === null) this.local.removeItem(OPEN);
      else this.local.setItem(OPEN, key);
    } catch (e) {
      // practice not taken up again after a reload
    }
  }
}
