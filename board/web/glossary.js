// The words of the game a learner meets in the view and the review, each
// with a small drawn board, and the links to them from a panel's text: the
// first use of a term in a panel links to its entry.
"use strict";

const svgNS = "http://www.w3.org/2000/svg";
const UNIT = 16;

// Each entry: its term, a sentence, and where a board shows it a diagram: a
// small board of w by h cells with black and white stones and marked cells
// (a number: the order of black's moves; "*": a cell where black makes five).
export const GLOSSARY = [
  { id: "five", term: "five", text: "Five stones of one colour in a row, across, down or diagonally: it wins.",
    w: 7, h: 1, black: [[1, 0], [2, 0], [3, 0], [4, 0], [5, 0]], white: [], marks: [] },
  { id: "four", term: "four", text: "Four stones that make five with one more stone on a single cell: the other side must block it.",
    w: 7, h: 1, black: [[1, 0], [2, 0], [3, 0], [4, 0]], white: [[0, 0]], marks: [[5, 0, "*"]] },
  { id: "open-four", term: "open four", text: "A four with two cells that make five: one stone cannot block both, so it wins.",
    w: 7, h: 1, black: [[1, 0], [2, 0], [3, 0], [4, 0]], white: [], marks: [[0, 0, "*"], [5, 0, "*"]] },
  { id: "three", term: "three", text: "Three stones that make a four with one more stone.",
    w: 7, h: 1, black: [[1, 0], [2, 0], [3, 0]], white: [[0, 0]], marks: [] },
  { id: "open-three", term: "open three", text: "A three that makes an open four with one more stone: it must be answered at once.",
    w: 7, h: 1, black: [[2, 0], [3, 0], [4, 0]], white: [], marks: [] },
  { id: "forced-win-by-fours", term: "forced win by fours",
    text: "A win in which every stone of the attacker makes a four, so every reply is forced, ending in a five. " +
      "Here black's 1 makes two fours at once; white blocks one, black makes five at the other.",
    w: 6, h: 6, black: [[1, 1], [2, 1], [3, 1], [4, 2], [4, 3], [4, 4]], white: [[0, 1], [4, 5]],
    marks: [[4, 1, "1"]] },
  { id: "forced-win-by-threats", term: "forced win by threats",
    text: "A win in which every stone of the attacker makes a four or an open three (a threat), whatever the other " +
      "side replies, ending in a five. Here black's 1 makes two open threes at once: white can block only one.",
    w: 7, h: 6, black: [[2, 1], [3, 1], [4, 2], [4, 3]], white: [], marks: [[4, 1, "1"]] },
];

const ANCHOR = (id) => "glossary-" + id;

function node(name, attrs, parent) {
  const el = document.createElementNS(svgNS, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  if (parent) parent.appendChild(el);
  return el;
}

// An entry's small board as SVG, drawn from its data (no picture fetched).
function diagram(e) {
  const svg = node("svg", { viewBox: `0 0 ${e.w * UNIT} ${e.h * UNIT}`, width: e.w * UNIT, height: e.h * UNIT,
    class: "glossary-board", role: "img", "aria-label": e.term + ", drawn" });
  node("rect", { width: e.w * UNIT, height: e.h * UNIT, class: "g-wood" }, svg);
  const c = (i) => i * UNIT + UNIT / 2;
  for (let x = 0; x < e.w; x++) node("line", { x1: c(x), y1: 0, x2: c(x), y2: e.h * UNIT, class: "g-grid" }, svg);
  for (let y = 0; y < e.h; y++) node("line", { x1: 0, y1: c(y), x2: e.w * UNIT, y2: c(y), class: "g-grid" }, svg);
  for (const [colour, stones] of [["black", e.black], ["white", e.white]]) {
    for (const [x, y] of stones) node("circle", { cx: c(x), cy: c(y), r: UNIT * 0.42, class: "g-stone " + colour }, svg);
  }
  for (const [x, y, label] of e.marks) {
    node("text", { x: c(x), y: c(y), class: "glossary-mark" }, svg).textContent = label;
  }
  return svg;
}

let built = null;   // the list filled, once

// An entry as the list shows it.
function entryItem(e) {
  const item = document.createElement("div");
  item.className = "glossary-entry";
  item.id = ANCHOR(e.id);
  const dt = document.createElement("dt");
  dt.textContent = e.term;
  const dd = document.createElement("dd");
  // Some words need no board: their sentence says all.
  if (e.w) dd.append(diagram(e), " " + e.text);
  else dd.append(e.text);
  item.append(dt, dd);
  return item;
}

// Fills the glossary's list (an element of the page) once.
export function buildGlossary(list) {
  if (!list || list.children.length) return;
  built = list;
  for (const e of GLOSSARY) list.appendChild(entryItem(e));
}

// Entries a panel loaded later brings (the review's words), each added once.
export function addGlossary(entries) {
  for (const e of entries) {
    if (GLOSSARY.some((g) => g.id === e.id)) continue;
    GLOSSARY.push(e);
    if (built) built.appendChild(entryItem(e));
  }
}

// The places of the glossary's terms in text, longest term first where two
// start at one place, the first use of each only, leaving out terms already
// linked in the panel (seen, a Set of ids, updated): [{start, end, id}].
export function termsIn(text, seen = new Set()) {
  const found = [];
  const byLength = GLOSSARY.slice().sort((a, b) => b.term.length - a.term.length);
  const lower = text.toLowerCase();
  const taken = (s, e) => found.some((f) => s < f.end && e > f.start);
  for (const e of byLength) {
    if (seen.has(e.id)) continue;
    const re = new RegExp("\\b" + e.term + "\\b", "g");
    for (const m of lower.matchAll(re)) {
      if (taken(m.index, m.index + e.term.length)) continue;
      found.push({ start: m.index, end: m.index + e.term.length, id: e.id });
      seen.add(e.id);
      break;
    }
  }
  return found.sort((a, b) => a.start - b.start);
}

// text as nodes for an element, the first use of each term (not yet in
// seen) a link to its entry; opening the link opens the glossary.
export function linked(text, seen = new Set()) {
  const out = [];
  let at = 0;
  for (const t of termsIn(text, seen)) {
    if (t.start > at) out.push(text.slice(at, t.start));
    const a = document.createElement("a");
    a.href = "#" + ANCHOR(t.id);
    a.className = "term";
    a.textContent = text.slice(t.start, t.end);
    a.addEventListener("click", () => {
      const box = document.getElementById("glossary");
      if (box) box.open = true;
    });
    out.push(a);
    at = t.end;
  }
  if (at < text.length) out.push(text.slice(at));
  return out;
}
