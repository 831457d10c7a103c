// The review's words for a learner, in one place: each kind of fact against a
// move, its name in a list and in a count, the task of an exercise about it,
// and the sentences that tell a move's facts, with the sides' names put in
// once, as the sentence is made (a name is never searched for in a sentence,
// so that "Ben White" stays Ben White). The review, practice and the archive
// tool all read their words here. Pure functions, also run under node.
"use strict";

import { SIDE_NAME } from "./rules.js";
import { YOU, count, list, possessive, says } from "./words.js";

// The facts against a move, most severe first (review.js's order of
// severity), each with its name and the heading of its column in a table.
export const FACT_KINDS = {
  missed_five: { one: "missed five", other: "missed fives", column: "missed fives" },
  missed_win: { one: "missed forced win", other: "missed forced wins", column: "missed wins" },
  gave_win: { one: "forced win given", other: "forced wins given", column: "wins given" },
  unanswered_four: { one: "four left unanswered", other: "fours left unanswered", column: "fours unanswered" },
};
export const MISTAKE_KINDS = Object.keys(FACT_KINDS);
// A mistake of the mover's own win (an attack: a win to find), or of the
// opponent's left standing (a defence to find).
export const ATTACK_KINDS = ["missed_five", "missed_win"];
export const DEFENCE_KINDS = ["gave_win", "unanswered_four"];
export const isAttack = (kind) => ATTACK_KINDS.includes(kind);

// "missed five"; "3 forced wins given".
export const kindWords = (kind) => FACT_KINDS[kind].one;
export const kindCount = (n, kind) => count(n, FACT_KINDS[kind]);

// The glossary's entries for the words the review's sentences use
// (glossary.js's form), added to it when the review is loaded.
export const REVIEW_TERMS = [
  { id: "forced-win", term: "forced win",
    text: "A way to win that the other side cannot stop, whatever it replies. The review counts it in the attacker's " +
      "moves, the five included: \"a forced win in 3 moves\" is three stones of the attacker, the last one a five." },
  { id: "five-to-make", term: "five to make", text: "A four whose last cell is empty on the side to move's turn: " +
      "a stone there is five, and the game is won.",
    w: 7, h: 1, black: [[1, 0], [2, 0], [3, 0], [4, 0]], white: [[0, 0]], marks: [[5, 0, "*"]] },
  { id: "missed-five", term: "missed five", text: "A five to make that the side to move did not make: the game was there to take." },
  { id: "missed-forced-win", term: "missed forced win",
    text: "A move that let a forced win go: before it the side had one, after it none is left (proved)." },
  { id: "forced-win-given", term: "forced win given",
    text: "A move after which the other side has a forced win, where another move was proved to leave it none." },
  { id: "four-left-unanswered", term: "four left unanswered",
    text: "A move that neither blocked the other side's four nor made five: the other side makes five at once. " +
      "Here white should have played at *.",
    w: 7, h: 2, black: [[1, 0], [2, 0], [3, 0], [4, 0]], white: [[0, 0], [3, 1]], marks: [[5, 0, "*"]] },
  { id: "no-move-saves-it", term: "no move saves it",
    text: "Every move the side to move has leaves the other side a forced win (proved): the game was lost at an " +
      "earlier move, which the review names. A move here is no mistake." },
  { id: "unknown", term: "unknown",
    text: "A search stopped at its bound (a limit on its moves or its work) before it settled the question: " +
      "neither yes nor no is proved." },
  { id: "score", term: "score",
    text: "Quorna's count of the shapes on the board, each times its weight, the side to move's less the other's: " +
      "an opinion of who is better placed, looking one move ahead, never a proof." },
];

// The attacker's moves in a line of moves and replies, its five included.
export const movesOf = (line) => (line.length + 1) / 2;

// A win ({by, cells}) in words: one cell is a five to make, not a win "in 1 move".
export function winWords(win) {
  if (win.cells.length === 1) return "a five to make";
  return "a forced win by " + win.by + " in " + count(movesOf(win.cells), { one: "move", other: "moves" });
}

const cell = (c) => c[0] + "," + c[1];
// "you have" inside a sentence for the person, "White has" for any other name.
const inside = (name, verb) => says(name, verb).replace(/^You\b/, "you");
// What the review says where a search's bound left a fact unsettled.
export const UNSETTLED = "unknown: a search reached its bound";

// The sentences of a move's facts, for names ({1, 2}: the sides' names,
// Black and White by default) and the mover's colour. Each takes what its
// fact is about and gives a sentence without its full stop, which a reader
// may begin with a capital.
export function sentences(colour, names = SIDE_NAME) {
  const who = names[colour];
  const other = names[3 - colour];
  return {
    missed_five: ({ at, lasted }) => who + " had a five to make" + at + " and did not make it" + lasted,
    missed_five_again: ({ at, since }) => who + " again did not make the five" + at + since,
    // What is proved of a win let go: after the move some reply leaves no
    // forced win within the searches' bound; a longer or quieter win may
    // still be there.
    missed_win: ({ win, lasted, sure, within }) => who + " had " + winWords(win) +
      (sure ? " and let it go" + lasted + (within ? ": after it " + inside(other, "can") + " stop every forced win within " +
        within + " moves" : "") : "; whether this move kept it is " + UNSETTLED),
    missed_win_again: ({ since }) => who + " again let a forced win go" + since,
    unanswered_four: ({ lasted, sure }) => who + " left " + ownOf(other) + " four unanswered" + lasted +
      (sure ? "" : "; whether another move kept the game is " + UNSETTLED),
    unanswered_four_again: ({ since }) => who + " still left " + ownOf(other) + " four unanswered" + since,
    lost: ({ lostAt }) => "no move saves it here" + (lostAt ? "; the game was lost at move " + lostAt : ""),
    // What is proved of a saving move: after it the opponent had no forced
    // win within the searches' bound (within: their moves).
    gave_win: ({ given, saving, within, sure }) => "after it " + inside(other, "has") + " " +
      (given ? winWords(given) : "a forced win") +
      (saving.length ? "; after " + either(saving.length > 3 ? [...saving.slice(0, 3).map(cell), (saving.length - 3) + " more"]
        : saving.map(cell)) + " instead " + inside(other, "would") + " have had no forced win" +
        (within ? " within " + within + " moves" : "")
        : sure ? "" : "; whether another move kept the game is " + UNSETTLED),
    five: () => says(who, "makes") + " five",
    kept_win: ({ win }) => who + " kept " + (win.cells.length === 1 ? "a five to make" : "a forced win by " + win.by),
    made_win: ({ made }) => "with it " + inside(who, "has") + " " + (made ? winWords(made) : "a forced win") +
      " at the next turn",
  };
}

// "4,10", "4,10 or 8,10", "4,10, 8,10 or 9,10".
const either = (items) => (items.length < 2 ? items.join("") : items.slice(0, -1).join(", ") + " or " + items[items.length - 1]);

// A fact's words as a sentence of their own: a capital first, unless they
// begin with a side's name, which stays as its player wrote it.
export function asSentence(text, names = SIDE_NAME) {
  if (Object.values(names).some((name) => text.startsWith(name))) return text + ".";
  return text.charAt(0).toUpperCase() + text.slice(1) + ".";
}

// "White's" at a sentence's start, "your" inside one.
const ownOf = (name) => (name === YOU ? "your" : possessive(name));

// What the review says when no move of the game is a key moment: plainly,
// and with the doubt where some position could not be settled.
export function noMomentWords(plies) {
  const unsettled = plies.some((p) => !p.setup && (p.complete === false || p.standing === "unknown"));
  return "No mistake: no move let a win go or lost a game that another move would have kept" +
    (unsettled ? " (some positions could not be settled within the search's bounds, so this is not certain)." : ".");
}

// A side's tally in words: "4 moves, 1 as Quorna would play (25%); 1 missed
// five and 2 forced wins given". How often the side chose Quorna's own move
// is an opinion's measure, told beside the facts; unsettled mistakes are
// counted apart from the proved ones.
export function tallyWords(t, share) {
  const facts = MISTAKE_KINDS.filter((kind) => t[kind]).map((kind) => kindCount(t[kind], kind));
  // No share where Quorna judged no move (it has no opinion off 20 by 20).
  const agreement = share !== null && share !== undefined ? ", " + t.agreed + " as Quorna would play (" + Math.round(share * 100) + "%)" : "";
  const unsettled = t.unsettled ? "; " + count(t.unsettled, { one: "move", other: "moves" }) + " not settled" : "";
  return count(t.moves, "move") + agreement + (facts.length ? "; " + list(facts) : "; no mistake proved") + unsettled;
}

// The game's course in a sentence a beginner reads, from the graph's bands
// (graph.js's, each a side's proved forced win over moves from..to) and
// number(i), the page's number of the move at index i.
export function courseWords(bands, number, names = SIDE_NAME) {
  if (!bands.length) return "Neither side had a proved forced win at any move: the game stayed open, or too deep to settle.";
  const spans = bands.slice().sort((a, b) => a.from - b.from).map((b) => names[b.colour] + " had a forced win " +
    (b.from === b.to ? "after move " + number(b.from) : "from move " + number(b.from) + " to move " + number(b.to)));
  return list(spans) + ".";
}

// What the side to move is asked in an exercise of kind; other: the opponent's name.
export function taskWords(kind, other) {
  if (kind === "missed_five") return "make five";
  if (kind === "missed_win") return "find the move that keeps the forced win";
  return "find a move after which " + other + " has no forced win";
}

// An exercise's kind in a word or two: a win to find, or a defence.
export const exerciseKindWords = (kind) => (isAttack(kind) ? "a win to find" : "a defence to find");
