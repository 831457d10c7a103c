// A game reviewed: quorna-analyse --review's answer read for people. A move is
// judged by the facts of the exact search alone; Quorna's one-ply choice is
// shown beside it as a suggestion, never as a loss. The key moments are the
// moves with a fact against them; a player's tally counts those and how often
// the player's move was the engine's; the SGF annotations say the same in the
// standard move properties; the exercises are the positions before those
// moves. Pure functions, for the page and for programs/quorna_review.mjs alike.
"use strict";

import { SIDE_NAME as NAME, BLACK, SIZE, FOUL_WORDS, colourOf, coloursOf, placedCount } from "./rules.js";
import { withNote } from "./records.js";
import { winToTell } from "./explain.js";
import { DEFENCE_KINDS, MISTAKE_KINDS, isAttack, sentences, tallyWords as tallyText } from "./fact_words.js";
import { possessive, YOU } from "./words.js";

export { MISTAKE_KINDS };

// The balance's scale for the graph: a five's weight is the top, and a log
// scale from SCORE_UNIT on, so that a four (hundreds) and an open four (ten
// thousand; a five, a million) stand apart from the small shifts of a quiet
// game rather than drown in the largest swing.
export const SCORE_TOP = 1000000;
const SCORE_UNIT = 50;

// A score mapped to [-1, 1], its sign kept, in log steps.
export function scaled(score) {
  const size = Math.log10(1 + Math.min(Math.abs(score), SCORE_TOP) / SCORE_UNIT) / Math.log10(1 + SCORE_TOP / SCORE_UNIT);
  return score < 0 ? -size : size;
}

const cell = (c) => c[0] + "," + c[1];
const sameCell = (a, b) => a[0] === b[0] && a[1] === b[1];
const isCell = (c) => Array.isArray(c) && c.length === 2 && c.every(Number.isInteger);

// The forced win a ply's mover had before its move, as the words name it
// ({by, cells}), or null.
export const winOf = winToTell;

// The moves proved to keep the game where the move played lost it: the
// answer's saving_moves when it lists them, else its saving.
export function savingMoves(p) {
  if (!p) return [];
  const given = Array.isArray(p.saving_moves) && p.saving_moves.length ? p.saving_moves : p.saving;
  if (isCell(given)) return [[given[0], given[1]]];
  return Array.isArray(given) ? given.filter(isCell).map((c) => [c[0], c[1]]) : [];
}

// The facts that persist over a player's moves, each an episode that
// quorna-analyse marks with the ply where it began (since).
export const EPISODE_KINDS = ["missed_five", "missed_win", "unanswered_four"];

// A review's answer for moves, its plies one a stone: quorna-analyse judges
// only the moves after setup stones with their colour, so each of those
// gets an entry of its own, as an opening stone's, and every ply its colour
// (the moves' own order from Black no longer says it) and the plies it
// names (since) by their place among all the stones.
export function withSetupPlies(answer, moves, first = BLACK) {
  const placed = placedCount(moves);
  if ((!placed && (first || BLACK) === BLACK) || !answer || !Array.isArray(answer.plies)) return answer;
  const colours = coloursOf(moves, first);
  const shift = (since) => Object.fromEntries(Object.entries(since || {}).map(([k, v]) => [k, Number.isInteger(v) ? v + placed : v]));
  const plies = [
    ...moves.slice(0, placed).map(([x, y]) => ({ move: [x, y], opening: true })),
    ...answer.plies.map((p) => (p.since ? { ...p, since: shift(p.since) } : { ...p })),
  ].map((p, i) => ({ ...p, colour: colours[i] }));
  return { ...answer, plies };
}

// The review of a game's moves asked of reviewer (analyser.js's Analyser
// over --review) with marks as reviewLine takes them: the answer, its plies one a stone.
export async function askReview(reviewer, moves, marks) {
  return withSetupPlies(await reviewer.review(moves, marks), moves, marks && marks.first);
}

// The review of a game: answer is quorna-analyse --review's object for the
// game's moves, setup how many of them are setup stones besides those the
// answer marks as opening stones (neither is reviewed as anyone's moves).
// Gives {rule, bounds, plies, moments} where each ply is the answer's entry
// with {index, colour, setup, agreed, lasted} added: agreed, whether the move
// is Quorna's own choice there; lasted, on the ply that begins an episode, how
// many of the player's moves it held for ({kind: n}); balance is null on a
// setup stone. The facts themselves (missed_win, made_win, ...) are the
// answer's, judged by the exact search.
export function reviewOf(answer, setup = 0) {
  if (!answer || !Array.isArray(answer.plies)) throw new Error("a review answer has plies");
  const plies = answer.plies.map((p, index) => {
    const isSetup = index < setup || p.opening === true;
    return {
      // A ply's colour is the answer's where the stones do not alternate from Black (withSetupPlies).
      ...p, index, colour: Number.isInteger(p.colour) ? p.colour : colourOf(index), setup: isSetup,
      agreed: !isSetup && Array.isArray(p.choice) && Array.isArray(p.move) && sameCell(p.choice, p.move),
      // A setup stone has no opinion: the graph keeps it level, off the curve.
      score: isSetup ? 0 : p.score,
      balance: isSetup || typeof p.balance !== "number" ? null : p.balance,
      missed_win: !isSetup && p.missed_win === true,
      made_win: !isSetup && p.made_win === true,
      since: p.since || {},
      lasted: {},
      // How far the searches behind the ply's facts looked, in the attacker's moves.
      within: answer.bounds && Number.isInteger(answer.bounds.threat_moves) ? answer.bounds.threat_moves : null,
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

// The facts of a move, strongest first: [{kind, text, continued, sure}],
// where continued marks a fact that goes on from an episode begun at an
// earlier move (it is that move's moment, and counted there), and sure is
// false where a search's bound left the fact against the move unsettled (the
// text says so). names: the sides' names, Black and White by default.
export function factsOf(p, plies, names = NAME) {
  const facts = [];
  const say = sentences(p.colour, names);
  const win = winOf(p);
  // Moves are numbered from the first after the setup stones, as the page numbers them.
  const setup = plies ? plies.filter((q) => q.setup).length : 0;
  const since = (kind) => " (since move " + (p.since[kind] + 1 - setup) + ")";
  const sure = (kind) => mistakeSure(p, kind);
  const at = win ? " at " + cell(win.cells[0]) : "";
  if (p.missed_five) {
    facts.push(continues(p, "missed_five")
      ? { kind: "missed_five", text: say.missed_five_again({ at, since: since("missed_five") }), continued: true, sure: true }
      : { kind: "missed_five", text: say.missed_five({ at, lasted: lastedWords(p, "missed_five") }), sure: true });
  }
  if (p.missed_win && !p.missed_five && win) {
    facts.push(continues(p, "missed_win")
      ? { kind: "missed_win", text: say.missed_win_again({ since: since("missed_win") }), continued: true, sure: true }
      : { kind: "missed_win", text: say.missed_win({ win, lasted: lastedWords(p, "missed_win"), sure: sure("missed_win"), within: p.within }),
        sure: sure("missed_win") });
  }
  if (p.unanswered_four) {
    facts.push(continues(p, "unanswered_four")
      ? { kind: "unanswered_four", text: say.unanswered_four_again({ since: since("unanswered_four") }), continued: true, sure: true }
      : { kind: "unanswered_four", text: say.unanswered_four({ lasted: lastedWords(p, "unanswered_four"),
        sure: p.standing === "lost" || sure("unanswered_four") }), sure: true });
  }
  if (p.standing === "lost") {
    // Proved: every move here left the opponent a forced win.
    const lostAt = plies && lostSince(p, plies);
    facts.push({ kind: "lost", text: say.lost({ lostAt: lostAt !== null && lostAt !== undefined ? lostAt + 1 - setup : null }),
      sure: true });
  } else if (p.gave_win) {
    facts.push({ kind: "gave_win", text: say.gave_win({ given: winOf(plies && plies[p.index + 1]), saving: savingMoves(p),
      within: p.within, sure: sure("gave_win") }), sure: sure("gave_win") });
  }
  if (p.five) facts.push({ kind: "five", text: say.five(), sure: true });
  // A five let go is no win kept, whatever else still stands on the board.
  else if (p.kept_win && win && !p.missed_five) facts.push({ kind: "kept_win", text: say.kept_win({ win }), sure: true });
  if (p.made_win) facts.push({ kind: "made_win", text: say.made_win({ made: winOf(plies && plies[p.index + 2]) }), sure: true });
  return facts;
}

// Whether a fact of kind against p is proved a mistake: a five on the board
// is literal; a win let go needs every search of the move certain; a win
// given, or a four left, needs another move proved to keep the game (a
// review that states no standings has only its searches' certainty).
function mistakeSure(p, kind) {
  if (kind === "missed_five") return true;
  if (kind === "missed_win") return p.complete !== false;
  if (savingMoves(p).length) return true;
  if (p.standing === undefined) return kind === "unanswered_four" || p.complete !== false;
  return false;
}

// The move at which the mover of p, standing lost, lost the game: its latest
// earlier move from a standing not lost, if the review has one.
function lostSince(p, plies) {
  for (let i = p.index - 2; i >= 0; i -= 2) {
    const q = plies[i];
    if (!q || q.setup) return null;
    if (q.standing !== "lost") return q.standing === "unknown" ? null : i;
  }
  return null;
}

// The facts against a move, most severe first: a five missed (the game was
// there to take), a forced win missed (it was won by force), a forced win given
// (the opponent now wins by force), a four left unanswered (the opponent's five
// was on the board to block; mostly it also gave the win, or came after it was
// given). A raw score never ranks a move.

// A five missed is the win it was let go: one fact, told and counted once.
const foldedIntoFive = (p, kind) => kind === "missed_win" && p.missed_five === true;

// The moves that matter, in the order played: every move with a fact against
// it (a fact that persists, at the move where it began), and nothing else.
// Each: {index, kinds (most severe first), kind (the most severe), sure
// (whether the mistake is proved), text}.
export function keyMoments(plies) {
  const moments = [];
  for (const p of plies) {
    const mistake = mistakeOf(p, plies);
    if (!mistake) continue;
    const told = factsOf(p, plies).filter((f) => !f.continued && mistake.kinds.includes(f.kind))
      .sort((a, b) => MISTAKE_KINDS.indexOf(a.kind) - MISTAKE_KINDS.indexOf(b.kind));
    const text = told.map((f) => f.text).join("; ");
    moments.push({ index: p.index, kinds: mistake.kinds, kind: mistake.kind, sure: mistake.sure, text });
  }
  return moments;
}

// A move's mistake by the facts: {kind, kinds, by, length, line, colour, sure} for
// the most severe fact against it that begins there, or null. line is the
// forced line the fact is about (the win missed from the position before the
// move; the win given, or the opponent's five, from the position after it),
// by "fours" or "threats", length the attacker's moves in it, the five
// included (1 for a five to make); colour, that line's attacker; sure,
// whether the most severe fact is proved a mistake. A fact that
// goes on from an earlier move is that move's mistake, not this one's.
//
// A defence is judged only against a proof that another move kept the game
// (quorna-analyse's saving): a move whose mover already stood lost (every move
// it had left the opponent a forced win) gave nothing away and left nothing it
// could have answered, and one whose standing no search settled is not
// blamed on a guess. A review from before standings were stated blames by
// the facts alone.
const judged = (p, kind) => !DEFENCE_KINDS.includes(kind) || p.standing === undefined || Array.isArray(p.saving);

// A move that let the opponent win where no search settled whether another
// move kept the game: told, never blamed, and counted apart.
const unsettled = (p) => p.standing === "unknown" && DEFENCE_KINDS.some((kind) => p[kind] === true && !continues(p, kind));

export function mistakeOf(p, plies) {
  if (!p || p.setup) return null;
  const kinds = MISTAKE_KINDS.filter((kind) => p[kind] === true && !continues(p, kind) && !foldedIntoFive(p, kind) &&
    judged(p, kind));
  if (!kinds.length) return null;
  const kind = kinds[0];
  const mine = isAttack(kind);
  const win = mine ? winOf(p) : winOf(plies[p.index + 1]);
  return {
    kind, kinds, colour: mine ? p.colour : 3 - p.colour, sure: mistakeSure(p, kind),
    by: win ? win.by : null, line: win ? win.cells : null, length: win ? (win.cells.length + 1) / 2 : null,
  };
}

// The forced lines a move's review can show, each from the position it starts
// in: {name, from (how many moves before it), colour (the attacker), cells}.
export function linesOf(p, plies, names = NAME) {
  const lines = [];
  const win = winOf(p);
  const inner = (name) => (name === YOU ? "you" : name);
  if (win && !(p.five && win.cells.length === 1)) {
    lines.push({ name: (p.missed_win ? "The win " + inner(names[p.colour]) + " missed" : possessive(names[p.colour]) + " forced win"),
      from: p.index, colour: p.colour, cells: win.cells });
  }
  const given = winOf(plies[p.index + 1]);
  if (p.gave_win && given) {
    lines.push({ name: "The win it gave " + inner(names[3 - p.colour]), from: p.index + 1, colour: 3 - p.colour, cells: given.cells });
  }
  return lines;
}

// The first `step` stones of a line, as the board draws them.
export function lineStones(line, step) {
  return line.cells.slice(0, step).map(([x, y], i) => ({ x, y, colour: i % 2 === 0 ? line.colour : 3 - line.colour, label: i + 1 }));
}

// The move in words, with Quorna's one-ply suggestion beside it: an opinion,
// named as one, never a judgement.
export function moveWords(p, names = NAME) {
  if (p.setup) return possessive(names[p.colour]) + " opening stone at " + cell(p.move) + ": set up, nobody's move.";
  const played = names[p.colour] + " played " + cell(p.move);
  // Under renju quorna-analyse names a Black move on a forbidden cell: it ends the game.
  if (p.foul) return played + ", " + (FOUL_WORDS[p.foul] || "a foul") + ", which renju forbids Black: " + names[3 - p.colour] + " wins.";
  if (!p.choice) return played + ".";
  if (p.agreed) return played + ", as Quorna, looking one move ahead, would play.";
  return played + "; Quorna, looking one move ahead, would play " + cell(p.choice) + ".";
}

// ------------------------------------------------------------ per player

// A player's tally: games, moves (setup stones aside), judged (moves Quorna
// had an opinion on: none off 20 by 20), agreed (moves that were Quorna's own
// choice), one count per episode of each fact proved against a move, and
// unsettled, the moves whose mistake a search's bound left unproved.
export function emptyTally() {
  return { games: 0, moves: 0, judged: 0, agreed: 0, missed_five: 0, missed_win: 0, gave_win: 0, unanswered_four: 0, unsettled: 0 };
}

// A game's moves added to each colour's tally: {1: tally, 2: tally}.
export function tallyGame(review, into = { 1: emptyTally(), 2: emptyTally() }) {
  for (const colour of [1, 2]) into[colour].games++;
  for (const p of review.plies) {
    if (p.setup) continue;
    const t = into[p.colour];
    t.moves++;
    if (Array.isArray(p.choice)) t.judged++;
    if (p.agreed) t.agreed++;
    // What the tally counts are the move's mistakes: a fact that persists
    // once, at the move where it began, and nothing of a move made where no
    // move saved the game.
    const mistake = mistakeOf(p, review.plies);
    if (mistake && mistake.sure) for (const kind of mistake.kinds) t[kind]++;
    else if (mistake || unsettled(p)) t.unsettled++;
  }
  return into;
}

// The share of a tally's moves judged that were Quorna's own choice, in [0,
// 1], or null without any (a tally from before judged counts its moves).
export function agreementOf(t) {
  const judged = t.judged === undefined ? t.moves : t.judged;
  return judged ? t.agreed / judged : null;
}

// A colour's tally in words: "4 moves, 1 as Quorna would play (25%); 1 missed forced win".
export const tallyWords = (t) => tallyText(t, agreementOf(t));

export function addTally(into, t) {
  for (const k of Object.keys(into)) into[k] += t[k] || 0;
  return into;
}

// ------------------------------------------------------------ SGF annotations

export const REVIEW_MARK = "Quorna's review: ";

// A move's annotation in SGF's standard move properties, or null for a setup
// stone: {props: {BM|DO|IT|TE: "1" or "2", V: balance}, comment}, from facts
// alone. A fact against the move, where it begins (a fact that goes on is told
// again, not marked again), makes it bad (BM, doubled for a five or a win let
// go) when it is proved; doubtful (DO) when a search's bound left it unproved
// (the searches found what makes it look so, but could not settle every
// reply). A move that carries a forced win on is good (TE); one that makes a
// forced win is interesting (IT). Quorna's suggestion marks nothing. V is the
// balance after the move, from Black's side as SGF has it (none on a move the
// answer gives none).
export function annotationOf(p, plies) {
  if (p.setup) return null;
  const props = {};
  const facts = factsOf(p, plies);
  const kinds = facts.filter((f) => !f.continued).map((f) => f.kind);
  const mistake = mistakeOf(p, plies);
  if (mistake && !mistake.sure) props.DO = "";
  else if (mistake) props.BM = isAttack(mistake.kind) ? "2" : "1";
  else if (kinds.includes("five") || kinds.includes("kept_win")) props.TE = "1";
  else if (kinds.includes("made_win")) props.IT = "";
  if (p.balance !== null && p.balance !== undefined) props.V = String(p.balance);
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

// ------------------------------------------------------------ exercises

// The exercises of a game: for each move with a fact proved against it (one
// per episode, where it began), the position before it, when the review
// proves an answer there: a win to find (the mover stood won: the first move
// of its forced line, or its five) or a defence to find (a move proved to
// keep the game: after it the opponent has no forced win). A mistake with
// no proved answer makes no exercise.
// review: reviewOf's; record: {moves, setup, first, rule} as records.js reads it.
// Each: {moves (the position's moves, in order, setup stones with their
// colour first as a game has them), first (only then: the side to move
// after them), setup (how many of them are
// setup stones), rule, to_move (1 Black, 2 White), kind, kinds, by, length,
// line (the forced line the fact is about), answers (the moves proved right;
// another move is right too when a search proves it), played (the move
// made), source: {move}} where kind is the most severe fact (MISTAKE_KINDS'
// order), line the win missed from this position (missed_five, missed_win)
// or the opponent's win after the move played (gave_win, unanswered_four),
// by and length as mistakeOf gives them, and source.move the move's number
// as the page numbers them (the first after the setup stones is 1).
export function exercisesOf(review, record) {
  // A position set up out of turn: its stones keep their colour, and the side to move after them goes too.
  const first = placedCount(record.moves) || (record.first || BLACK) !== BLACK ? { first: record.first || BLACK } : {};
  const setup = review.plies.filter((q) => q.setup).length;
  const exercises = [];
  for (const p of review.plies) {
    const mistake = mistakeOf(p, review.plies);
    if (!mistake || !mistake.sure) continue;
    const mine = isAttack(mistake.kind);
    const win = winOf(p);
    const answers = mine ? (win ? [[win.cells[0][0], win.cells[0][1]]] : []) : savingMoves(p);
    if (!answers.length) continue;
    exercises.push({
      moves: record.moves.slice(0, p.index).map((m) => m.slice(0, 3)),
      ...first,
      setup: Math.min(setup, p.index),
      rule: review.rule || record.rule || "freestyle",
      // Written only off 20 by 20, so that a set of 20 by 20 games reads as before.
      ...(record.size && record.size !== SIZE ? { size: record.size } : {}),
      to_move: p.colour,
      kind: mistake.kind,
      kinds: mistake.kinds,
      by: mistake.by,
      length: mistake.length,
      line: mistake.line,
      answers,
      played: [p.move[0], p.move[1]],
      source: { move: p.index + 1 - setup },
    });
  }
  return exercises;
}

// A position's name, whatever order its stones came in: its rule, the side
// to move, and each colour's stones in order of cell.
export function positionKey(moves, rule, first = BLACK) {
  const colours = coloursOf(moves, first);
  const side = (colour) => moves.filter((_, i) => colours[i] === colour).map(cell).sort().join(" ");
  return (rule || "freestyle") + "|" + colours[moves.length] + "|" + side(1) + "|" + side(2);
}

// exercises with the copies of one position made one: the first kept, with
// every copy's source in sources (in the order met) and every proved answer.
export function uniqueExercises(exercises) {
  const byKey = new Map();
  for (const e of exercises) {
    const key = positionKey(e.moves, e.rule, e.first);
    const kept = byKey.get(key);
    if (!kept) {
      byKey.set(key, { ...e, answers: (e.answers || []).slice(), sources: e.source ? [e.source] : [] });
      continue;
    }
    if (e.source) kept.sources.push(e.source);
    for (const a of e.answers || []) if (!kept.answers.some((b) => sameCell(a, b))) kept.answers.push(a);
  }
  return [...byKey.values()];
}

// What an exercises file says it is, for a reader to check before it trusts the rest.
export const EXERCISES_FORMAT = "quorna-exercises";
export const EXERCISES_VERSION = 1;

// A file's object for a list of exercises (exercisesOf's, each with its
// source's file and game added by whoever read the games).
export function exerciseSet(exercises) {
  return { format: EXERCISES_FORMAT, version: EXERCISES_VERSION, exercises };
}

// The exercises of a file's text written by exerciseSet; throws, saying why,
// for anything else.
export function exercisesFromText(text) {
  let set;
  try {
    set = JSON.parse(text);
  } catch (e) {
    throw new Error("not an exercises file: not JSON");
  }
  if (!set || set.format !== EXERCISES_FORMAT || !Array.isArray(set.exercises)) throw new Error("not an exercises file");
  if (set.version !== EXERCISES_VERSION) throw new Error("exercises file version " + set.version + ", not " + EXERCISES_VERSION);
  return set.exercises;
}
