// A position set up by hand: black and white stones put on and taken off a
// board of a size, and the side to move, until it becomes a game to play on;
// and the page's Set up controls around it. Loaded when first asked for.
"use strict";

import { BLACK, WHITE, EMPTY, SIZE, COLOUR, onBoard } from "./rules.js";
import { GameError } from "./game.js";

const $ = (id) => document.getElementById(id);

// A position set up by hand, stones [{x, y, colour}] with colour to move
// next, as a game's moves and setup: the stones taken in turn from black,
// which is how the engines (BOARD) and the records take a position. A
// position that cannot be taken so is a GameError that says why.
export function setupPosition(stones, colour) {
  const black = stones.filter((s) => s.colour === BLACK);
  const white = stones.filter((s) => s.colour === WHITE);
  const next = black.length > white.length ? WHITE : BLACK;
  if (black.length !== white.length && black.length !== white.length + 1) {
    throw new GameError("a position to play on has as many black stones as white, or one more, as moves in turn make it; " +
      "this one has " + black.length + " black and " + white.length + " white");
  }
  if (colour !== next) {
    throw new GameError("with " + black.length + " black and " + white.length + " white stones " + COLOUR[next] +
      " is to move, as moves in turn make it; add or take away a stone for " + COLOUR[colour] + " to move");
  }
  const moves = [];
  for (let i = 0; i < black.length + white.length; i++) {
    const s = i % 2 === 0 ? black[i >> 1] : white[i >> 1];
    moves.push([s.x, s.y]);
  }
  return { moves, setup: moves.length };
}

export class SetupBoard {
  // stones: [{x, y, colour}] to start from (the position shown), on size.
  constructor(size = SIZE, stones = [], toMove = BLACK) {
    this.size = size;
    this.cells = new Map();
    for (const s of stones) this.cells.set(s.x + "," + s.y, s.colour);
    this.toMove = toMove;
    this.brush = BLACK;
  }

  // A stone of the brush's colour on x,y; the same stone again, or the
  // brush EMPTY, takes it off, so that a mistaken stone goes by a second click.
  put(x, y) {
    if (!onBoard(x, y, this.size)) return;
    const k = x + "," + y;
    if (this.brush === EMPTY || this.cells.get(k) === this.brush) this.cells.delete(k);
    else this.cells.set(k, this.brush);
  }

  clear(size = this.size) {
    this.size = size;
    this.cells.clear();
  }

  // The stones as the board draws them (no move numbers), in a fixed order.
  stones() {
    return [...this.cells].map(([k, colour]) => {
      const [x, y] = k.split(",").map(Number);
      return { x, y, colour, number: null };
    }).sort((a, b) => a.x - b.x || a.y - b.y);
  }

  count(colour) {
    return [...this.cells.values()].filter((c) => c === colour).length;
  }

  // {moves, setup} for a new game, or a GameError saying why not.
  position() {
    return setupPosition(this.stones(), this.toMove);
  }
}

// The Set up controls while a position is set up: the board is the
// SetupBoard's. Hooks: size() the Board choice, play(size, position) a new
// game from it, say(text) the message line, changed(), closed().
export class SetupPanel {
  constructor(board, { size, play, say, changed, closed }) {
    this.board = board;
    this.hooks = { size, play, say, changed, closed };
    this.abort = new AbortController();
    const on = (id, type, handler) => $(id).addEventListener(type, handler, { signal: this.abort.signal });
    board.brush = Number($("setup-brush").value);
    $("setup-to-move").value = String(board.toMove);
    on("setup-brush", "change", () => { board.brush = Number($("setup-brush").value); });
    on("setup-to-move", "change", () => {
      board.toMove = Number($("setup-to-move").value);
      changed();
    });
    // An empty board is a game's start: Black to move.
    on("setup-clear", "click", () => {
      board.clear(size());
      board.toMove = BLACK;
      $("setup-to-move").value = String(BLACK);
      changed();
    });
    on("setup-cancel", "click", () => this.close());
    on("setup-done", "click", () => this.done());
    $("setup-tools").hidden = false;
    $("setup-start").setAttribute("aria-pressed", "true");
  }

  get size() { return this.board.size; }

  put(x, y) {
    this.board.put(x, y);
    this.hooks.changed();
  }

  done() {
    let position;
    try {
      position = this.board.position();
    } catch (e) {
      return this.hooks.say("This position cannot be played on: " + e.message);
    }
    this.close();
    return this.hooks.play(this.board.size, position);
  }

  close() {
    this.abort.abort();
    $("setup-tools").hidden = true;
    $("setup-start").setAttribute("aria-pressed", "false");
    this.hooks.closed();
  }

  // The board while a position is set up, as the page draws a scene: its
  // stones and no marks of a game; words, the status counting them.
  scene() {
    const b = this.board;
    return {
      stones: b.stones(), five: [], last: null, preview: null, colour: BLACK, over: false, size: b.size,
      words: "Setting up a position on " + b.size + " by " + b.size + ": " + b.count(BLACK) + " black and " +
        b.count(WHITE) + " white stones, " + COLOUR[b.toMove] + " to move",
    };
  }
}
