// The review in the page: asks quorna-analyse --review for the whole game,
// draws the graph and the key moments, and for the move shown says what was
// played against Quorna's choice, the facts, both cells in shapes, and the
// forced lines, which can be stepped through stone by stone on the board.
// The review is kept with the game (game.review: the moves reviewed and the
// answer), so that a reload keeps it. Loaded when first asked for.
"use strict";

import { GraphDrawing, graphShape } from "./graph.js";
import { agreementOf, annotationsOf, askReview, factsOf, lineStones, linesOf, reviewOf, tallyGame } from "./review.js";
import { breakdown, suggestionWords, sumLine } from "./explain.js";
import { count, possessive, sideNames } from "./words.js";
import { REVIEW_TERMS, asSentence, courseWords, kindWords, noMomentWords, tallyWords } from "./fact_words.js";

// The review's words join the glossary as the review comes in.
addGlossary(REVIEW_TERMS);
import { addGlossary, linked } from "./glossary.js";

const $ = (id) => document.getElementById(id);

// A player's tally in words, from its counts: "4 moves; 1 missed five, 3 forced wins given".
export const tallyLine = (t) => tallyWords(t, agreementOf(t));

const sameMoves = (a, b) => a.length <= b.length && a.every(([x, y], i) => b[i][0] === x && b[i][1] === y);

export class ReviewPanel {
  // reviewer: an Analyser over quorna-analyse --review; analyser: the view's
  // (--explain), for a cell in shapes; show(n): the board shows n moves
  // (and comes into view); changed(): the state changed; save(game): keep
  // the game in storage.
  constructor({ reviewer, analyser, show, changed, save }) {
    this.reviewer = reviewer;
    this.analyser = analyser;
    this.show = show;
    this.changed = changed;
    this.save = save;
    this.game = null;
    this.gameId = null;
    this.moves = null;       // the moves reviewed
    this.review = null;      // review.js's reading of the answer
    this.asking = false;
    this.line = null;        // {line, step}: a forced line being stepped through
    this.shapes = new Map(); // position key -> answer of --explain, or an Error
    this.shownPly = null;
    this.said = "";          // the review's progress or failure, in words
    this.drawn = undefined;  // the review the graph and the moments show
    this.graph = new GraphDrawing($("review-graph"), (i) => this.show(i + 1, false));
    // On the graph Page Up and Page Down jump between key moments; the page's
    // other keys (arrows, Home, End) step through the moves as anywhere.
    $("review-graph").addEventListener("keydown", (event) => {
      if (event.key !== "PageUp" && event.key !== "PageDown") return;
      event.preventDefault();
      this.jumpMoment(event.key === "PageDown" ? 1 : -1);
    });
    $("review-moments").addEventListener("click", (event) => {
      const item = event.target.closest("button[data-index]");
      if (item) this.show(Number(item.dataset.index) + 1, true);
    });
    $("review-lines").addEventListener("click", (event) => {
      const button = event.target.closest("button[data-line]");
      if (button) this.enterLine(Number(button.dataset.line));
    });
    $("line-back").addEventListener("click", () => this.stepLine(-1));
    $("line-on").addEventListener("click", () => this.stepLine(1));
    $("line-close").addEventListener("click", () => this.leaveLine());
  }

  async run() {
    const game = this.game;
    if (!game || !game.state || this.asking) return;
    const moves = game.state.moves.slice();
    const setup = game.setup;
    const state = game.state;
    this.asking = true;
    this.status("Reviewing " + (moves.length - setup) + " moves…");
    this.changed();
    try {
      const answer = await askReview(this.reviewer, moves, { setup, first: state.first, rule: state.rule, size: state.size });
      reviewOf(answer, setup);   // an answer that is no review is kept nowhere
      state.review = { moves, answer };
      this.save(state);
      if (state === game.state) this.take(moves, answer, setup);
      this.status("");
    } catch (e) {
      this.status("The review failed: " + e.message);
    } finally {
      this.asking = false;
      this.changed();
    }
  }

  // The review of moves, answer quorna-analyse's, taken up; render() draws it.
  take(moves, answer, setup) {
    this.review = reviewOf(answer, setup);
    this.moves = moves;
    this.line = null;
    this.filled = null;
    // Off 20 by 20 Quorna has no opinion: the curve stays level, the facts are all.
    this.opinion = answer.opinion !== false;
    this.drawn = undefined;
  }

  // After a change of state: a new game's kept review taken up, and the
  // shapes of the move shown asked for.
  sync(game) {
    this.game = game;
    if (game.id !== this.gameId) {
      this.gameId = game.id;
      this.review = this.moves = this.line = null;
      this.drawn = undefined;
      this.status("");
      const kept = game.state && game.state.review;
      if (kept && Array.isArray(kept.moves) && kept.answer) {
        try {
          this.take(kept.moves, kept.answer, game.setup);
        } catch (e) {
          this.review = this.moves = null;
        }
      }
    }
    const p = this.plyShown(game);
    // A line belongs to its move: another move shown leaves it.
    if (this.shownPly !== game.shown - 1) {
      this.shownPly = game.shown - 1;
      if (this.line && (!p || this.line.ply !== this.shownPly)) this.line = null;
    }
    if (!p || !this.analyser) return;
    const moves = game.state.moves.slice(0, p.index);
    const key = moves.map((m) => m.join(",")).join(" ");
    if (this.shapes.has(key)) return;
    this.shapes.set(key, null);
    this.analyser.analyse(moves).then((a) => this.shapes.set(key, a), (e) => this.shapes.set(key, e))
      .finally(() => this.changed());
  }

  // The sides' names in the game reviewed.
  names() {
    return sideNames(this.game && this.game.state);
  }

  valid(game) {
    return Boolean(this.review && game.state && sameMoves(this.moves, game.state.moves));
  }

  // The reviewed move shown, or null.
  plyShown(game) {
    if (!this.valid(game)) return null;
    const i = game.shown - 1;
    return i >= game.setup && i < this.review.plies.length ? this.review.plies[i] : null;
  }

  // The review as SGF annotations, {n: annotation} for the move that makes
  // position n, or null when the game shown has no review of its moves.
  annotations() {
    const game = this.game;
    if (!this.review || !game || !game.state || !sameMoves(this.moves, game.state.moves)) return null;
    return annotationsOf(this.review);
  }

  // What the panel says of the review's own progress; render() draws it.
  status(text) { this.said = text; }

  // The graph, the game's course, the tally and the key moments, drawn
  // again only when the review taken up is another.
  drawReview(game) {
    if (this.drawn === this.review) return;
    this.drawn = this.review;
    this.graph.draw(this.review);
    $("review-no-opinion").hidden = !this.review || this.opinion;
    const list = $("review-moments");
    list.replaceChildren();
    if (!this.review) {
      $("review-course").textContent = $("review-players").textContent = "";
      return;
    }
    const names = this.names();
    const number = (i) => i + 1 - game.setup;
    $("review-course").textContent = courseWords(graphShape(this.review).bands, number, names);
    const tally = tallyGame(this.review);
    $("review-players").textContent = [1, 2].map((c) => names[c] + ": " + tallyLine(tally[c]) + ".").join(" ");
    const plies = this.review.plies;
    if (!this.review.moments.length) {
      const item = document.createElement("li");
      item.textContent = noMomentWords(plies);
      list.appendChild(item);
    }
    for (const m of this.review.moments) {
      const p = plies[m.index];
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.dataset.index = m.index;
      button.dataset.kinds = m.kinds.join(" ");
      // A mistake a search's bound left unsettled is marked apart, as unknown.
      button.className = m.sure === false ? "unknown" : "fact";
      button.textContent = number(m.index) + ". " + names[p.colour] + " " + p.move.join(",") + ": " +
        m.kinds.map(kindWords).join(", ") + (m.sure === false ? " (not settled)" : "");
      button.title = factsOf(p, plies, names).filter((f) => !f.continued && m.kinds.includes(f.kind)).map((f) => f.text).join("; ");
      item.appendChild(button);
      list.appendChild(item);
    }
  }

  // The board's extras for the game shown: {choice, from, line} where from,
  // when a line is shown, is how many of the game's moves stand under it.
  render(game) {
    $("review-run").disabled = !game.state || this.asking || game.length - game.setup < 1;
    const valid = this.valid(game);
    if (valid || !this.review) this.drawReview(game);
    $("review-body").hidden = !valid;
    const stale = this.review && !valid && !this.asking;
    const partial = valid && !this.asking && this.moves.length < game.length;
    $("review-status").textContent = stale ? "The game has changed since its review: review it again."
      : partial ? "Reviewed the first " + (this.moves.length - game.setup) + " moves; the game has gone on." : this.said;
    if (!valid) return { choice: null, line: null };
    const i = game.shown - 1;
    const p = this.plyShown(game);
    const graph = $("review-graph");
    graph.setAttribute("aria-valuemin", 0);
    graph.setAttribute("aria-valuemax", game.length - game.setup);
    graph.setAttribute("aria-valuenow", Math.max(0, game.shown - game.setup));
    // The score is Quorna's opinion, and there is none off 20 by 20.
    graph.setAttribute("aria-valuetext", !p ? "the start" : "move " + (i + 1 - game.setup) +
      (this.opinion && Number.isFinite(p.score) ? ", Quorna's score " + p.score + " (an opinion)" : ""));
    this.graph.setShown(p ? i : null);
    for (const b of $("review-moments").querySelectorAll("button[data-index]")) {
      b.classList.toggle("current", Number(b.dataset.index) === i);
      if (Number(b.dataset.index) === i) b.setAttribute("aria-current", "true");
      else b.removeAttribute("aria-current");
    }
    this.fillMove(p, game);
    if (!p) return { choice: null, line: null };
    const choice = p.choice && (p.choice[0] !== p.move[0] || p.choice[1] !== p.move[1]) ? p.choice : null;
    if (this.line) {
      return { choice: null, from: this.line.line.from, line: lineStones(this.line.line, this.line.step) };
    }
    return { choice, line: null };
  }

  fillMove(p, game) {
    $("review-move").hidden = !p;
    if (!p) return;
    this.fillShapes(p, game);
    // The lists are made once a move, so that a button is never replaced under a finger.
    if (this.filled !== this.review || this.filledPly !== p.index) {
      this.filled = this.review;
      this.filledPly = p.index;
      this.fillLists(p, game);
    }
    const stepper = $("line-stepper");
    stepper.hidden = !this.line;
    if (this.line) {
      const { line, step } = this.line;
      $("line-at").textContent = line.name + ", stone " + step + " of " + line.cells.length +
        (step ? " (" + line.cells[step - 1].join(",") + ")" : "") + ", from the position " +
        (line.from === p.index ? "before" : "after") + " the move";
      $("line-back").disabled = step === 0;
      $("line-on").disabled = step === line.cells.length;
    }
  }

  // The move against Quorna's choice, its facts and its forced lines.
  fillLists(p, game) {
    const names = this.names();
    const who = names[p.colour];
    $("review-played").textContent = p.setup ? possessive(who) + " opening stone at " + p.move.join(",") +
      ": set up, nobody's move." : "Move " + (p.index + 1 - game.setup) + ": " + who + " played " + p.move.join(",") + ".";
    const facts = factsOf(p, this.review.plies, names);
    const list = $("review-facts");
    list.replaceChildren();
    // The glossary is linked from the first use of a term in the panel.
    const seen = new Set();
    for (const f of facts) {
      const item = document.createElement("li");
      item.replaceChildren(...linked(asSentence(f.text, names), seen));
      item.dataset.kind = f.kind;
      if (!f.sure) item.dataset.sure = "no";
      list.appendChild(item);
    }
    if (!facts.length) {
      const item = document.createElement("li");
      item.replaceChildren(...linked("No fact against it: no five missed, no four left open, no forced win lost or given" +
        (p.complete ? "." : " that the search found within its bounds."), seen));
      list.appendChild(item);
    }
    const lines = linesOf(p, this.review.plies, names);
    const box = $("review-lines");
    box.replaceChildren();
    lines.forEach((line, k) => {
      const button = document.createElement("button");
      button.type = "button";
      button.dataset.line = k;
      button.textContent = line.name + ": " + count(line.cells.length, "stone");
      box.appendChild(button);
    });
    this.lines = lines;
  }

  // The move and Quorna's choice taken apart into shapes, from --explain of
  // the position before the move (asked once per position).
  fillShapes(p, game) {
    const out = $("review-shapes");
    const why = $("review-why");
    why.hidden = true;
    if (!this.analyser || p.setup) {
      out.textContent = "";
      return;
    }
    const moves = game.state.moves.slice(0, p.index);
    const answer = this.shapes.get(moves.map((m) => m.join(",")).join(" "));
    if (!answer) {
      out.textContent = "Taking the cells apart…";
      return;
    }
    if (answer instanceof Error) {
      out.textContent = "The cells cannot be taken apart: " + answer.message;
      return;
    }
    const names = this.names();
    const apart = (cell) => {
      const index = answer.cells.findIndex(([x, y]) => x === cell[0] && y === cell[1]);
      return index < 0 ? null : breakdown(answer, index, names);
    };
    const same = p.choice && p.choice[0] === p.move[0] && p.choice[1] === p.move[1];
    const move = apart(p.move);
    const choice = p.choice && !same ? apart(p.choice) : null;
    // The main text names the shapes; the sums behind them wait under "Why?".
    out.textContent = [
      move ? "The move " + p.move.join(",") + " " + move.reading + "." : "",
      !p.choice ? "" : same ? "Quorna, looking one move ahead, would play the same." :
        suggestionWords(answer, p.choice, names) + ". This is an opinion, not a fact.",
    ].filter(Boolean).join(" ");
    const sums = [[p.move, move, "The move"], [p.choice, choice, "Quorna's suggestion"]].filter(([, b]) => b)
      .map(([cell, b, who]) => who + " " + cell.join(",") + ": the position's score, then each shape the stone " +
        "changes times its weight: " + sumLine(b) + ".");
    $("review-why-text").textContent = sums.join(" ") + (sums.length ? " Quorna's one-ply search plays the cell " +
      "with the highest sum; it does not look at the replies." : "");
    why.hidden = !sums.length;
  }

  // The next (by 1) or previous (by -1) key moment from the move shown.
  jumpMoment(by) {
    if (!this.review || !this.game) return;
    const i = this.game.shown - 1;
    const moments = this.review.moments.map((m) => m.index);
    const to = by > 0 ? moments.find((m) => m > i) : moments.reverse().find((m) => m < i);
    if (to !== undefined) this.show(to + 1, false);
  }

  enterLine(k) {
    const line = this.lines && this.lines[k];
    if (!line) return;
    this.line = { line, step: 1, ply: this.shownPly };
    // The board comes into view; on a phone the stepper stays at the foot of the screen.
    this.show(this.game.shown, true);
    $("line-on").focus({ preventScroll: true });
  }

  stepLine(by) {
    if (!this.line) return;
    this.line.step = Math.max(0, Math.min(this.line.line.cells.length, this.line.step + by));
    this.show(this.game.shown, true);
  }

  leaveLine() {
    this.line = null;
    this.changed();
  }
}
