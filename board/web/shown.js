// What the page shows of its game: how far into it the board looks, the
// person's move on its way, the status and players in words, and the list of
// moves. The game itself is game.js's data; its manager says who thinks.
"use strict";

import { personColour, result as resultOf, resultText } from "./game.js";
import { BLACK, COLOUR, FREESTYLE, SIZE, colourAt, coloursOf } from "./rules.js";
import { moveTime } from "./format.js";
import { sideNames } from "./words.js";

export class Shown {
  constructor() {
    this.state = null;     // the game (game.js), or null
    this.manager = null;
    this.shown = 0;        // how many of its moves the board shows
    this.seen = 0;         // its length when last followed
  }

  get id() { return this.state ? this.state.id : null; }
  get length() { return this.state ? this.state.moves.length : 0; }
  get atEnd() { return this.state !== null && this.shown === this.length; }
  get setup() { return this.state ? this.state.setup : 0; }
  get first() { return this.state ? this.state.first || BLACK : BLACK; }
  get log() { return this.state ? this.state.log : []; }
  get logCount() { return this.state ? this.state.log_count : 0; }

  take(game, manager) {
    this.state = game;
    this.manager = manager;
    // The move shown when the game was last kept (a reload), else the
    // start of an imported game and the end of any other.
    const kept = game.shown;
    this.shown = Number.isInteger(kept) && kept >= game.setup && kept <= game.moves.length ? kept
      : game.mode === "review" ? game.setup : game.moves.length;
    this.seen = game.moves.length;
  }

  // After a change of the game: the board follows it when it showed the end.
  follow() {
    const length = this.length;
    if (this.shown === this.seen || this.shown > length) this.shown = length;
    this.seen = length;
  }

  clear() {
    this.state = this.manager = null;
    this.shown = this.seen = 0;
  }

  time(i) {
    const t = this.state ? this.state.times[i] : null;
    return t === null || t === undefined ? null : t;
  }

  times() { return this.state.moves.map((_, i) => this.time(i)); }

  name(colour) {
    if (!this.state) return COLOUR[colour];
    const p = this.state.players[colour];
    return p.engine || p.name || "";
  }

  playerName(colour) { return this.name(colour) || COLOUR[colour]; }

  // The engine asked for a move now, if any.
  thinking() {
    return this.manager ? this.manager.thinking() : null;
  }

  result() {
    return this.state ? resultOf(this.state) : null;
  }

  // The stones the board shows.
  stones() {
    if (!this.state) return [];
    const colours = coloursOf(this.state.moves, this.first);
    return this.state.moves.slice(0, this.shown).map(([x, y], i) => ({
      x, y, colour: colours[i], number: i < this.setup ? null : i + 1 - this.setup,
    }));
  }

  positionMoves() { return this.state ? this.state.moves.slice(0, this.shown) : []; }

  // The colour of stone i (i = the stones shown: the side to move there).
  colour(i) { return this.state ? colourAt(this.state.moves, i, this.first) : colourAt([], i); }

  statusText() {
    const g = this.state;
    if (!g) return "Start a game, watch two engines, or import a game.";
    const result = this.result();
    const thinking = this.thinking();
    if (thinking && this.atEnd) return thinking + " is thinking…";
    if (result && this.atEnd) return result.text;
    if (g.mode === "review") {
      return "Imported game: move " + (this.shown - this.setup) + " of " + (g.moves.length - this.setup) +
        (result ? " (" + resultText(g) + ")" : "");
    }
    if (g.fault) return this.playerName(g.fault.colour) + " failed";
    const who = g.players[g.to_move];
    // Two people at one board: the side to move by its colour.
    const twoPeople = g.mode === "play" && !who.engine && !personColour(g);
    const next = g.mode === "play" ? (who.engine ? who.engine + " to move" : twoPeople ? COLOUR[g.to_move] + " to move"
      : "Your move (" + COLOUR[g.to_move] + ")")
      : COLOUR[g.to_move] + " (" + who.engine + ") to move";
    if (this.shown < g.moves.length) {
      const at = "Move " + (this.shown - this.setup) + " of " + (g.moves.length - this.setup);
      // Engines play on while an earlier move is shown: the game is not over.
      if (g.mode === "watch" || thinking) return at + " shown; the game goes on: " + (thinking ? thinking + " is thinking" : next);
      return at + " (not the last)";
    }
    return next;
  }

  playersText() {
    if (!this.state) return "";
    // The stones' colours with the names the page calls the sides by.
    const names = sideNames(this.state);
    return [1, 2].map((c) => COLOUR[c] + (names[c] === COLOUR[c] ? "" : ": " + names[c].replace(" (" + COLOUR[c] + ")", "")))
      .join(" · ") +
      " · " + (this.state.rule || FREESTYLE) + " rule" +
      (this.state.size && this.state.size !== SIZE ? " · " + this.state.size + " by " + this.state.size : "");
  }
}

// The time move i took as the move list shows it: format.js's form where it
// was measured, "time unknown" where it should have been (an engine's move, a
// .psq line without one), "" where nothing measures it (a person's move, a
// setup stone, SGF and BOARD lines).
export function timeText(game, i) {
  if (i < game.setup) return "";
  const t = game.times[i];
  const measured = game.mode === "review" ? Boolean(game.record && game.record.timed)
    : Boolean(game.players[colourAt(game.moves, i, game.first)].engine);
  if (typeof t !== "number" && !measured) return "";
  return typeof t === "number" ? moveTime(t) : "time unknown";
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

  render(shown) {
    const s = shown.state;
    const moves = s ? s.moves : [];
    if (this.gameId !== shown.id) {
      this.list.replaceChildren();
      this.gameId = shown.id;
      this.current = null;
    }
    const colours = s ? coloursOf(moves, s.first) : [];
    const items = this.list.children;
    while (items.length > moves.length) this.list.lastChild.remove();
    for (let i = 0; i < moves.length; i++) {
      const [x, y] = moves[i];
      const time = timeText(s, i);
      const setup = i < shown.setup;
      const text = (setup ? "setup " : "") + COLOUR[colours[i]] + " " + x + "," + y + (time ? "  " + time : "");
      let item = items[i];
      if (!item) {
        item = document.createElement("li");
        item.dataset.index = i + 1;
        this.list.appendChild(item);
      }
      if (item.textContent !== text) item.textContent = text;
      item.classList.toggle("setup", setup);
      // Setup stones carry no number: moves count from the first move.
      if (setup) item.removeAttribute("value");
      else item.value = i + 1 - shown.setup;
    }
    const current = items[shown.shown - 1] || null;
    if (current !== this.current) {
      if (this.current) this.current.classList.remove("current");
      // The page stays where the person put it: the list does not scroll of its own.
      if (current) current.classList.add("current");
      this.current = current;
    }
  }
}
