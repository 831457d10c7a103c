// A position set up by hand: black and white stones put on and taken off a
// board of a size, and the side to move, until it becomes a game to play on;
// and the page's Set up controls around it. Loaded when first asked for.
"use strict";

import { BLACK, WHITE, EMPTY, SIZE, COLOUR, onBoard, replay, setupMoves } from "./rules.js";
import { GameError } from "./game.js";

const $ = (id) => document.getElementById(id);

// A position set up by hand, stones [{x, y, colour}] with colour to move
// next, as a game's moves, setup and first (rules.js's setupMoves: any
// stones of either colour, and either side to move). Whether it can be
// played on (a five already, ...) the referee judges when the game begins.
export function setupPosition(stones, colour) {
  const of = (c) => stones.filter((s) => s.colour === c).map((s) => [s.x, s.y]);
  let position;
  try {
    position = setupMoves(of(BLACK), of(WHITE), colour);
  } catch (e) {
    throw new GameError(e.message);
  }
  return { moves: position.moves, setup: position.moves.length, first: position.first };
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

  // {moves, setup, first} for a new game under rule, or a GameError saying
  // why not: the referee's word on it, so that the stones stay to be mended.
  position(rule) {
    const position = setupPosition(this.stones(), this.toMove);
    let played;
    try {
      played = replay(position.moves, rule, this.size, position.first);
    } catch (e) {
      throw new GameError(e.message);
    }
    if (played.result !== null) throw new GameError("the board is full");
    return position;
  }
}

// The Set up controls while a position is set up: the board is the
// SetupBoard's. Hooks: size() the Board choice, rule() the Rule choice, play(size, position) a new
// game from it, say(text) the message line, changed(), closed().
export class SetupPanel {
  constructor(board, { size, rule, play, say, changed, closed }) {
    this.board = board;
    this.hooks = { size, rule, play, say, changed, closed };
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
      position = this.board.position(this.hooks.rule());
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
