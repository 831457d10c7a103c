// Draws the board in SVG and keeps it in step with what it is told to show,
// touching only the elements that change: every cell, stone and mark keeps its
// element from one render to the next.
"use strict";

import { cellText, fmt } from "./format.js";
import { SIZE, MAX_SIZE } from "./rules.js";

export const CELL = 30;
export const MARGIN = 26;
const EDGE = 8;               // the right and bottom edges carry no labels
// The width of the drawing in board units, for a board of size.
export const extentOf = (size) => MARGIN + size * CELL + EDGE;
export const EXTENT = extentOf(SIZE);
const SVG_NS = "http://www.w3.org/2000/svg";
const LABEL_PX = 11.5;       // the least size, in CSS pixels, of a coordinate label
const VALUE_PX = 8;          // and of a number on a cell, where the cell allows
const VALUE_ROOM = CELL - 4; // the width a number on a cell may take
// The insets of the frames on cells; a frame's stroke reaches at most 1.5
// units beyond its inset, so a number on a framed cell keeps inside it,
// never cut by it.
const INSET = { best: 1.5, tied: 3.5, forced: 5 };
const roomInside = (inset) => CELL - 2 * (inset + 2);

function el(name, attrs, parent) {
  const node = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  if (parent) parent.appendChild(node);
  return node;
}

// The size in board units of the numbers on cells, for a board drawn width
// CSS pixels wide: never under VALUE_PX pixels, nor under 10 units, at which
// four digits fit a cell.
export function valueFont(width, extent = EXTENT) {
  return Number(Math.max(10, VALUE_PX * extent / width).toFixed(1));
}

// The width in em that a number on a cell may take at that size.
export const cellRoomEm = (width, extent = EXTENT) => VALUE_ROOM / valueFont(width, extent);

const centre = (i) => MARGIN + i * CELL + CELL / 2;
// A cell's key, the same on every size of board.
const key = (x, y) => x * MAX_SIZE + y;

// The star points of a board of size: the centre, and on a board of 13 or
// more four points as far in from each corner, as boards are printed (15,
// the renju board: 3 and 11; 20: 4 and 15).
function stars(size) {
  const middle = Math.floor(size / 2);
  if (size < 13) return [[middle, middle]];
  const near = size >= 19 ? 4 : 3;
  const far = size - 1 - near;
  return [[near, near], [near, far], [far, near], [far, far], [middle, middle]];
}

// Dark fills take light text.
function dark(fill) {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(fill || "");
  if (!m) return false;
  const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16));
  return 0.299 * r + 0.587 * g + 0.114 * b < 140;
}

export class BoardDrawing {
  constructor(svg) {
    this.svg = svg;
    svg.setAttribute("viewBox", "0 0 " + EXTENT + " " + EXTENT);
    const defs = el("defs", {}, svg);
    for (const [id, inner, outer] of [["stone-black", "#555", "#050505"], ["stone-white", "#fff", "#cfcfcf"]]) {
      const g = el("radialGradient", { id, cx: "35%", cy: "35%", r: "65%" }, defs);
      el("stop", { offset: "0%", "stop-color": inner }, g);
      el("stop", { offset: "100%", "stop-color": outer }, g);
    }
    this.boardLayer = el("g", { id: "wood" }, svg);
    this.valueLayer = el("g", { id: "values", "aria-hidden": "true", "font-size": 10 }, svg);
    this.valueTexts = new Map();
    this.stoneLayer = el("g", { id: "stones" }, svg);
    this.stones = new Map();      // key -> {circle, number, colour, n}
    this.lineLayer = el("g", { id: "line" }, svg);
    this.marks = el("g", { id: "marks" }, svg);
    this.choiceMark = null;
    this.last = null;
    this.best = null;
    this.cursor = el("rect", { width: CELL - 2, height: CELL - 2, class: "cursor", id: "cursor", rx: 3 }, this.marks);
    this.cursor.setAttribute("visibility", "hidden");
    this.preview = el("circle", { r: CELL * 0.43, class: "preview", id: "preview" }, this.marks);
    this.preview.setAttribute("visibility", "hidden");
    this.numbersOn = false;
    this.valuesOn = false;
    this.values = null;
    this.valueFont = 10;
    this.tiedMarks = new Map();
    this.forcedMarks = new Map();
    this.forbiddenMarks = new Map();
    this.five = new Set();
    this.size = 0;
    this.setSize(SIZE);
    // The observer also reports the first size, after the page's first
    // layout, so that the start forces no layout of its own.
    if (typeof ResizeObserver === "function") new ResizeObserver(() => this.fitLabels()).observe(svg);
    else this.fitLabels();
  }

  // The board of size by size cells: its wood, lines, labels and cells are
  // made again when the size changes, and whatever was shown on the old
  // board goes with them.
  setSize(size) {
    if (size === this.size) return;
    const first = !this.size;
    const svg = this.svg;
    const layer = this.boardLayer;
    layer.replaceChildren();
    if (this.size) {
      this.setStones([], []);
      this.setLine(null);
      this.setChoice(null);
      this.setLast(null);
      this.setValues(null);
      this.setBest(null);
      this.setTied(null);
      this.setForced(null);
      this.setForbidden(null);
      this.setPreview(null, 1);
      this.setCursor(null);
    }
    this.size = size;
    this.extent = extentOf(size);
    svg.setAttribute("viewBox", "0 0 " + this.extent + " " + this.extent);
    svg.dataset.size = size;
    el("rect", { x: MARGIN, y: MARGIN, width: size * CELL, height: size * CELL, class: "wood" }, layer);
    let d = "";
    for (let i = 0; i < size; i++) {
      const p = centre(i);
      d += "M" + centre(0) + " " + p + "H" + centre(size - 1) + "M" + p + " " + centre(0) + "V" + centre(size - 1);
    }
    el("path", { d, class: "grid" }, layer);
    for (const [x, y] of stars(size)) el("circle", { cx: centre(x), cy: centre(y), r: 3, class: "star" }, layer);
    this.labels = el("g", { class: "labels", "aria-hidden": "true" }, layer);
    for (let i = 0; i < size; i++) {
      el("text", { x: centre(i), y: MARGIN / 2, class: "label" }, this.labels).textContent = i;
      el("text", { x: MARGIN / 2, y: centre(i), class: "label" }, this.labels).textContent = i;
    }
    // The cells as one piece of markup: the parser builds them several
    // times faster than 800 elements made and set one by one, which a slow
    // phone feels at the page's start.
    const cells = el("g", { id: "cells" }, layer);
    let markup = "";
    for (let x = 0; x < size; x++) {
      for (let y = 0; y < size; y++) {
        markup += '<rect x="' + (MARGIN + x * CELL) + '" y="' + (MARGIN + y * CELL) + '" width="' + CELL +
          '" height="' + CELL + '" class="cell" data-x="' + x + '" data-y="' + y + '"><title>' + x + "," + y +
          "</title></rect>";
      }
    }
    cells.innerHTML = markup;
    // Both by cell key (key()), which is the same on every size.
    this.cells = [];
    this.titles = [];
    for (const rect of cells.children) {
      const k = key(Number(rect.dataset.x), Number(rect.dataset.y));
      this.cells[k] = rect;
      this.titles[k] = rect.firstChild;
    }
    this.shown = null;
    // The first size is fitted by the observer, after the page's first layout.
    if (!first) this.fitLabels();
  }

  // Labels stay readable however small the board is drawn.
  fitLabels() {
    const width = this.svg.getBoundingClientRect().width;
    if (!width) return;
    const units = Math.min(20, Math.max(12, LABEL_PX * this.extent / width));
    this.labels.setAttribute("font-size", units.toFixed(1));
    const font = valueFont(width, this.extent);
    if (font === this.valueFont) return;
    this.valueFont = font;
    this.valueLayer.setAttribute("font-size", font);
    // How much of a number fits changes with its size.
    for (const text of this.valueTexts.values()) text.remove();
    this.valueTexts.clear();
    this.setValueTexts();
  }

  // The cell under a point of the screen, or null.
  cellAt(clientX, clientY) {
    const matrix = this.svg.getScreenCTM();
    if (!matrix) return null;
    const p = new DOMPoint(clientX, clientY).matrixTransform(matrix.inverse());
    const x = Math.floor((p.x - MARGIN) / CELL);
    const y = Math.floor((p.y - MARGIN) / CELL);
    return x >= 0 && x < this.size && y >= 0 && y < this.size ? [x, y] : null;
  }

  // stones: [{x, y, colour (1 or 2), number (null for a setup stone)}] in order.
  setStones(stones, five) {
    const wanted = new Map(stones.map((s) => [key(s.x, s.y), s]));
    for (const [k, drawn] of this.stones) {
      const s = wanted.get(k);
      if (!s || s.colour !== drawn.colour || s.number !== drawn.n) {
        drawn.circle.remove();
        if (drawn.number) drawn.number.remove();
        this.stones.delete(k);
      }
    }
    for (const [k, s] of wanted) {
      if (this.stones.has(k)) continue;
      const colour = s.colour === 1 ? "black" : "white";
      const circle = el("circle", {
        cx: centre(s.x), cy: centre(s.y), r: CELL * 0.44,
        class: "stone " + colour, fill: "url(#stone-" + colour + ")",
        "data-x": s.x, "data-y": s.y, "data-colour": s.colour, "data-number": s.number === null ? 0 : s.number,
      }, this.stoneLayer);
      el("title", {}, circle).textContent = (s.number === null ? "setup stone" : "move " + s.number) + ": " + s.x + "," + s.y;
      const drawn = { circle, number: null, colour: s.colour, n: s.number };
      this.stones.set(k, drawn);
      this.numberStone(drawn, s);
    }
    const fiveKeys = new Set((five || []).map(([x, y]) => key(x, y)));
    for (const [k, drawn] of this.stones) drawn.circle.classList.toggle("win", fiveKeys.has(k));
    this.five = fiveKeys;
    this.setValueTexts();
  }

  numberStone(drawn, s) {
    if (drawn.number) {
      drawn.number.remove();
      drawn.number = null;
    }
    if (!this.numbersOn || s.number === null) return;
    drawn.number = el("text", {
      x: centre(s.x), y: centre(s.y), class: "number on-" + (s.colour === 1 ? "black" : "white"),
    }, this.stoneLayer);
    drawn.number.textContent = s.number;
  }

  setNumbers(on) {
    if (on === this.numbersOn) return;
    this.numbersOn = on;
    for (const [k, drawn] of this.stones) {
      this.numberStone(drawn, { x: Math.floor(k / MAX_SIZE), y: k % MAX_SIZE, colour: drawn.colour, number: drawn.n });
    }
  }

  placeMark(name, cell, inset, cls) {
    if (!cell) {
      if (this[name]) this[name].remove();
      this[name] = null;
      return;
    }
    if (!this[name]) {
      this[name] = el("rect", { width: CELL - 2 * inset, height: CELL - 2 * inset, class: cls, id: cls === "last" ? "last-move" : "best-cell" }, this.marks);
      this.marks.prepend(this[name]);
    }
    const [x, y] = cell;
    const m = this[name];
    m.setAttribute("x", MARGIN + x * CELL + inset);
    m.setAttribute("y", MARGIN + y * CELL + inset);
    m.dataset.x = x;
    m.dataset.y = y;
  }

  // A ring around the last stone, clear of its number.
  // The review's better cell: a ring apart from the view's own choice mark.
  setChoice(cell) {
    if (!cell) {
      if (this.choiceMark) this.choiceMark.remove();
      this.choiceMark = null;
      return;
    }
    if (!this.choiceMark) {
      this.choiceMark = el("circle", { r: CELL * 0.36, class: "review-choice", id: "review-choice" }, this.marks);
    }
    this.choiceMark.setAttribute("cx", centre(cell[0]));
    this.choiceMark.setAttribute("cy", centre(cell[1]));
    this.choiceMark.dataset.x = cell[0];
    this.choiceMark.dataset.y = cell[1];
  }

  // A forced line over the position: [{x, y, colour, label}], drawn as lighter
  // stones numbered in the line's order, so that they are not taken for moves played.
  setLine(stones) {
    this.lineLayer.replaceChildren();
    for (const s of stones || []) {
      const colour = s.colour === 1 ? "black" : "white";
      const circle = el("circle", {
        cx: centre(s.x), cy: centre(s.y), r: CELL * 0.44, class: "stone line " + colour,
        fill: "url(#stone-" + colour + ")", "data-x": s.x, "data-y": s.y, "data-colour": s.colour, "data-step": s.label,
      }, this.lineLayer);
      el("title", {}, circle).textContent = "forced line, stone " + s.label + ": " + s.x + "," + s.y;
      el("text", { x: centre(s.x), y: centre(s.y), class: "number on-" + colour }, this.lineLayer).textContent = s.label;
    }
  }

  setLast(cell) {
    this.placeMark("last", cell, 0.5, "last");
    if (this.last) this.last.setAttribute("rx", (CELL - 1) / 2);
  }
  setBest(cell) {
    this.placeMark("best", cell, INSET.best, "best");
    this.setValueTexts();
  }

  // A frame on each of cells ([[x, y], ...]), kept in marks (cell key -> rect).
  frameCells(marks, cells, inset, cls) {
    const wanted = new Set(cells.map(([x, y]) => key(x, y)));
    for (const [k, rect] of marks) {
      if (!wanted.has(k)) {
        rect.remove();
        marks.delete(k);
      }
    }
    for (const [x, y] of cells) {
      if (marks.has(key(x, y))) continue;
      const rect = el("rect", {
        x: MARGIN + x * CELL + inset, y: MARGIN + y * CELL + inset, width: CELL - 2 * inset, height: CELL - 2 * inset,
        class: cls, "data-x": x, "data-y": y,
      });
      this.marks.prepend(rect);
      marks.set(key(x, y), rect);
    }
  }

  // The cells worth as much as the choice.
  setTied(cells) {
    this.frameCells(this.tiedMarks, cells || [], INSET.tied, "tied");
    this.setValueTexts();
  }
  // The cells that must be played.
  setForced(cells) {
    this.frameCells(this.forcedMarks, cells || [], INSET.forced, "forced");
    this.setValueTexts();
  }

  // Black's forbidden cells under renju: [{x, y, reason}], each crossed out,
  // its reason in its title (words: reason -> text).
  setForbidden(cells, words = {}) {
    const wanted = new Map((cells || []).map((c) => [key(c.x, c.y), c]));
    for (const [k, mark] of this.forbiddenMarks) {
      if (!wanted.has(k)) {
        mark.remove();
        this.forbiddenMarks.delete(k);
      }
    }
    for (const [k, c] of wanted) {
      if (this.forbiddenMarks.has(k)) continue;
      const [cx, cy, r] = [centre(c.x), centre(c.y), CELL * 0.28];
      const mark = el("path", {
        d: "M" + (cx - r) + " " + (cy - r) + "L" + (cx + r) + " " + (cy + r) + "M" + (cx + r) + " " + (cy - r) + "L" + (cx - r) + " " + (cy + r),
        class: "forbidden", "data-x": c.x, "data-y": c.y, "data-reason": c.reason,
      }, this.marks);
      el("title", {}, mark).textContent = c.x + "," + c.y + ": forbidden to Black" + (words[c.reason] ? " (" + words[c.reason] + ")" : "");
      this.forbiddenMarks.set(k, mark);
    }
  }

  // The width a number on cell k may take: inside the innermost frame on it.
  valueRoom(k) {
    let room = VALUE_ROOM;
    const best = this.best && this.best.dataset.x !== undefined ? key(Number(this.best.dataset.x), Number(this.best.dataset.y)) : null;
    if (best === k) room = Math.min(room, roomInside(INSET.best));
    if (this.tiedMarks.has(k)) room = Math.min(room, roomInside(INSET.tied));
    if (this.forcedMarks.has(k)) room = Math.min(room, roomInside(INSET.forced));
    return room;
  }

  setCursor(cell) {
    this.cursor.setAttribute("visibility", cell ? "visible" : "hidden");
    if (!cell) return;
    this.cursor.setAttribute("x", MARGIN + cell[0] * CELL + 1);
    this.cursor.setAttribute("y", MARGIN + cell[1] * CELL + 1);
    this.cursor.dataset.x = cell[0];
    this.cursor.dataset.y = cell[1];
  }

  setPreview(cell, colour) {
    this.preview.setAttribute("visibility", cell ? "visible" : "hidden");
    if (!cell) {
      delete this.preview.dataset.x;
      delete this.preview.dataset.y;
      return;
    }
    this.preview.setAttribute("cx", centre(cell[0]));
    this.preview.setAttribute("cy", centre(cell[1]));
    this.preview.setAttribute("class", "preview " + (colour === 1 ? "black" : "white"));
    this.preview.dataset.x = cell[0];
    this.preview.dataset.y = cell[1];
  }

  // cells: Map cell key -> {value, gain, fill}, or null to clear. The tint and
  // the number on a cell both show its gain.
  setValues(cells) {
    this.values = cells;
    if (!this.shown) this.shown = new Array(MAX_SIZE * MAX_SIZE).fill(undefined);
    for (let k = 0; k < MAX_SIZE * MAX_SIZE; k++) {
      if (!this.cells[k]) continue;
      const c = cells ? cells.get(k) : undefined;
      const was = this.shown[k];
      if (c === was || (c && was && c.value === was.value && c.gain === was.gain && c.fill === was.fill &&
        c.loses === was.loses)) continue;
      this.shown[k] = c;
      const rect = this.cells[k];
      const name = Math.floor(k / MAX_SIZE) + "," + (k % MAX_SIZE);
      if (!c) {
        rect.classList.remove("tinted");
        for (const a of ["fill", "data-value", "data-gain"]) rect.removeAttribute(a);
        this.titles[k].textContent = name;
      } else {
        rect.classList.add("tinted");
        rect.setAttribute("fill", c.fill);
        rect.setAttribute("data-value", c.value);
        rect.setAttribute("data-gain", c.gain);
        this.titles[k].textContent = name + (c.loses ? ": loses by force" : ": adds " + fmt(c.gain) + " (worth " + fmt(c.value) + ")");
      }
    }
    this.setValueTexts();
  }

  setValuesShown(on) {
    this.valuesOn = on;
    this.setValueTexts();
  }

  // The numbers on cells follow the gains, on empty cells only, each as
  // exact as its cell's width allows, and none where no form of it fits.
  setValueTexts() {
    const want = new Map();
    if (this.valuesOn && this.values) {
      for (const [k, c] of this.values) {
        // A cell that changes no shape keeps the wood's colour and no number,
        // so that the cells that do change something stand out.
        // A cell that loses by force shows no gain to be tempted by.
        const text = this.stones.has(k) || c.gain === 0 || c.loses ? null : cellText(c.gain, this.valueRoom(k) / this.valueFont);
        if (text !== null) want.set(k, { text, onDark: dark(c.fill) });
      }
    }
    for (const [k, node] of this.valueTexts) {
      const w = want.get(k);
      if (!w || node.textContent !== w.text || node.classList.contains("on-dark") !== w.onDark) {
        node.remove();
        this.valueTexts.delete(k);
      }
    }
    for (const [k, w] of want) {
      if (this.valueTexts.has(k)) continue;
      const x = Math.floor(k / MAX_SIZE);
      const y = k % MAX_SIZE;
      const node = el("text", {
        x: centre(x), y: centre(y), class: "value" + (w.onDark ? " on-dark" : ""), "data-x": x, "data-y": y,
        "data-gain": this.values.get(k).gain,
      }, this.valueLayer);
      node.textContent = w.text;
      this.valueTexts.set(k, node);
    }
  }
}

export { key as cellKey };
