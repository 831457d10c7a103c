// Quorna's view: the value of every empty cell for the side to move, tinted on
// a fixed scale, the position's counts and score in words, and on hover, tap
// or the keyboard's cursor, a cell's value taken apart shape by shape; and
// the note on a move of Quorna's that was one of several tied for best.
// sync() asks quorna-analyse when the position changes; render() only draws.
"use strict";

import { cellKey } from "./draw.js";
import {
  BANDS, LOSES, MARKS, SHAPES, SIDE, breakdown, forcedCells, losingCells, panelWords, positionSentence,
  searchedByQuorna, sumLine, tieNote, tiedBest, viewCells,
} from "./explain.js";
import { COLOUR, SIZE, colourAt } from "./rules.js";
import { fmt, signed } from "./format.js";
import { possessive, sideNames } from "./words.js";
import { buildGlossary, linked } from "./glossary.js";

const $ = (id) => document.getElementById(id);

export class View {
  // analyser: analyser.js's, whose analyse(moves) gives quorna-analyse's
  // answer (null where the page has none); changed(): the state changed.
  constructor(analyser, drawing, changed) {
    this.analyser = analyser;
    this.drawing = drawing;
    this.changed = changed;
    this.answer = null;       // {key, answer, index: Map cell key -> place in cells}
    this.asking = null;       // the position asked about
    this.failed = null;       // {key, message}: the last question that failed
    this.focus = null;        // the cell explained
    this.on = false;
    this.tieAsked = null;     // the game, move number and move whose tie was looked for
    this.names = COLOUR;      // the sides' names in the game shown
    this.buildLegend();
    buildGlossary($("glossary-list"));
  }

  // After a change of state: asks for the position shown when the view is
  // on and has no answer for it. A question that failed is asked again once
  // the position has changed (a relay back after a restart mends the view by
  // itself), or when the view is turned on again.
  sync(game, on, fresh = false) {
    this.on = on && game.state !== null && this.analyser !== null;
    // Quorna's values are its engine's, and its engine plays 20 by 20 only.
    this.otherSize = this.on && Boolean(game.state.size) && game.state.size !== SIZE ? game.state.size : 0;
    if (!this.on || this.otherSize) return;
    const key = this.positionKey(game);
    if (this.failed && (fresh || this.failed.key !== key)) this.failed = null;
    if ((this.answer && this.answer.key === key) || this.asking === key || this.failed) return;
    this.request(game.positionMoves(), key, { rule: game.state.rule, first: game.state.first });
  }

  // The position and its rule: the facts (fives, forced wins, renju's fouls)
  // are the rule's; a position set up out of turn names its side to move.
  positionKey(game) {
    const state = game.state;
    const stones = game.positionMoves().map((m) => m.join(",")).join(" ");
    return (state ? (state.rule || "") + ":" + (state.first || "") : "") + ":" + stones;
  }

  async request(moves, key, marks) {
    this.asking = key;
    try {
      const answer = await this.analyser.analyse(moves, marks);
      const index = new Map(answer.cells.map(([x, y], i) => [cellKey(x, y), i]));
      this.answer = { key, answer, index };
      this.failed = null;
    } catch (e) {
      this.failed = { key, message: e.message };
    } finally {
      if (this.asking === key) this.asking = null;
      this.changed();
    }
  }

  // Where Quorna's search took the first of several cells of equal value (a
  // lone first stone is answered at 0,0), the message line says so, lest the
  // move look like a fault. say(note): the hint, when nothing newer was said.
  async noteTie(game, stillShown, say) {
    const i = game.moves.length - 1;
    const key = game.id + ":" + i + ":" + game.moves[i];   // after an undo another move may stand there
    if (this.tieAsked === key || !this.analyser || !searchedByQuorna(game, i)) return;
    this.tieAsked = key;
    const answer = await this.analyser.analyse(game.moves.slice(0, i), { first: game.first }).catch(() => null);
    if (!answer || !stillShown() || game.moves.length !== i + 1) return;
    const note = tieNote(answer, game.moves[i], game.players[colourAt(game.moves, i, game.first)].engine);
    if (note) say(note);
  }

  buildLegend() {
    const list = $("legend");
    const svgNS = "http://www.w3.org/2000/svg";
    // An SVG square carries its fill as an attribute, which the page's
    // content policy allows where a style attribute would be refused.
    const swatch = (attrs, cls) => {
      const span = document.createElement("span");
      span.className = "swatch";
      const svg = document.createElementNS(svgNS, "svg");
      svg.setAttribute("viewBox", "0 0 10 10");
      svg.setAttribute("aria-hidden", "true");
      const rect = document.createElementNS(svgNS, "rect");
      for (const [k, v] of Object.entries(attrs)) rect.setAttribute(k, v);
      if (cls) rect.setAttribute("class", cls);
      svg.appendChild(rect);
      span.appendChild(svg);
      return span;
    };
    for (const b of [...BANDS, LOSES]) {
      const item = document.createElement("li");
      const square = swatch({ width: 10, height: 10, fill: b.colour });
      square.dataset.colour = b.colour;
      item.append(square, " " + b.text);
      list.appendChild(item);
    }
    for (const m of MARKS) {
      const item = document.createElement("li");
      item.className = "mark";
      item.append(swatch({ x: 1, y: 1, width: 8, height: 8, fill: "#e2bf73" }, m.cls + " legend-mark"), " " + m.text);
      list.appendChild(item);
    }
  }

  // game: the Game; valuesOnCells: whether numbers stand on the cells. The
  // panel says what it waits for or what failed, never a template unfilled.
  render(game, valuesOnCells) {
    const panel = $("view-panel");
    panel.hidden = !this.on;
    this.names = sideNames(game.state);
    this.drawing.setValuesShown(valuesOnCells);
    if (!this.on) {
      this.over = null;
      this.show(null);
      return;
    }
    const result = game.atEnd ? game.result() : null;
    this.over = result;
    panel.classList.toggle("over", Boolean(result));
    $("view-over").hidden = !result;
    const current = !this.otherSize && this.answer && this.answer.key === this.positionKey(game);
    const status = $("view-status");
    status.textContent = this.otherSize ? "Quorna's own opinion is for " + SIZE + " by " + SIZE + " boards only; this board is " +
      this.otherSize + " by " + this.otherSize + ". The review's exact facts (fives, forced wins) hold on every size."
      : this.failed ? "Quorna's view is missing: " + this.failed.message +
      ". It is asked again at the next move." : current || result ? "" : "Asking quorna-analyse…";
    status.classList.toggle("failed", Boolean(this.failed));
    // A sentence of the last position keeps its place, unread, until this one's comes.
    $("view-facts").classList.toggle("waiting", !current);
    if (current) this.show(this.answer.answer);
    else if (this.failed || result || this.otherSize) this.show(null);
    // The last position's tints stay until this one's come, unless the game has ended.
    else this.drawBreakdown(this.focus);
  }

  show(answer) {
    const drawing = this.drawing;
    const over = Boolean(this.over);
    const words = answer || over ? panelWords(answer, this.over, this.names) : null;
    $("score-line").hidden = over || !answer;
    $("counts").hidden = !answer;
    for (const [id, text] of [["view-over", "over"], ["opening", "opening"], ["view-scale", "scale"]]) {
      $(id).textContent = words ? words[text] || "" : "";
    }
    // The glossary is linked from the first use of a term in the panel, in the panel's order.
    const seen = new Set();
    $("choice-words").replaceChildren(...linked(words ? words.choice : "", seen));
    $("score-words").replaceChildren(...linked(words ? words.score : "", seen));
    this.showFacts(answer && !over ? positionSentence(answer, this.names) : null);
    this.fillCounts(answer ? answer.counts : null);
    if (!answer || over) {
      drawing.setValues(null);
      drawing.setBest(null);
      drawing.setTied(null);
      drawing.setForced(null);
      for (const id of ["score", "to-move", "best"]) $(id).textContent = "";
      this.drawBreakdown(null);
      return;
    }
    drawing.setValues(new Map(viewCells(answer).map((c) => [cellKey(c.x, c.y), c])));
    const forced = forcedCells(answer);
    drawing.setBest(answer.best && answer.cells.length ? answer.best : null);
    // Where every cell ties, frames would mark them all and tell nothing.
    const tied = tiedBest(answer);
    drawing.setTied(tied.length < answer.cells.length ? tied.slice(1) : null);
    drawing.setForced(forced ? forced.cells : null);
    $("score").textContent = answer.score;
    $("to-move").textContent = this.names[answer.to_move];
    $("best").textContent = answer.best ? answer.best.join(",") : "none";
    this.drawBreakdown(this.focus);
  }

  // The position's facts in one sentence above the board, its term linked
  // to the glossary; where the side to move loses by force, the sentence says
  // that the grey cells lose.
  showFacts(sentence) {
    const line = $("view-facts");
    line.hidden = !sentence;
    if (!sentence) {
      line.replaceChildren();
      return;
    }
    const a = this.answer.answer;
    const lost = losingCells(a);
    const text = sentence.text + (lost ? ". " + (lost.spared.size ? "Every cell but the block loses"
      : "Every cell loses") + " (grey)." : ".");
    line.dataset.text = text;
    line.replaceChildren(...linked(text));
  }

  fillCounts(counts) {
    for (const side of ["X", "O"]) {
      const row = $("counts-" + side);
      row.firstChild.textContent = this.names[side === "X" ? 1 : 2];
      while (row.children.length > 1) row.lastChild.remove();
      if (!counts) continue;
      for (const n of counts[side]) {
        const td = document.createElement("td");
        td.textContent = n;
        row.appendChild(td);
      }
    }
  }

  // One line on a cell for the message line, where a phone shows it next to
  // the board: its value and reading, or "" when the view has none.
  summary(cell) {
    const a = this.on && this.answer && !this.over ? this.answer.answer : null;
    const index = a ? this.answer.index.get(cellKey(cell[0], cell[1])) : undefined;
    if (index === undefined) return "";
    const b = breakdown(a, index);
    const c = a.cells[index];
    return "adds " + fmt(c[2] - a.score) + (b ? ": " + b.reading : "");
  }

  // The cell whose value is taken apart ([x, y]), or none (null); drawn in the next frame.
  explain(cell) {
    this.focus = cell;
  }

  // Takes the value of cell [x, y] apart, or clears the breakdown (null).
  drawBreakdown(cell) {
    const box = $("explain");
    const a = this.on && this.answer ? this.answer.answer : null;
    const index = a && cell ? this.answer.index.get(cellKey(cell[0], cell[1])) : undefined;
    if (index === undefined || this.over) {
      box.hidden = true;
      box.replaceChildren();
      return;
    }
    const b = breakdown(a, index, this.names);
    box.hidden = false;
    const head = document.createElement("h3");
    const value = a.cells[index][2];
    // The cell's number is its gain: the heading names it the same way, the value beside it.
    head.textContent = this.names[a.to_move] + " at " + cell.join(",") + " adds " + fmt(value - a.score) +
      " (worth " + fmt(value) + ")";
    if (!b) {
      const p = document.createElement("p");
      p.textContent = "This quorna-analyse gives values without their shapes (it lacks --explain).";
      box.replaceChildren(head, p);
      return;
    }
    const read = document.createElement("p");
    read.className = "reading";
    read.id = "explain-reading";
    read.textContent = b.reading[0].toUpperCase() + b.reading.slice(1) + ".";
    const table = document.createElement("table");
    table.id = "explain-table";
    const caption = document.createElement("caption");
    caption.textContent = "How the value adds up";
    const thead = document.createElement("thead");
    thead.innerHTML = "<tr><th scope='col'>Shape</th><th scope='col'>Before</th><th scope='col'>After</th>" +
      "<th scope='col'>Weight</th><th scope='col'>Share</th></tr>";
    const body = document.createElement("tbody");
    const row = (cells, cls) => {
      const tr = document.createElement("tr");
      if (cls) tr.className = cls;
      cells.forEach((c, i) => {
        const td = document.createElement(i === 0 ? "th" : "td");
        if (i === 0) td.scope = "row";
        td.textContent = c;
        tr.appendChild(td);
      });
      body.appendChild(tr);
      return tr;
    };
    row(["The position's score", "", "", "", fmt(b.score)], "base");
    for (const r of b.rows) {
      const who = possessive(this.names[r.side]) + " " + r.shape.name + " (" + r.shape.code + ")";
      const tr = row([who, r.before, r.after, fmt(r.weight), signed(r.share)], "shape");
      tr.dataset.share = r.share;
      tr.dataset.side = SIDE[r.side].mark;
      tr.dataset.shape = r.shape.code;
    }
    const total = row(["Value", "", "", "", fmt(b.total)], "total");
    total.dataset.total = b.total;
    table.append(caption, thead, body);
    const sum = document.createElement("p");
    sum.className = "sum";
    sum.id = "explain-sum";
    sum.textContent = sumLine(b);
    const note = document.createElement("p");
    note.className = "hint";
    note.textContent = "A share is the weight times the change in count: added for " + this.names[b.mover] +
      ", the side to move, taken away for " + this.names[3 - b.mover] + ".";
    box.replaceChildren(head, read, table, sum, note);
    if (b.total !== b.value) {
      const warn = document.createElement("p");
      warn.className = "warn";
      warn.textContent = "The shares add up to " + fmt(b.total) + ", not the value " + fmt(b.value) + ".";
      box.appendChild(warn);
    }
  }
}

export { SHAPES };
