// Practice on one's own mistakes: the exercises of a review (or of an
// archive's exercises file), and the judging of a move tried in one. Pure:
// the questions to quorna-analyse are named here and asked by the panel, and
// every verdict reads the facts of its answers; beyond the referee's five
// (rules.js) nothing about the board is decided here.
"use strict";

import { COLOUR, FREESTYLE, SIZE, colourAt, fiveThrough, replay } from "./rules.js";
import { reviewLine } from "./analyser.js";
import { MISTAKE_KINDS, isAttack } from "./fact_words.js";
import { exercisesFromText, exercisesOf, reviewOf, uniqueExercises } from "./review.js";

// An exercise is an attack (the mover had a win to keep) or a defence (the
// opponent's win to stop), as fact_words.js tells its kinds apart.
export { isAttack };

// The exercises of a review, as review.js's exercisesOf finds them (one per
// episode of a fact, where it began, each with a proved answer), on the
// moves of colour (0: both sides'), each with side (1 or 2, to move) for the
// drill and its source's file, game and player (names: {1, 2}); copies of
// one position are one exercise. answer: quorna-analyse --review's; moves:
// the game's.
export function exercisesOfReview(answer, moves, { setup = 0, first, rule = FREESTYLE, size = SIZE, colour = 0, file = "", game = 0, names = null } = {}) {
  return uniqueExercises(exercisesOf(reviewOf(answer, setup), { moves, setup, first, rule, size })
    .filter((e) => !colour || e.to_move === colour)
    .map((e) => ({ ...e, side: e.to_move,
      source: { file, game, move: e.source.move, player: names ? names[e.to_move] : COLOUR[e.to_move] } })));
}

// An exercises file (the archive tool's, written by review.js's exerciseSet)
// read and checked: each exercise a legal position with its side to move; an
// Error names the first fault.
export function readExercises(text) {
  const list = exercisesFromText(text);
  list.forEach((e, n) => {
    const where = "exercise " + (n + 1);
    if (!e || !Array.isArray(e.moves)) throw new Error(where + " has no moves");
    if (!MISTAKE_KINDS.includes(e.kind)) throw new Error(where + ": unknown kind " + JSON.stringify(e.kind));
    // A RuleError names the move, the size or the side to move after the setup.
    replay(e.moves, e.rule || FREESTYLE, e.size || SIZE, e.first);
    if (e.to_move !== undefined && e.to_move !== colourAt(e.moves, e.moves.length, e.first)) throw new Error(where + ": its side is not the one to move");
  });
  return uniqueExercises(list.map((e) => ({ setup: 0, rule: FREESTYLE, size: SIZE, length: 0, source: null, answers: [], ...e,
    side: colourAt(e.moves, e.moves.length, e.first) })));
}

// A set's name in storage: its exercises' positions, so that the same file
// opened again finds its progress.
export function setKey(exercises) {
  const text = JSON.stringify(exercises.map((e) => [e.moves, e.kind]));
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = ((h * 33) ^ text.charCodeAt(i)) >>> 0;
  return exercises.length + "-" + h.toString(36);
}

// Spaced repetition over a set: each exercise's {box, due}, where due is a
// count of exercises begun (the set's step). A miss puts an exercise back in
// the first box, to come back after one other; a solve moves it up a box,
// each box waiting twice as long (3, 6, 12... exercises), so that what a
// person misses comes back sooner than what the person knows.
export const AGAIN_AFTER = 2;
export function scheduled(entry, step, solved) {
  const box = entry ? entry.box : 0;
  if (!solved) return { box: 0, due: step + AGAIN_AFTER };
  return { box: box + 1, due: step + 3 * 2 ** box };
}

// The exercise Next goes to from index in a set of count, plan the
// exercises' {box, due} by index (none for one never tried): the one due
// soonest, a never-tried one counting as due now, ties going to the first
// after index (round to the start); never index itself, and null when the
// set holds no other exercise.
export function nextExercise(count, index, plan = {}) {
  if (count < 2) return null;
  let best = null;
  let bestDue = Infinity;
  for (let k = 1; k < count; k++) {
    const i = (index + k) % count;
    const due = plan[i] ? plan[i].due : -Infinity;
    if (due < bestDue) {
      best = i;
      bestDue = due;
    }
  }
  return best;
}

// Whether move makes five for the side to move after moves (the referee's).
export function makesFive(moves, move, rule = FREESTYLE, size = SIZE, first = undefined) {
  const { board } = replay(moves, rule, size, first);
  board[move[0]][move[1]] = colourAt(moves, moves.length, first);
  return fiveThrough(board, move[0], move[1], rule).length > 0;
}

// The line that asks --explain for a position under the drill's rule, on its
// board (first: the side to move after setup stones with their colour).
export const explainQuestion = (moves, rule, size = SIZE, first = undefined) => ({ moves, line: reviewLine(moves, { setup: 0, rule, size, first }) });

// The questions that judge a move tried in a drill: the position after it
// (--explain under the drill's rule: the opponent's wins, its forced cells),
// and in an attack the
// move as a game's one ply after the rest as opening stones (--review:
// whether every reply of the opponent leaves the mover a forced win, which
// the facts of one position cannot say).
export function questionsFor(drill, move) {
  const after = [...drill.moves, move];
  return {
    explain: explainQuestion(after, drill.rule, drill.size, drill.first),
    review: isAttack(drill.kind) ? { moves: after, marks: { setup: drill.moves.length, rule: drill.rule,
      ...(drill.first ? { first: drill.first } : {}), ...(drill.size ? { size: drill.size } : {}) } } : null,
  };
}

// Whether move is one of the answers the review proved for drill.
export const provedAnswer = (drill, move) => (drill.answers || []).some(([x, y]) => x === move[0] && y === move[1]);

const sureNone = (wins) => wins.vct === null && wins.vct_complete && wins.vcf === null && wins.vcf_complete;

// The verdict on move tried in drill, from the answers to questionsFor:
// explain (--explain of the position after it) and ply (the reviewed ply, in
// an attack). {verdict, line, reply}:
//  - "won": the move makes five;
//  - "right": an attack whose win the move keeps, reply the defender's most
//    resisting answer (a forced block, else the reply of the mover's line when
//    the move is the line's first, else the first cell of the mover's next
//    line); a defence after which the opponent has no forced win;
//  - "wrong": line the opponent's forced line from the position after, or,
//    when it has none, line null (the win let go is the drill's own line);
//  - "unsure": a search was cut by its bound and nothing was proved.
export function judge(drill, move, { explain, ply = null, five }) {
  if (five) return { verdict: "won", line: null, reply: null };
  // A defence the review proved: the opponent has no forced win after it.
  if (!isAttack(drill.kind) && provedAnswer(drill, move)) return { verdict: "right", line: null, reply: null };
  const facts = explain.facts;
  const theirs = facts.to_move;
  const theirLine = theirs.vcf || theirs.vct;
  if (theirLine) return { verdict: "wrong", line: theirLine, reply: null };
  if (isAttack(drill.kind)) {
    if (ply.kept_win === true) return { verdict: "right", line: null, reply: replyOf(move, facts, ply) };
    if (ply.kept_win === false && ply.complete) return { verdict: "wrong", line: null, reply: null };
    return { verdict: "unsure", line: null, reply: null };
  }
  if (sureNone(theirs)) return { verdict: "right", line: null, reply: null };
  return { verdict: "unsure", line: null, reply: null };
}

function replyOf(move, facts, ply) {
  if (facts.forced && facts.forced.kind === "block") return facts.forced.cells[0];
  const line = ply.vct || ply.vcf;
  if (line && line.length > 1 && line[0][0] === move[0] && line[0][1] === move[1]) return line[1];
  const next = facts.other.vcf || facts.other.vct;
  return next ? next[0] : null;
}

// The win the drill is about, from the position's own facts (--explain of
// drill.moves): the mover's line in an attack, the opponent's in a defence.
export function drillLine(drill, explain) {
  const wins = isAttack(drill.kind) ? explain.facts.to_move : explain.facts.other;
  return wins.vcf || wins.vct || null;
}
