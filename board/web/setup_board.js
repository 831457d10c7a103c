// A position set up by hand: black and white stones put on and taken off a
// board of a size, and the side to move, until it becomes a game to play on
// (game.js's setupPosition takes it from here).
"use strict";

import { BLACK, WHITE, EMPTY, SIZE, onBoard } from "./rules.js";
import { setupPosition } from "./game.js";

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

export { BLACK, WHITE, EMPTY };
