// The page's games in the browser's storage, so that a reload, Back, a
// server's restart or a lost connection loses nothing: each game as JSON in
// localStorage under its id, the list of them with the time each was last
// saved, and in sessionStorage the game of this tab, so that two tabs keep a
// game each. Storage that refuses (a private window, a full quota) leaves
// the game in memory only.
"use strict";

const PREFIX = "quorna-game-";
const INDEX = "quorna-games";
const CURRENT = "quorna-current-game";
// The games kept; older ones make room.
const KEEP_GAMES = 30;

export class GameStore {
  constructor(local = globalThis.localStorage, session = globalThis.sessionStorage) {
    this.local = local;
    this.session = session;
  }

  index() {
    try {
      const list = JSON.parse(this.local.getItem(INDEX) || "[]");
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  save(game) {
    const list = this.index().filter((entry) => entry.id !== game.id);
    list.push({ id: game.id, saved: Date.now() });
    while (list.length > KEEP_GAMES) this.drop(list.shift().id);
    const text = JSON.stringify(game);
    // A full quota makes room from the oldest games; the game shown goes last.
    for (;;) {
      try {
        this.local.setItem(PREFIX + game.id, text);
        this.local.setItem(INDEX, JSON.stringify(list));
        this.session.setItem(CURRENT, game.id);
        return true;
      } catch (e) {
        if (list.length <= 1) return false;
        this.drop(list.shift().id);
      }
    }
  }

  drop(id) {
    try {
      this.local.removeItem(PREFIX + id);
    } catch (e) {
      // nothing kept
    }
  }

  load(id) {
    try {
      const text = this.local.getItem(PREFIX + id);
      const game = text ? JSON.parse(text) : null;
      return game && game.id === id && Array.isArray(game.moves) ? game : null;
    } catch (e) {
      return null;
    }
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
