// A game reviewed: quorna-analyse --review's answer read for people. Each move
// gets its loss in Quorna's view (opinion) and the facts of the exact search;
// the key moments pick the moves that matter; a player's tally adds them up;
// the SGF annotations say the same in the standard move properties. Pure
// functions, for the page and for programs/quorna_review.mjs alike.
"use strict";

import { SIDE_NAME as NAME, colourOf } from "./rules.js";
import { fmt } from "./format.js";
import { withNote } from "./records.js";
import { winToTell } from "./explain.js";

// How many of the largest losses in Quorna's view the key moments list.
export const LARGEST_LOSSES = 5;
// A loss at least this large, not marked by a fact, is a doubtful move (DO):
// it gives up as much as a four or an open three is worth.
export const DOUBTFUL_LOSS = 350;
// The score's scale for the graph: a five's weight is the top, and a log
// scale from SCORE_UNIT on, so that a four lost (hundreds) and a win missed
// (an open four, ten thousand; a five, a million) stand apart from the
// small shifts of a quiet game rather than drown in the largest swing.
export const SCORE_TOP = 1000000;
const SCORE_UNIT = 50;

// A score mapped to [-1, 1], its sign kept, in log steps.
export function scaled(score) {
  const size = Math.log10(1 + Math.min(Math.abs(score), SCORE_TOP) / SCORE_UNIT) / Math.log10(1 + SCORE_TOP / SCORE_UNIT);
  return score < 0 ? -size : size;
}

const cell = (c) => c[0] + "," + c[1];
// A line is the attacker's moves, each with its reply, and the five.
const moveCount = (line, by) => {
  const n = (line.length - 1) / 2;
  const what = by === "fours" ? "four" : "threat";
  return n === 1 ? "one " + what : n + " " + what + "s";
};

// The forced win a ply's mover had before its move, as the words name it
// ({by, cells}), or null.
export const winOf = winToTell;

// A line of one cell is a five to make, no forced win "by 0 fours".
const winWords = (win) => (win.cells.length === 1 ? "a five to make"
  : "a forced win by " + win.by + " (" + moveCount(win.cells, win.by) + ")");

// The facts that persist over a player's moves, each an episode that
// quorna-analyse marks with the ply where it began (since).
export const EPISODE_KINDS = ["missed_five", "missed_win", "unanswered_four"];

// The review of a game: answer is quorna-analyse --review's object for the
// game's moves, setup how many of them are setup stones besides those the
// answer marks as opening stones (neither is reviewed as anyone's moves).
// Gives {rule, bounds, plies, moments} where each ply is the answer's entry
// with {index, colour, loss, setup, lasted} added: loss is choice_value -
// value, what the move gave up in Quorna's one-ply view; lasted, on the ply
// that begins an episode, how many of the player's moves it held for
// ({kind: n}). The facts themselves (missed_win, made_win, ...) are the
// answer's, judged by the exact search.
export function reviewOf(answer, setup = 0) {
  if (!answer || !Array.isArray(answer.plies)) throw new Error("a review answer has plies");
  const plies = answer.plies.map((p, index) => {
    const isSetup = index < setup || p.opening === true;
    return {
      ...p, index, colour: colourOf(index), setup: isSetup,
      loss: isSetup ? 0 : Math.max(0, p.choice_value - p.value),
      // An opening stone has no opinion: the graph keeps it level.
      score: p.opening === true ? 0 : p.score,
      missed_win: !isSetup && p.missed_win === true,
      made_win: !isSetup && p.made_win === true,
      since: p.since || {},
      lasted: {},
    };
  });
  for (const p of plies) {
    for (const kind of EPISODE_KINDS) {
      const start = plies[p.since[kind]];
      if (start && !start.setup) start.lasted[kind] = (start.lasted[kind] || 0) + 1;
    }
  }
  return { rule: answer.rule, bounds: answer.bounds, plies, moments: keyMoments(plies) };
}

// Whether a ply's fact of kind goes on from an earlier move of the same episode.
function continues(p, kind) {
  return p.since && p.since[kind] !== undefined && p.since[kind] !== p.index;
}

// " (left for 3 moves)" on the ply that begins an episode of several moves.
function lastedWords(p, kind) {
  const n = p.lasted && p.lasted[kind];
  return n > 1 ? " (left for " + n + " moves)" : "";
}

// The facts of a move, strongest first: [{kind, text, continued}], where
// continued marks a fact that goes on from an episode begun at an earlier
// move (it is that move's moment, and counted there).
export function factsOf(p, plies) {
  const facts = [];
  const who = NAME[p.colour];
  const other = NAME[3 - p.colour];
  const win = winOf(p);
  // Moves are numbered from the first after the setup stones, as the page numbers them.
  const setup = plies ? plies.filter((q) => q.setup).length : 0;
  const since = (kind) => " (since move " + (p.since[kind] + 1 - setup) + ")";
  if (p.missed_five) {
    const at = win ? " at " + cell(win.cells[0]) : "";
    facts.push(continues(p, "missed_five")
      ? { kind: "missed_five", text: who + " again did not make its five" + at + since("missed_five"), continued: true }
      : { kind: "missed_five", text: who + " had a five to make" + at + " and did not make it" + lastedWords(p, "missed_five") });
  }
  if (p.missed_win && !p.missed_five && win) {
    facts.push(continues(p, "missed_win")
      ? { kind: "missed_win", text: who + " again let a forced win go" + since("missed_win"), continued: true }
      : { kind: "missed_win", text: who + " had " + winWords(win) + " and let it go" + lastedWords(p, "missed_win") });
  }
  if (p.unanswered_four) {
    facts.push(continues(p, "unanswered_four")
      ? { kind: "unanswered_four", text: who + " still left " + other + "'s four unanswered" + since("unanswered_four"), continued: true }
      : { kind: "unanswered_four", text: who + " left " + other + "'s four unanswered" + lastedWords(p, "unanswered_four") });
  }
  if (p.gave_win) {
    const given = winOf(plies && plies[p.index + 1]);
    facts.push({ kind: "gave_win", text: "after it " + other + " has " + (given ? winWords(given) : "a forced win") });
  }
  if (p.five) facts.push({ kind: "five", text: who + " made five" });
  else if (p.kept_win && win) facts.push({ kind: "kept_win", text: who + " kept " + winWords(win).replace(/ \(.*\)$/, "") });
  if (p.made_win) {
    const made = winOf(plies && plies[p.index + 2]);
    facts.push({ kind: "made_win", text: who + " has " + (made ? winWords(made) : "a forced win") + " at its next turn" });
  }
  return facts;
}

const MOMENT_KINDS = ["missed_five", "missed_win", "gave_win", "unanswered_four"];

// The moves that matter, in the order played: every move with a fact against
// it (a fact that persists, at the move where it began), and the largest
// losses in Quorna's view. Each: {index, kinds, loss, text}.
export function keyMoments(plies) {
  const moves = plies.filter((p) => !p.setup);
  const largest = new Set(moves.filter((p) => p.loss > 0).sort((a, b) => b.loss - a.loss || a.index - b.index)
    .slice(0, LARGEST_LOSSES).map((p) => p.index));
  const moments = [];
  for (const p of moves) {
    const facts = factsOf(p, plies).filter((f) => MOMENT_KINDS.includes(f.kind) && !f.continued);
    const kinds = facts.map((f) => f.kind);
    if (largest.has(p.index)) kinds.push("loss");
    if (!kinds.length) continue;
    const words = facts.map((f) => f.text);
    if (largest.has(p.index)) words.push("a loss of " + fmt(p.loss) + " in Quorna's view");
    moments.push({ index: p.index, kinds, loss: p.loss, text: words.join("; ") });
  }
  return moments;
}

// The forced lines a move's review can show, each from the position it starts
// in: {name, from (how many moves before it), colour (the attacker), cells}.
export function linesOf(p, plies) {
  const lines = [];
  const win = winOf(p);
  if (win && !(p.five && win.cells.length === 1)) {
    lines.push({ name: (p.missed_win ? "The win " + NAME[p.colour] + " missed" : NAME[p.colour] + "'s forced win"),
      from: p.index, colour: p.colour, cells: win.cells });
  }
  const given = winOf(plies[p.index + 1]);
  if (p.gave_win && given) {
    lines.push({ name: "The win it gave " + NAME[3 - p.colour], from: p.index + 1, colour: 3 - p.colour, cells: given.cells });
  }
  return lines;
}

// The first `step` stones of a line, as the board draws them.
export function lineStones(line, step) {
  return line.cells.slice(0, step).map(([x, y], i) => ({ x, y, colour: i % 2 === 0 ? line.colour : 3 - line.colour, label: i + 1 }));
}

// The move in words: played against Quorna's choice, its rank and loss.
export function moveWords(p) {
  if (p.setup) return NAME[p.colour] + "'s opening stone at " + cell(p.move) + ": set up, nobody's move.";
  const played = NAME[p.colour] + " played " + cell(p.move) + ", rank " + p.rank + " in Quorna's view (value " + fmt(p.value) + ")";
  const same = p.choice && p.choice[0] === p.move[0] && p.choice[1] === p.move[1];
  if (same || !p.choice) return played + ": Quorna's own choice.";
  if (!p.loss) return played + ": worth as much as Quorna's choice " + cell(p.choice) + ".";
  return played + "; Quorna's choice " + cell(p.choice) + " is worth " + fmt(p.choice_value) + ": a loss of " + fmt(p.loss) + ".";
}

// ------------------------------------------------------------ per player

export function emptyTally() {
  return { games: 0, moves: 0, loss: 0, missed_five: 0, missed_win: 0, gave_win: 0, unanswered_four: 0 };
}

// A game's moves added to each colour's tally: {1: tally, 2: tally}.
export function tallyGame(review, into = { 1: emptyTally(), 2: emptyTally() }) {
  for (const colour of [1, 2]) into[colour].games++;
  for (const p of review.plies) {
    if (p.setup) continue;
    const t = into[p.colour];
    t.moves++;
    t.loss += p.loss;
    // A fact that persists is counted once, at the move where it began.
    for (const kind of EPISODE_KINDS) if (p[kind] && !continues(p, kind)) t[kind]++;
    if (p.gave_win) t.gave_win++;
  }
  return into;
}

// A colour's tally in words: "4 moves, average loss 2,412.5; 1 missed forced win".
export function tallyWords(t) {
  const counted = [[t.missed_five, "missed five"], [t.missed_win, "missed forced win"], [t.gave_win, "forced win given"],
    [t.unanswered_four, "four left unanswered"]].filter(([n]) => n).map(([n, what]) => n + " " + what + (n > 1 ? "s" : ""));
  return t.moves + " move" + (t.moves === 1 ? "" : "s") + ", average loss " + fmt(Math.round(averageLoss(t) * 10) / 10) +
    (counted.length ? "; " + counted.join(", ") : "");
}

export function addTally(into, t) {
  for (const k of Object.keys(into)) into[k] += t[k];
  return into;
}

export function averageLoss(t) {
  return t.moves ? t.loss / t.moves : 0;
}

// ------------------------------------------------------------ SGF annotations

export const REVIEW_MARK = "Quorna's review: ";

// A move's annotation in SGF's standard move properties, or null for a setup
// stone: {props: {BM|DO|IT|TE: "1" or "2", V: score}, comment}. Facts against
// the move make it bad (BM, doubled for a five or a win let go), where they
// begin (a fact that goes on is told again, not marked again);
// a large loss in opinion alone makes it doubtful (DO); a move that carries a
// forced win on is good (TE); one that makes a forced win is interesting (IT).
// V is the score after the move, from Black's side as SGF has it.
export function annotationOf(p, plies) {
  if (p.setup) return null;
  const props = {};
  const facts = factsOf(p, plies);
  const kinds = facts.filter((f) => !f.continued).map((f) => f.kind);
  if (kinds.includes("missed_five") || kinds.includes("missed_win")) props.BM = "2";
  else if (kinds.includes("gave_win") || kinds.includes("unanswered_four")) props.BM = "1";
  else if (p.loss >= DOUBTFUL_LOSS) props.DO = "";
  else if (kinds.includes("five") || kinds.includes("kept_win")) props.TE = "1";
  else if (kinds.includes("made_win")) props.IT = "";
  props.V = String(p.score);
  const words = [moveWords(p)];
  if (facts.length) words.push("Facts: " + facts.map((f) => f.text).join("; ") + ".");
  const win = winOf(p);
  if (win && (p.missed_win || p.missed_five)) words.push("The forced line: " + win.cells.map(cell).join(" ") + ".");
  const given = winOf(plies[p.index + 1]);
  if (p.gave_win && given) words.push("The forced line it gave: " + given.cells.map(cell).join(" ") + ".");
  if (!p.complete) words.push("(A search hit its bounds: what it did not find is not certain.)");
  return { props, comment: REVIEW_MARK + words.join(" "), mark: REVIEW_MARK };
}

// Every move's annotation, keyed as records.js's writer takes them: by the
// position the move makes (its index + 1).
export function annotationsOf(review) {
  const out = {};
  for (const p of review.plies) {
    const note = annotationOf(p, review.plies);
    if (note) out[p.index + 1] = note;
  }
  return out;
}

// A comment with the review's part put in (a former review's part replaced),
// what people wrote kept ahead of it.
export function withReview(comment, review) {
  return withNote(comment, review, REVIEW_MARK);
}
