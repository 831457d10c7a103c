// quorna-analyse --explain or --review over a line pipe: a position's or a
// game's moves as one line in, its JSON answer line out. The pipe stays open
// between questions and is opened afresh once when it failed.
"use strict";

import { BLACK, FREESTYLE, RENJU, SIZE, WHITE, onBoard, placedCount } from "./rules.js";

// How long an answer may take: one position's view, and a whole game's
// review, which searches every move (a long game in a phone's worker); the
// page and the archive tool wait as long.
export const ANSWER_SECONDS = 10;
export const REVIEW_SECONDS = 120;

// The line quorna-analyse reads for a game or a position: "size=N" first on
// a board other than 20 by 20, "opening=N" when the first N moves are setup
// stones (an opening, no player's moves), "rule=standard" or "rule=renju" for
// a game under that rule, the setup stones that carry their colour as b:x,y
// and w:x,y with to_move=black or white, the side that moves after them
// (marks.first), said when they are there or White moves first, then the
// moves. The one place that says how a question is put, by the page and by
// the archive tool alike: --review and --explain read the same words, and a
// plain game is its moves alone.
export function reviewLine(moves, marks = { setup: 0, rule: FREESTYLE }) {
  const placed = placedCount(moves);
  const first = marks.first || BLACK;
  const words = [];
  if (marks.size && marks.size !== SIZE) words.push("size=" + marks.size);
  if (marks.setup > placed) words.push("opening=" + (marks.setup - placed));
  if (marks.rule && marks.rule !== FREESTYLE) words.push("rule=" + marks.rule);
  if (placed || first !== BLACK) {
    words.push(...moves.slice(0, placed).map(([x, y, colour]) => (colour === WHITE ? "w:" : "b:") + x + "," + y));
    words.push("to_move=" + (first === WHITE ? "white" : "black"));
  }
  return [...words, movesLine(moves.slice(placed))].filter((w) => w).join(" ");
}

// The position's line for --explain: its size and rule, then its moves (an
// opening changes nothing of one position's facts).
export const positionLine = (moves, marks = {}) => reviewLine(moves, { ...marks, setup: 0 });

const movesLine = (moves) => moves.map(([x, y]) => x + "," + y).join(" ");

// Black's forbidden cells in an --explain answer under renju: the facts'
// fouls, [x, y, reason] each (reason "double_three", "double_four" or
// "overline"), as [{x, y, reason}]; none under another rule.
export function forbiddenCells(answer) {
  const fouls = answer && answer.facts && Array.isArray(answer.facts.fouls) ? answer.facts.fouls : [];
  return fouls.filter((f) => Array.isArray(f) && Number.isInteger(f[0]) && Number.isInteger(f[1]))
    .map(([x, y, reason]) => ({ x, y, reason: String(reason || "") }));
}

export class Analyser {
  // open(): a new pipe to quorna-analyse --explain.
  constructor(open, seconds = ANSWER_SECONDS) {
    this.openPipe = open;
    this.seconds = seconds;
    this.pipe = null;
    this.queue = Promise.resolve();
  }

  // The answer object for moves ([[x, y]...]) on a board of marks.size
  // under marks.rule; an Error with the reason otherwise.
  analyse(moves, marks = {}) {
    return this.question(moves, positionLine(moves, marks), marks.size);
  }

  // Black's forbidden cells ([{x, y, reason}], forbiddenCells) before Black's
  // move after moves (the side to move after setup stones first), under
  // renju on a board of size.
  async forbidden(moves, size = SIZE, first = BLACK) {
    return forbiddenCells(await this.analyse(moves, { rule: RENJU, size, first }));
  }

  // The review of a game's moves, as analyse, over a pipe to --review; marks:
  // {setup, rule, size, first} as reviewLine takes them (review.js's
  // askReview gives its plies one a stone).
  review(moves, marks) {
    return this.question(moves, reviewLine(moves, marks), marks && marks.size);
  }

  question(moves, line, size = SIZE) {
    const seen = new Set();
    for (const [x, y] of moves) {
      if (!onBoard(x, y, size || SIZE) || seen.has(x + "," + y)) return Promise.reject(new Error(x + "," + y + " is off the board or taken twice"));
      seen.add(x + "," + y);
    }
    const run = this.queue.then(() => this.ask(line, true));
    this.queue = run.catch(() => {});
    return run;
  }

  async ask(line, again) {
    let answer;
    try {
      answer = JSON.parse(await this.exchange(line));
      if (typeof answer !== "object" || answer === null || Array.isArray(answer)) throw new Error("not a JSON object");
    } catch (fault) {
      if (this.pipe) this.pipe.close();
      this.pipe = null;
      if (again) return this.ask(line, false);
      throw new Error("quorna-analyse failed: " + fault.message);
    }
    if ("error" in answer) throw new Error("quorna-analyse: " + answer.error);
    return answer;
  }

  close() {
    if (this.pipe) this.pipe.close();
    this.pipe = null;
  }

  // One line out, the next line in.
  async exchange(line) {
    if (!this.pipe || !this.pipe.open) this.pipe = await this.openPipe();
    const pipe = this.pipe;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no answer within " + this.seconds + " s")), this.seconds * 1000);
      pipe.onLine = (text) => {
        clearTimeout(timer);
        pipe.onLine = () => {};
        resolve(text);
      };
      pipe.onClose = (why) => {
        clearTimeout(timer);
        reject(new Error("its pipe closed: " + why));
      };
      pipe.send(line);
    });
  }
}
