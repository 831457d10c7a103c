// What Quorna's numbers mean, in words: the shapes it counts, the fixed colour
// scale of cell values, the score, and a cell's value taken apart shape by
// shape. Pure functions of quorna-analyse's answer.
"use strict";

export const SHAPES = [
  { code: "B5", name: "five", a: "a five" },
  { code: "A4", name: "open four", a: "an open four" },
  { code: "B4", name: "four", a: "a four" },
  { code: "A3", name: "open three", a: "an open three" },
  { code: "B3", name: "three", a: "a three" },
  { code: "A2", name: "open two", a: "an open two" },
  { code: "B2", name: "two", a: "a two" },
];
// The engine's weights, for an answer that does not carry its own.
export const WEIGHTS = [1000000, 10000, 350, 350, 100, 100, 20];
export const SIDE = { 1: { mark: "X", name: "Cross" }, 2: { mark: "O", name: "Nought" } };

export const fmt = (v) => (v < 0 ? "−" : "") + Math.abs(v).toLocaleString("en-US");
const signed = (v) => (v < 0 ? "− " : "+ ") + Math.abs(v).toLocaleString("en-US");

// The colour scale: fixed bands of what a stone on a cell adds to the score
// of the side to move (the cell's value minus the position's score), the same
// in every position, so that a colour means the same from one move to the
// next. Warm is a gain; a cell that changes no shape keeps the board's wood.
// A band starts a little below its shape's weight, since a new shape uses up
// the weaker one it grew from (an open three becoming an open four gains
// 10,000 - 350).
export const BANDS = [
  { min: 500000, colour: "#a50026", text: "500,000 and more: makes a five" },
  { min: 5000, colour: "#d73027", text: "5,000 to 499,999: an open four, made or stopped" },
  { min: 1000, colour: "#f46d43", text: "1,000 to 4,999: several fours or open threes" },
  { min: 250, colour: "#fdae61", text: "250 to 999: a four or an open three" },
  { min: 80, colour: "#fee090", text: "80 to 249: a three or an open two" },
  { min: 1, colour: "#ffffbf", text: "1 to 79: twos" },
  { min: 0, colour: "#e2bf73", text: "0: changes no shape" },
  { min: -79, colour: "#abd9e9", text: "−1 to −79: a small loss" },
  { min: -Infinity, colour: "#4575b4", text: "−80 and less: a loss" },
];

export function band(gain) {
  return BANDS.find((b) => gain >= b.min);
}

export function colourOf(gain) {
  return band(gain).colour;
}

function weightsOf(answer) {
  return Array.isArray(answer.weights) && answer.weights.length === 7 ? answer.weights : WEIGHTS;
}

// One sentence on the scale of the score, from the weights.
export function scaleWords(weights) {
  return "Each shape counts its weight: a five " + fmt(weights[0]) + ", an open four " + fmt(weights[1]) +
    ", a four " + fmt(weights[2]) + ", an open three " + fmt(weights[3]) + ", a three " + fmt(weights[4]) +
    ", an open two " + fmt(weights[5]) + ", a two " + fmt(weights[6]) +
    "; a score is the side to move's shapes minus the other side's.";
}

// The score for the side to move, in words.
export function scoreWords(score, toMove, weights) {
  const me = SIDE[toMove].name;
  const other = SIDE[3 - toMove].name;
  if (score === 0) return "Level: the shapes of both sides weigh the same";
  const ahead = score > 0 ? me : other;
  const a = Math.abs(score);
  const [w5, wA4, wB4, , wB3, , wB2] = weights;
  let how;
  if (a >= w5) how = "a five: the game is decided";
  else if (a >= wA4) how = "at least an open four, which wins unless it is stopped at once";
  else if (a >= wB4) how = "about " + Math.round(a / wB4) + " × a four or an open three (" + fmt(wB4) + " each)";
  else if (a >= wB3) how = "about " + Math.round(a / wB3) + " × a three or an open two (" + fmt(wB3) + " each)";
  else how = "about " + Math.max(1, Math.round(a / wB2)) + " × a two (" + fmt(wB2) + " each)";
  return ahead + " is ahead by " + how;
}

// A cell's value taken apart. index: the cell's place in answer.cells (and
// answer.explain). Gives {x, y, value, score, rows, total, reading} where the
// rows are the shapes whose count the stone changes, each with its share of
// the value; score plus the shares is the value.
export function breakdown(answer, index) {
  const [x, y, value] = answer.cells[index];
  const entry = answer.explain && answer.explain[index];
  if (!entry || entry[0] !== x || entry[1] !== y) return null;
  const weights = weightsOf(answer);
  const mover = answer.to_move;
  const after = { 1: entry[2], 2: entry[3] };
  const before = { 1: answer.counts.X, 2: answer.counts.O };
  const rows = [];
  for (const side of [mover, 3 - mover]) {
    SHAPES.forEach((shape, k) => {
      const change = after[side][k] - before[side][k];
      if (!change) return;
      const share = (side === mover ? 1 : -1) * weights[k] * change;
      rows.push({ shape, side, before: before[side][k], after: after[side][k], weight: weights[k], share, k });
    });
  }
  const total = answer.score + rows.reduce((sum, r) => sum + r.share, 0);
  return { x, y, value, score: answer.score, mover, rows, total, reading: reading(rows, mover) };
}

// "makes an open three, breaks Nought's four": the stone's own new shapes,
// strongest first, then the other side's shapes that it breaks.
export function reading(rows, mover) {
  const other = SIDE[3 - mover].name;
  const made = rows.filter((r) => r.side === mover && r.after > r.before);
  const broken = rows.filter((r) => r.side !== mover && r.after < r.before);
  const parts = [];
  for (const r of made.sort((p, q) => p.k - q.k).slice(0, 2)) {
    const n = r.after - r.before;
    parts.push("makes " + (n === 1 ? r.shape.a : n + " " + r.shape.name + "s"));
  }
  for (const r of broken.sort((p, q) => p.k - q.k).slice(0, 2)) {
    const n = r.before - r.after;
    parts.push("breaks " + other + "'s " + (n === 1 ? r.shape.name : n + " " + r.shape.name + "s"));
  }
  if (!parts.length) {
    return rows.length ? "changes only weaker shapes into others" : "changes no shape: worth the position's score";
  }
  return parts.join(", ");
}

// The arithmetic as one line: score + share + ... = value.
export function sumLine(b) {
  return fmt(b.score) + " " + b.rows.map((r) => signed(r.share)).join(" ") + " = " + fmt(b.total);
}

export { signed };
