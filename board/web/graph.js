// The review's graph: Quorna's score after each move, from Cross's side, on
// review.js's log scale, key moments marked, the move shown as a line. The
// geometry is pure (graphShape, plyAt); GraphDrawing puts it in an SVG and
// turns a click or a key into the move to show.
"use strict";

import { scaled } from "./review.js";

export const WIDTH = 600;
export const HEIGHT = 160;
const PAD = 8;

// x of move i (0-based) of n: the moves spread over the width, the first at its left edge.
function xOf(i, n) {
  return PAD + (n > 1 ? (i * (WIDTH - 2 * PAD)) / (n - 1) : (WIDTH - 2 * PAD) / 2);
}

// y of a score: Cross's wins up, Nought's down, level in the middle.
function yOf(score) {
  return HEIGHT / 2 - scaled(score) * (HEIGHT / 2 - PAD);
}

const round = (v) => Math.round(v * 10) / 10;

// The drawing of a review (review.js's): {path, area, points: [{index, x, y}],
// marks: [{index, x, y, kinds}], zero}. The path joins the scores; the area is
// it closed on the level line, for a fill.
export function graphShape(review) {
  const plies = review.plies;
  const n = plies.length;
  const points = plies.map((p, i) => ({ index: i, x: round(xOf(i, n)), y: round(yOf(p.score)) }));
  const zero = HEIGHT / 2;
  const path = points.map((p, i) => (i ? "L" : "M") + p.x + " " + p.y).join("");
  const area = points.length ? path + "L" + points[n - 1].x + " " + zero + "L" + points[0].x + " " + zero + "Z" : "";
  const marks = review.moments.map((m) => ({ ...points[m.index], kinds: m.kinds }));
  return { path, area, points, marks, zero };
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
    const shape = review ? graphShape(review) : { path: "", area: "", marks: [], points: [] };
    this.n = shape.points.length;
    this.points = shape.points;
    this.line.setAttribute("d", shape.path);
    this.area.setAttribute("d", shape.area);
    this.marks.replaceChildren();
    for (const m of shape.marks) {
      const fact = m.kinds.some((k) => k !== "loss");
      el("circle", { cx: m.x, cy: m.y, r: 4, class: "graph-mark" + (fact ? " fact" : ""), "data-index": m.index }, this.marks);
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
