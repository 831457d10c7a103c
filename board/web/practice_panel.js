// Practice in the page: a set of exercises (the mistakes of the game's
// review, or an exercises file), one at a time on the board. A move tried is
// judged by quorna-analyse's facts (practice.js reads them); a wrong one is
// answered by the forced line it allows, a stone at a time; a right one in an
// attack by the defender's most resisting reply, until the person makes five.
// The board is the practice's while it runs; Stop gives it back to the game.
"use strict";

import { drillLine, explainQuestion, exercisesOfReview, isAttack, judge, makesFive, nextExercise, questionsFor, readExercises, setKey } from "./practice.js";
import { COLOUR, colourOf, opponent, replay } from "./rules.js";

const $ = (id) => document.getElementById(id);
const cellWords = ([x, y]) => x + "," + y;

// What the side to move is to do, by the exercise's kind; other: the opponent's name.
const TASK = {
  missed_five: () => "make five",
  missed_win: () => "keep the forced win",
  unanswered_four: (other) => "stop " + other + "'s four",
  gave_win: (other) => "leave " + other + " no forced win",
};

export class PracticePanel {
  // analyser: an Analyser over --explain; reviewer: one over --review; store:
  // a PracticeStore; changed(): the state changed; intoView(): the board
  // into view (a phone's page shows it above the panels).
  constructor({ analyser, reviewer, store, changed, intoView }) {
    this.analyser = analyser;
    this.reviewer = reviewer;
    this.store = store;
    this.changed = changed;
    this.intoView = intoView;
    this.set = null;         // {key, exercises, solved: Set, name}
    this.index = 0;
    this.drill = null;       // the exercise with its moves so far
    this.phase = "idle";     // idle, ask, busy, line, done
    this.line = null;        // {stones: [[x, y]...], step}: a forced line after the moves
    this.said = "";
    this.token = 0;          // answers to an exercise left behind are dropped
    $("practice-again").addEventListener("click", () => this.again());
    $("practice-next").addEventListener("click", () => this.next());
    $("practice-stop").addEventListener("click", () => this.stop());
    $("practice-line-on").addEventListener("click", () => this.lineStep());
  }

  get active() { return this.phase !== "idle"; }

  // The exercises of the game's kept review: the person's moves in a game
  // against an engine, else both sides'.
  fromReview(state, colour) {
    const review = state && state.review;
    if (!review || !review.answer) return 0;
    const exercises = exercisesOfReview(review.answer, review.moves, { setup: state.setup || 0, rule: state.rule, size: state.size, colour });
    if (!exercises.length) return 0;
    this.take(exercises, "this game's mistakes");
    return exercises.length;
  }

  // A file refused leaves the set open (or none) as it was, exercise and all.
  async openFile(file) {
    if (!file) return;
    let exercises;
    try {
      exercises = readExercises(await file.text());
      if (!exercises.length) throw new Error("the file holds no exercises");
    } catch (e) {
      this.say(file.name + " could not be read as exercises: " + e.message + ". " +
        (this.set ? "The exercises open (" + this.set.name + ") are kept." : "No exercises are open."));
      this.changed();
      return;
    }
    this.take(exercises, file.name);
  }

  // exercises: at least one.
  take(exercises, name) {
    const key = setKey(exercises);
    this.set = { key, exercises, solved: this.store.solved(key), name };
    const first = exercises.findIndex((_, n) => !this.set.solved.has(n));
    return this.begin(first < 0 ? 0 : first);
  }

  // null without a set or with no other exercise in it.
  nextIndex() {
    return this.set ? nextExercise(this.set.exercises.length, this.index, this.set.solved) : null;
  }

  again() {
    if (this.set) this.begin(this.index);
  }

  next() {
    const index = this.nextIndex();
    if (index !== null) return this.begin(index);
    this.say(this.set ? "There is no other exercise in " + this.set.name + "." : "No exercises are open.");
    return this.changed();
  }

  begin(index) {
    if (!this.set || !this.set.exercises[index]) return;
    this.token++;
    this.index = index;
    const e = this.set.exercises[index];
    this.drill = { ...e, start: e.moves.length, moves: e.moves.slice() };
    this.line = null;
    this.phase = "ask";
    this.say(this.side() + " to move: " + this.task() + ". Find a better move than the one played.");
    this.intoView();
    this.changed();
  }

  stop() {
    this.token++;
    this.phase = "idle";
    this.drill = this.line = null;
    this.changed();
  }

  side() { return COLOUR[this.drill.side]; }

  say(text) { this.said = text; }

  // The stones on the board while practising, as the game's stones() gives them.
  stones() {
    if (!this.drill) return [];
    const moves = this.line ? [...this.drill.moves, ...this.line.stones.slice(0, this.line.step)] : this.drill.moves;
    return moves.map(([x, y], i) => ({ x, y, colour: colourOf(i), number: i < this.drill.setup ? null : i + 1 - this.drill.setup }));
  }

  // The five on the board, once made: its cells.
  five() {
    if (this.phase !== "done" || !this.drill) return [];
    const { result } = replay(this.drill.moves, this.drill.rule);
    return result ? result.five : [];
  }

  // The header's line while practising: where the person is, in a few words.
  headline() {
    const at = "Exercise " + (this.index + 1) + " of " + this.set.exercises.length + ": ";
    if (this.phase === "busy") return at + "checking your move…";
    if (this.phase === "line") return at + "not that; see the line below the board";
    if (this.phase === "done") return at + "solved";
    return at + this.side() + " to " + this.task();
  }

  task() { return TASK[this.drill.kind](COLOUR[opponent(this.drill.side)]); }

  canPlay(x, y) {
    return this.phase === "ask" && !this.stones().some((s) => s.x === x && s.y === y);
  }

  async play(x, y) {
    if (!this.canPlay(x, y)) return;
    const drill = this.drill;
    const token = this.token;
    const move = [x, y];
    drill.moves.push(move);
    this.phase = "busy";
    this.say("Checking " + cellWords(move) + "…");
    this.changed();
    const before = drill.moves.slice(0, -1);
    const asked = { ...drill, moves: before };
    let verdict;
    try {
      const five = makesFive(before, move, drill.rule, drill.size);
      const q = questionsFor(asked, move);
      let explain = null;
      let ply = null;
      if (!five) {
        explain = await this.analyser.question(q.explain.moves, q.explain.line);
        if (q.review) {
          const answer = await this.reviewer.review(q.review.moves, q.review.marks);
          ply = answer.plies[answer.plies.length - 1];
        }
      }
      verdict = judge(asked, move, { explain, ply, five });
    } catch (e) {
      if (token !== this.token) return;
      drill.moves.pop();
      this.phase = "ask";
      this.say("The move could not be checked: " + e.message);
      this.changed();
      return;
    }
    if (token !== this.token) return;
    await this.answer(verdict, move, before);
    this.changed();
  }

  async answer({ verdict, line, reply }, move, before) {
    const drill = this.drill;
    const where = cellWords(move);
    if (verdict === "won") {
      this.solved();
      return this.say("Five at " + where + ": solved.");
    }
    if (verdict === "unsure") {
      drill.moves.pop();
      this.phase = "ask";
      return this.say(where + " could not be proved right or wrong (a search reached its bound): try another move.");
    }
    if (verdict === "right" && !isAttack(drill.kind)) {
      this.solved();
      return this.say("Right: after " + where + " " + COLOUR[opponent(drill.side)] + " has no forced win. Solved.");
    }
    if (verdict === "right") {
      if (!reply) {
        this.solved();
        return this.say("Right: " + where + " keeps the win. Solved.");
      }
      drill.moves.push(reply);
      this.phase = "ask";
      this.intoView();
      return this.say("Right: " + where + " keeps the win. " + COLOUR[opponent(drill.side)] + " resists with " +
        cellWords(reply) + ": finish the win.");
    }
    // Wrong: the opponent's forced line from here, or the win that was there.
    let stones = line;
    let words = where + " lets " + COLOUR[opponent(drill.side)] + " win by force: ";
    if (!stones) {
      drill.moves.pop();
      words = where + " lets the win go. The win was: ";
      try {
        const q = explainQuestion(before, drill.rule, drill.size);
        stones = drillLine(drill, await this.analyser.question(q.moves, q.line));
      } catch (e) {
        stones = null;
      }
    }
    this.phase = "line";
    this.line = { stones: stones || [], step: 0 };
    this.say(words + (stones ? stones.map(cellWords).join(" ") : "(not found)") + ". Step through it, or try again.");
    this.intoView();
    return null;
  }

  lineStep() {
    if (this.phase !== "line" || !this.line) return;
    if (this.line.step < this.line.stones.length) this.line.step++;
    this.intoView();
    this.changed();
  }

  solved() {
    this.phase = "done";
    this.set.solved = this.store.solve(this.set.key, this.index);
    this.intoView();
  }

  render() {
    const active = this.active;
    $("practice-body").hidden = !active && !this.said;
    $("practice-task").textContent = active && this.set
      ? "Exercise " + (this.index + 1) + " of " + this.set.exercises.length + " (" + this.set.name + "), " +
        this.set.solved.size + " solved" + (this.drill.source && this.drill.source.move ? "; from move " + this.drill.source.move : "")
      : "";
    $("practice-say").textContent = this.said;
    $("practice-line-on").hidden = this.phase !== "line";
    $("practice-line-on").disabled = !this.line || this.line.step >= this.line.stones.length;
    for (const id of ["practice-again", "practice-next", "practice-stop"]) $(id).hidden = !active;
    $("practice-next").disabled = this.nextIndex() === null;
    document.body.classList.toggle("practising", active);
  }
}
