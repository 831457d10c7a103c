// Practice in the page: a set of exercises (the mistakes of the game's
// review, or an exercises file), one at a time on the board. A move tried is
// judged by quorna-analyse's facts (practice.js reads them); a wrong one is
// answered by the forced line it allows, a stone at a time; a right one in an
// attack by the defender's most resisting reply, until the person makes five.
// The board is the practice's while it runs; Stop gives it back to the game.
"use strict";

import { drillLine, explainQuestion, exercisesOfReview, isAttack, judge, makesFive, nextExercise, questionsFor, readExercises,
  scheduled, setKey } from "./practice.js";
import { COLOUR, SIZE, coloursOf, opponent, replay } from "./rules.js";
import { exerciseKindWords, taskWords } from "./fact_words.js";
import { exerciseSet } from "./review.js";
import { count } from "./words.js";

// The store of a set's progress comes with the panel, as practice is first asked for.
export { PracticeStore } from "./practice_store.js";

const $ = (id) => document.getElementById(id);
const cellWords = ([x, y]) => x + "," + y;

// Where an exercise comes from, in words: "club.psq, game 2, move 14, Black (Ben)".
export function sourceWords(source) {
  if (!source) return "";
  return [source.file, source.game ? "game " + source.game : "", source.move ? "move " + source.move : "",
    source.player || ""].filter(Boolean).join(", ");
}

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
    this.set = null;         // {key, exercises, name, progress: PracticeStore's}
    this.missed = false;     // a wrong move tried in this attempt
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
  fromReview(state, colour, names = null) {
    const review = state && state.review;
    if (!review || !review.answer) return 0;
    const exercises = exercisesOfReview(review.answer, review.moves, { setup: state.setup || 0, first: state.first, rule: state.rule,
      size: state.size, colour, file: "this game", names });
    if (!exercises.length) return 0;
    this.take(exercises, "this game's mistakes");
    return exercises.length;
  }

  // The set being practised when the page was left, taken up again at its
  // exercise; false when there is none (or it was not kept).
  resume() {
    const key = this.store.open();
    const kept = key && this.store.progress(key);
    if (!kept || !Array.isArray(kept.exercises) || !kept.exercises.length) return false;
    let exercises;
    try {
      exercises = readExercises(JSON.stringify(exerciseSet(kept.exercises)));
    } catch (e) {
      return false;
    }
    if (setKey(exercises) !== key) return false;
    this.take(exercises, kept.name);
    return true;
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
    const progress = this.store.progress(key);
    progress.name = name;
    progress.exercises = exercises;
    this.set = { key, exercises, name, progress };
    this.store.setOpen(key);
    // The exercise being solved when the set was left, else the first due.
    const at = progress.index !== null && exercises[progress.index] ? progress.index
      : nextExercise(exercises.length + 1, exercises.length, progress.plan);
    return this.begin(at === null ? 0 : at);
  }

  // null without a set or with no other exercise in it.
  nextIndex() {
    return this.set ? nextExercise(this.set.exercises.length, this.index, this.set.progress.plan) : null;
  }

  keep() {
    this.store.keep(this.set.key, this.set.progress);
  }

  // The same exercise from its start; a miss in it still counts.
  again() {
    if (this.set) this.begin(this.index, true);
  }

  next() {
    const index = this.nextIndex();
    if (index !== null) return this.begin(index);
    this.say(this.set ? "There is no other exercise in " + this.set.name + "." : "No exercises are open.");
    return this.changed();
  }

  begin(index, again = false) {
    if (!this.set || !this.set.exercises[index]) return;
    this.token++;
    this.index = index;
    const e = this.set.exercises[index];
    this.drill = { ...e, start: e.moves.length, moves: e.moves.slice() };
    this.line = null;
    this.phase = "ask";
    if (!again) this.missed = false;
    this.set.progress.index = index;
    this.set.progress.step++;
    this.keep();
    const known = (e.answers || []).length;
    this.say(this.side() + " to move: " + this.task() + "." + (known > 1
      ? " " + count(known, { one: "move is", other: "moves are" }) + " proved right here: any of them is accepted."
      : ""));
    this.intoView();
    this.changed();
  }

  stop() {
    if (this.set) this.store.setOpen(null);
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
    const colours = coloursOf(moves, this.drill.first);
    return moves.map(([x, y], i) => ({ x, y, colour: colours[i], number: i < this.drill.setup ? null : i + 1 - this.drill.setup }));
  }

  // The five on the board, once made: its cells.
  five() {
    if (this.phase !== "done" || !this.drill) return [];
    const { result } = replay(this.drill.moves, this.drill.rule, this.drill.size || SIZE, this.drill.first);
    return result ? result.five : [];
  }

  // The header's line while practising: where the person is, in a few words.
  headline() {
    const at = "Exercise " + (this.index + 1) + " of " + this.set.exercises.length + ": ";
    if (this.phase === "busy") return at + "checking your move…";
    if (this.phase === "line") return at + "not that; step through the line beside the board";
    if (this.phase === "done") return at + "solved";
    return at + this.side() + " to " + this.task();
  }

  task() { return taskWords(this.drill.kind, COLOUR[opponent(this.drill.side)]); }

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
      const five = makesFive(before, move, drill.rule, drill.size, drill.first);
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
      return this.say("Right: " + where + " keeps the win. " + COLOUR[opponent(drill.side)] + " resists with " +
        cellWords(reply) + ": finish the win.");
    }
    // Wrong: the opponent's forced line from here, or the win that was there.
    this.miss();
    let stones = line;
    let words = where + " lets " + COLOUR[opponent(drill.side)] + " win by force: ";
    if (!stones) {
      drill.moves.pop();
      words = where + " lets the win go. The win was: ";
      try {
        const q = explainQuestion(before, drill.rule, drill.size, drill.first);
        stones = drillLine(drill, await this.analyser.question(q.moves, q.line));
      } catch (e) {
        stones = null;
      }
    }
    this.phase = "line";
    this.line = { stones: stones || [], step: 0 };
    this.say(words + (stones ? stones.map(cellWords).join(" ") : "(not found)") + ". Step through it, or try again.");
    return null;
  }

  // The line's next stone, drawn where the person looks: nothing scrolls.
  lineStep() {
    if (this.phase !== "line" || !this.line) return;
    if (this.line.step < this.line.stones.length) this.line.step++;
    this.changed();
  }

  // A wrong move: the exercise comes back soon, once per attempt.
  miss() {
    if (this.missed) return;
    this.missed = true;
    const plan = this.set.progress.plan;
    plan[this.index] = scheduled(plan[this.index], this.set.progress.step, false);
    this.keep();
  }

  solved() {
    this.phase = "done";
    const progress = this.set.progress;
    progress.solved.add(this.index);
    // Solved after a miss, it still comes back soon.
    if (!this.missed) progress.plan[this.index] = scheduled(progress.plan[this.index], progress.step, true);
    this.keep();
  }

  render() {
    const active = this.active;
    $("practice-body").hidden = !active && !this.said;
    const from = active && this.drill ? (this.drill.sources && this.drill.sources.length ? this.drill.sources : [this.drill.source])
      .map(sourceWords).filter(Boolean) : [];
    $("practice-task").textContent = active && this.set
      ? "Exercise " + (this.index + 1) + " of " + this.set.exercises.length + " (" + this.set.name + "), " +
        this.set.progress.solved.size + " solved: " + exerciseKindWords(this.drill.kind) +
        (from.length ? "; from " + from.join("; ") : "")
      : "";
    $("practice-say").textContent = this.said;
    $("practice-line-on").hidden = this.phase !== "line";
    $("practice-line-on").disabled = !this.line || this.line.step >= this.line.stones.length;
    for (const id of ["practice-again", "practice-next", "practice-stop"]) $(id).hidden = !active;
    $("practice-next").disabled = this.nextIndex() === null;
    document.body.classList.toggle("practising", active);
  }
}
