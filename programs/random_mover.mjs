// Seeded chance for the match driver and the soak: a fixed sequence of numbers
// from a seed, and the random mover's choice of an empty cell.
import { EMPTY } from "../board/web/rules.js";

// Numbers in [0, 1) from a 32-bit seed (mulberry32): the same seed, the same games.
export function seeded(seed) {
  let state = seed | 0;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const pick = (list, next) => list[Math.floor(next() * list.length)];

// n different items of list, in the order drawn.
export function sample(list, n, next) {
  const rest = list.slice();
  return Array.from({ length: n }, () => rest.splice(Math.floor(next() * rest.length), 1)[0]);
}

// Every empty cell, x outer and y inner, on a board of any size.
export function emptyCells(board) {
  const cells = [];
  for (let x = 0; x < board.length; x++) for (let y = 0; y < board.length; y++) if (board[x][y] === EMPTY) cells.push([x, y]);
  return cells;
}

export const randomCell = (board, next) => pick(emptyCells(board), next);
