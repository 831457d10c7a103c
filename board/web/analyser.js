// quorna-analyse --explain or --review over a line pipe: a position's or a
// game's moves as one line in, its JSON answer line out. The pipe stays open
// between questions and is opened afresh once when it failed.
"use strict";

import { FREESTYLE, onBoard } from "./rules.js";

// How long an answer may take: one position's view, and a whole game's
// review, which searches every move (a long game in a phone's worker); the
// page and the archive tool wait as long.
export const ANSWER_SECONDS = 10;
export const REVIEW_SECONDS = 120;

// The line quorna-analyse --review reads for a game: "opening=N" when the
// first N moves are setup stones (an opening, no player's moves),
// "rule=standard" for a game under the standard rule, then the moves. The one
// place that says how a review is asked for, by the page and by the archive
// tool alike; a plain game is its moves alone.
export function reviewLine(moves, marks = { setup: 0, rule: FREESTYLE }) {
  const words = [];
  if (marks.setup > 0) words.push("opening=" + marks.setup);
  if (marks.rule && marks.rule !== FREESTYLE) words.push("rule=" + marks.rule);
  return [...words, movesLine(moves)].join(" ");
}

const movesLine = (moves) => moves.map(([x, y]) => x + "," + y).join(" ");

export class Analyser {
  // open(): a new pipe to quorna-analyse --explain.
  constructor(open, seconds = ANSWER_SECONDS) {
    this.openPipe = open;
    this.seconds = seconds;
    this.pipe = null;
    this.queue = Promise.resolve();
  }

  // The answer object for moves ([[x, y]...]); an Error with the reason otherwise.
  analyse(moves) {
    return this.question(moves, movesLine(moves));
  }

  // The review of a game's moves, as analyse, over a pipe to --review; marks:
  // {setup, rule} as reviewLine takes them.
  review(moves, marks) {
    return this.question(moves, reviewLine(moves, marks));
  }

  question(moves, line) {
    const seen = new Set();
    for (const [x, y] of moves) {
      if (!onBoard(x, y) || seen.has(x + "," + y)) return Promise.reject(new Error(x + "," + y + " is off the board or taken twice"));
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
