// The review's graph: the balance after each move (quorna-analyse's, which does
// not lean to the side to move), from Black's side, on review.js's log scale,
// as one curve; under it a band for each side over the moves where it had a
// forced win (exact, from the review's lines and standings); a dot on each key moment, at
// the move with the fact; the move shown as a line. The geometry is pure
// (graphShape, plyAt); GraphDrawing puts it in an SVG and turns a click or a
// key into the move to show.
"use strict";

import { scaled } from "./review.js";

export const WIDTH = 600;
export const HEIGHT = 160;
const PAD = 8;
// The bands' strip at the foot of the graph: Black's row above White's.
export const BAND_HEIGHT = 5;

// x of move i (0-based) of n: the moves spread over the width, the first at its left edge.
function xOf(i, n) {
  return PAD + (n > 1 ? (i * (WIDTH - 2 * PAD)) / (n - 1) : (WIDTH - 2 * PAD) / 2);
}

// y of a balance: Black's wins up, White's down, level in the middle.
function yOf(balance) {
  return HEIGHT / 2 - scaled(balance) * (HEIGHT / 2 - PAD);
}

// Whether the side to move in the position before ply k has a forced win
// there: the ply's own lines, by fours or by threats.
const hasWin = (p) => !!(p && !p.setup && (p.vcf || p.vct));

// The colours with a forced win in the position after ply i, by proof: its
// mover, when the move made five or kept or made a win (one at its next turn
// whatever the reply), or when the opponent, to move, stands lost; the
// opponent, when it has a line at its turn, ply i + 1 (it stands won).
function winnersAfter(plies, i) {
  const p = plies[i];
  const next = plies[i + 1];
  const winners = [];
  if (p.setup) return winners;
  if (p.five || p.kept_win === true || p.made_win === true || (next && next.standing === "lost")) winners.push(p.colour);
  if (hasWin(next) || (next && next.standing === "won")) winners.push(3 - p.colour);
  return winners;
}

const round = (v) => Math.round(v * 10) / 10;

// The drawing of a review (review.js's): {path, area, points: [{index, x, y}],
// marks: [{index, x, y, kinds, kind}], bands: [{colour, from, to, x, y,
// width, height}], zero}. The path joins the balances of the moves, setup
// stones left out (they have none: their points sit on the level line, for
// the cursor, and the curve begins at the first move after them); the area is
// it closed on the level line, for a fill. A band spans the moves from..to
// (after each of which colour had a forced win), half a move's width past
// each end, so that one move alone still shows.
export function graphShape(review) {
  const plies = review.plies;
  const n = plies.length;
  const zero = HEIGHT / 2;
  const balanceOf = (p) => (p.setup || typeof p.balance !== "number" ? null : p.balance);
  const points = plies.map((p, i) => {
    const balance = balanceOf(p);
    return { index: i, x: round(xOf(i, n)), y: balance === null ? zero : round(yOf(balance)) };
  });
  const curve = points.filter((_, i) => balanceOf(plies[i]) !== null);
  const path = curve.map((p, i) => (i ? "L" : "M") + p.x + " " + p.y).join("");
  const area = curve.length
    ? path + "L" + curve[curve.length - 1].x + " " + zero + "L" + curve[0].x + " " + zero + "Z" : "";
  const marks = review.moments.map((m) => ({ ...points[m.index], kinds: m.kinds, kind: m.kind || m.kinds[0], sure: m.sure !== false }));
  const step = n > 1 ? (WIDTH - 2 * PAD) / (n - 1) : WIDTH - 2 * PAD;
  const bands = [];
  for (const colour of [1, 2]) {
    let from = null;
    for (let i = 0; i <= n; i++) {
      const on = i < n && winnersAfter(plies, i).includes(colour);
      if (on && from === null) from = i;
      if (!on && from !== null) {
        const to = i - 1;
        const left = Math.max(0, xOf(from, n) - step / 2);
        const right = Math.min(WIDTH, xOf(to, n) + step / 2);
        bands.push({
          colour, from, to, x: round(left), width: round(right - left),
          y: HEIGHT - BAND_HEIGHT * (colour === 1 ? 2 : 1), height: BAND_HEIGHT,
        });
        from = null;
      }
    }
  }
  return { path, area, points, marks, bands, zero };
}

// The move (0-based) nearest to x in the graph's units, or null without moves.
export function plyAt(x, n) {
  if (!n) return null;
  if (n === 1) return 0;
  const i = Math.round(((x - PAD) * (n - 1)) / (WIDTH - 2 * PAD));
  return Math.max(0, Math.min(n - 1, i));
}

const SVG_NS = "http://www.w3.org/2000/svg";

function el(name, attrs, parent) {
  const node = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  if (parent) parent.appendChild(node);
  return node;
}

export class GraphDrawing {
  // svg: the graph's element; pick(i): show the position after move i (0-based).
  constructor(svg, pick) {
    this.svg = svg;
    this.pick = pick;
    this.n = 0;
    svg.setAttribute("viewBox", "0 0 " + WIDTH + " " + HEIGHT);
    svg.setAttribute("preserveAspectRatio", "none");
    this.area = el("path", { class: "graph-area" }, svg);
    this.bands = el("g", { class: "graph-bands" }, svg);
    el("line", { x1: 0, x2: WIDTH, y1: HEIGHT / 2, y2: HEIGHT / 2, class: "graph-zero" }, svg);
    this.line = el("path", { class: "graph-line" }, svg);
    this.marks = el("g", { class: "graph-marks" }, svg);
    this.cursor = el("line", { y1: 0, y2: HEIGHT, class: "graph-cursor" }, svg);
    svg.addEventListener("click", (event) => {
      const box = svg.getBoundingClientRect();
      if (!box.width) return;
      const i = plyAt(((event.clientX - box.left) * WIDTH) / box.width, this.n);
      if (i !== null) pick(i);
    });
  }

  draw(review) {
    const shape = review ? graphShape(review) : { path: "", area: "", marks: [], points: [], bands: [] };
    this.n = shape.points.length;
    this.points = shape.points;
    this.line.setAttribute("d", shape.path);
    this.area.setAttribute("d", shape.area);
    this.bands.replaceChildren();
    for (const b of shape.bands) {
      el("rect", { x: b.x, y: b.y, width: b.width, height: b.height, class: "graph-band side-" + b.colour,
        "data-from": b.from, "data-to": b.to }, this.bands);
    }
    this.marks.replaceChildren();
    for (const m of shape.marks) {
      el("circle", { cx: m.x, cy: m.y, r: 4, class: "graph-mark " + (m.sure ? "fact " : "unknown ") + m.kind, "data-index": m.index }, this.marks);
    }
  }

  // The cursor at move i (0-based), hidden for none.
  setShown(i) {
    const p = this.points && i !== null && i >= 0 ? this.points[i] : null;
    this.cursor.setAttribute("visibility", p ? "visible" : "hidden");
    if (p) {
      this.cursor.setAttribute("x1", p.x);
      this.cursor.setAttribute("x2", p.x);
    }
  }
}
