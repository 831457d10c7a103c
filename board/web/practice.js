// Practice on one's own mistakes: the exercises of a review (or of an
// archive's exercises file), and the judging of a move tried in one. Pure:
// the questions to quorna-analyse are named here and asked by the panel, and
// every verdict reads the facts of its answers; beyond the referee's five
// (rules.js) nothing about the board is decided here.
"use strict";

import { FREESTYLE, SIZE, colourOf, fiveThrough, replay } from "./rules.js";
import { reviewLine } from "./analyser.js";
import { exercisesFromText, exercisesOf, reviewOf } from "./review.js";

// The kinds of exercise: where the mover had a win to keep (an attack), and
// where it had the opponent's win to stop (a defence). Of two facts on one
// move the first in this order names the exercise.
export const ATTACK = ["missed_five", "missed_win"];
export const DEFENCE = ["unanswered_four", "gave_win"];
const KINDS = [...ATTACK, ...DEFENCE];
export const isAttack = (kind) => ATTACK.includes(kind);

// The exercises of a review, as review.js's exercisesOf finds them (one per
// episode of a fact, where it began), on the moves of colour (0: both
// sides'), each with side (1 or 2, to move) for the drill and its source's
// file and game. answer: quorna-analyse --review's; moves: the game's.
export function exercisesOfReview(answer, moves, { setup = 0, rule = FREESTYLE, size = SIZE, colour = 0, file = "", game = 0 } = {}) {
  return exercisesOf(reviewOf(answer, setup), { moves, setup, rule, size })
    .filter((e) => !colour || e.to_move === colour)
    .map((e) => ({ ...e, side: e.to_move, source: { file, game, move: e.source.move } }));
}

// An exercises file (the archive tool's, written by review.js's exerciseSet)
// read and checked: each exercise a legal position with its side to move; an
// Error names the first fault.
export function readExercises(text) {
  const list = exercisesFromText(text);
  list.forEach((e, n) => {
    const where = "exercise " + (n + 1);
    if (!e || !Array.isArray(e.moves)) throw new Error(where + " has no moves");
    if (!KINDS.includes(e.kind)) throw new Error(where + ": unknown kind " + JSON.stringify(e.kind));
    if (e.to_move !== undefined && e.to_move !== colourOf(e.moves.length)) throw new Error(where + ": its side is not the one to move");
    replay(e.moves, e.rule || FREESTYLE, e.size || SIZE);   // a RuleError names the move or the size
  });
  return list.map((e) => ({ setup: 0, rule: FREESTYLE, size: SIZE, length: 0, source: null, ...e, side: colourOf(e.moves.length) }));
}

// A set's name in storage: its exercises' positions, so that the same file
// opened again finds its progress.
export function setKey(exercises) {
  const text = JSON.stringify(exercises.map((e) => [e.moves, e.kind]));
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = ((h * 33) ^ text.charCodeAt(i)) >>> 0;
  return exercises.length + "-" + h.toString(36);
}

// The exercise Next goes to from index in a set of count: the first unsolved
// one after it (round to the start), else simply the one after it; null when
// the set holds no other exercise.
export function nextExercise(count, index, solved) {
  if (count < 2) return null;
  for (let k = 1; k < count; k++) {
    const i = (index + k) % count;
    if (!solved.has(i)) return i;
  }
  return (index + 1) % count;
}

// Whether move makes five for the side to move after moves (the referee's).
export function makesFive(moves, move, rule = FREESTYLE, size = SIZE) {
  const { board } = replay(moves, rule, size);
  board[move[0]][move[1]] = colourOf(moves.length);
  return fiveThrough(board, move[0], move[1], rule).length > 0;
}

// The line that asks --explain for a position under the drill's rule, on its board.
export const explainQuestion = (moves, rule, size = SIZE) => ({ moves, line: reviewLine(moves, { setup: 0, rule, size }) });

// The questions that judge a move tried in a drill: the position after it
// (--explain under the drill's rule: the opponent's wins, its forced cells),
// and in an attack the
// move as a game's one ply after the rest as opening stones (--review:
// whether every reply of the opponent leaves the mover a forced win, which
// the facts of one position cannot say).
export function questionsFor(drill, move) {
  const after = [...drill.moves, move];
  return {
    explain: explainQuestion(after, drill.rule, drill.size),
    review: isAttack(drill.kind) ? { moves: after, marks: { setup: drill.moves.length, rule: drill.rule, ...(drill.size ? { size: drill.size } : {}) } } : null,
  };
}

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
