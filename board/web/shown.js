// The game on the board: the server's state of it, how far into it the board
// looks, the person's move on its way, what an imported record added (names,
// move times, its result, setup stones), and the list of its moves.
"use strict";

import { resultOf } from "./records.js";

export const COLOUR = { 1: "Black", 2: "White" };
const MARK = { 1: "X", 2: "O" };
const RECORD_KEY = "quorna-board-record-";

export class Game {
  constructor() {
    this.state = null;     // the server's state of the game
    this.shown = 0;        // how many of its moves the board shows
    this.log = [];
    this.logCount = 0;
    this.record = null;    // {setup, times, black, white, result} of an imported record
    this.pending = null;   // [x, y] of the person's move until the server has it
  }

  get id() { return this.state ? this.state.id : null; }
  get length() { return this.state ? this.state.moves.length : 0; }
  get atEnd() { return this.state !== null && this.shown === this.length; }

  take(state, fresh) {
    const wasAtEnd = !this.state || this.shown >= this.length;
    if (fresh || !this.state || this.state.id !== state.id) {
      this.log = [];
      this.logCount = 0;
      this.record = loadRecord(state.id);
    }
    for (const entry of state.log) if (entry.n >= this.logCount) this.log.push(entry);
    this.logCount = state.log_count;
    const before = this.state;
    this.state = state;
    this.pending = null;
    if (fresh || !before || before.id !== state.id) this.shown = state.mode === "review" ? this.setup : state.moves.length;
    else if (wasAtEnd || this.shown > state.moves.length) this.shown = state.moves.length;
  }

  clear() {
    this.state = null;
    this.shown = 0;
    this.log = [];
    this.logCount = 0;
    this.record = null;
    this.pending = null;
  }

  keepRecord(record) {
    this.record = { setup: record.setup, times: record.times, black: record.black, white: record.white,
      result: record.result };
    try {
      sessionStorage.setItem(RECORD_KEY + this.id, JSON.stringify(this.record));
    } catch (e) {
      // private windows may refuse storage: the record's extras last until reload
    }
  }

  forget(id) {
    try { sessionStorage.removeItem(RECORD_KEY + id); } catch (e) { /* nothing kept */ }
  }

  get setup() { return this.record ? this.record.setup : 0; }

  time(i) {
    const t = this.record && this.record.times ? this.record.times[i] : null;
    if (t !== null && t !== undefined) return t;
    return this.state && this.state.times[i] ? this.state.times[i] : null;
  }

  times() { return this.state.moves.map((_, i) => this.time(i) || 0); }

  name(colour) {
    if (!this.state) return COLOUR[colour];
    const p = this.state.players[String(colour)];
    const fromRecord = this.record ? (colour === 1 ? this.record.black : this.record.white) : "";
    return p.engine || fromRecord || p.name || "";
  }

  playerName(colour) { return this.name(colour) || COLOUR[colour]; }

  personColour() {
    const s = this.state;
    if (!s || s.mode !== "play") return 0;
    return s.players["1"].engine ? 2 : 1;
  }

  // Whose move the engine is making now, if any.
  thinking() {
    const s = this.state;
    if (!s) return null;
    if (this.pending) return s.players[String(3 - s.to_move)].engine || null;
    if (s.mode !== "play" || s.result || s.fault) return null;
    return s.players[String(s.to_move)].engine || null;
  }

  // The result: a five the server saw, or the record's own (a resignation...).
  result() {
    const s = this.state;
    if (!s) return null;
    if (s.result) {
      const code = s.result.winner === 1 ? "B+" : s.result.winner === 2 ? "W+" : "0";
      // An imported game's players are named by its record, which the server has not seen.
      const text = s.mode === "review" && s.result.winner
        ? resultText({ winner: s.result.winner, how: "with five in a row" }, this) : s.result.text;
      return { code, winner: s.result.winner, text, five: s.result.five };
    }
    const r = this.record && this.record.result;
    if (!r) return null;
    const full = resultOf(r.code);
    return { code: r.code, winner: full.winner, text: resultText(full, this), five: [] };
  }

  // The stones the board shows, the person's pending move among them.
  stones() {
    if (!this.state) return [];
    const list = this.state.moves.slice(0, this.shown).map(([x, y], i) => ({
      x, y, colour: i % 2 === 0 ? 1 : 2, number: i < this.setup ? null : i + 1 - this.setup, pending: false,
    }));
    if (this.pending && this.atEnd) {
      const [x, y] = this.pending;
      list.push({ x, y, colour: this.state.moves.length % 2 === 0 ? 1 : 2, number: this.length + 1 - this.setup, pending: true });
    }
    return list;
  }

  positionMoves() { return this.state ? this.state.moves.slice(0, this.shown) : []; }

  statusText() {
    const g = this.state;
    if (!g) return "Start a game, watch two engines, or import a game.";
    const result = this.result();
    const thinking = this.thinking();
    if (thinking && this.atEnd) return thinking + " is thinking…";
    if (result && this.atEnd) return result.text;
    if (g.mode === "review") {
      return "Imported game: move " + (this.shown - this.setup) + " of " + (g.moves.length - this.setup) +
        (result ? " (" + result.text + ")" : "") + "; step with ← and →";
    }
    if (g.fault) return this.playerName(g.fault.colour) + " failed";
    if (this.shown < g.moves.length) return "Move " + this.shown + " of " + g.moves.length + " (press End to return)";
    const who = g.players[String(g.to_move)];
    if (g.mode === "play") return "Your move (" + COLOUR[g.to_move] + ")";
    return COLOUR[g.to_move] + " (" + who.engine + ") to move";
  }

  playersText() {
    if (!this.state) return "";
    return [1, 2].map((c) => MARK[c] + " " + COLOUR[c] + ": " + (this.name(c) || "?")).join(" · ");
  }
}

function resultText(r, game) {
  if (r.winner === 0) return "Draw";
  if (r.winner === null) return "Result: " + r.code;
  const name = game.name(r.winner);
  return COLOUR[r.winner] + (name ? " (" + name + ")" : "") + " wins" + (r.how ? " " + r.how : "");
}

function loadRecord(id) {
  try {
    const text = sessionStorage.getItem(RECORD_KEY + id);
    return text ? JSON.parse(text) : null;
  } catch (e) {
    return null;
  }
}

// The list of moves, kept in step item by item.
export class MoveList {
  constructor(list, onPick) {
    this.list = list;
    this.onPick = onPick;
    this.gameId = null;
    this.current = null;
    list.addEventListener("click", (event) => {
      const item = event.target.closest("li");
      if (item) onPick(Number(item.dataset.index));
    });
  }

  render(game) {
    const s = game.state;
    const moves = s ? s.moves : [];
    if (this.gameId !== game.id) {
      this.list.replaceChildren();
      this.gameId = game.id;
      this.current = null;
    }
    const items = this.list.children;
    while (items.length > moves.length) this.list.lastChild.remove();
    for (let i = 0; i < moves.length; i++) {
      const [x, y] = moves[i];
      const ms = game.time(i);
      const setup = i < game.setup;
      const text = (setup ? "setup " : "") + MARK[i % 2 === 0 ? 1 : 2] + " " + x + "," + y +
        (ms !== null ? "  " + ms + " ms" : "");
      let item = items[i];
      if (!item) {
        item = document.createElement("li");
        item.dataset.index = i + 1;
        this.list.appendChild(item);
      }
      if (item.textContent !== text) item.textContent = text;
      item.classList.toggle("setup", setup);
    }
    const current = items[game.shown - 1] || null;
    if (current !== this.current) {
      if (this.current) this.current.classList.remove("current");
      if (current) {
        current.classList.add("current");
        // Scrolls the list only: the page stays where the person put it.
        const list = this.list;
        const top = current.offsetTop;
        if (top < list.scrollTop) list.scrollTop = top;
        else if (top + current.offsetHeight > list.scrollTop + list.clientHeight) {
          list.scrollTop = top + current.offsetHeight - list.clientHeight;
        }
      }
      this.current = current;
    }
  }
}
