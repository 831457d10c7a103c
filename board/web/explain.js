// What Quorna's numbers mean, in words: the shapes it counts, the fixed colour
// scale of cell values, the score, and a cell's value taken apart shape by
// shape. Pure functions of quorna-analyse's answer.
"use strict";

import { fmt, signed } from "./format.js";
import { COLOUR, MARK, SIDE_NAME } from "./rules.js";
import { count, list, number, possessive, says, within } from "./words.js";

export const SHAPES = [
  { code: "B5", name: "five", a: "a five" },
  { code: "A4", name: "open four", a: "an open four" },
  { code: "B4", name: "four", a: "a four" },
  { code: "A3", name: "open three", a: "an open three" },
  { code: "B3", name: "three", a: "a three" },
  { code: "A2", name: "open two", a: "an open two" },
  { code: "B2", name: "two", a: "a two" },
];
export const SIDE = { 1: { mark: MARK[1], name: SIDE_NAME[1] }, 2: { mark: MARK[2], name: SIDE_NAME[2] } };

// The colour scale: fixed bands of what a stone on a cell adds to the score
// of the side to move (the cell's value minus the position's score), the same
// in every position, so that a colour means the same from one move to the
// next. Warm is a gain; a cell that changes no shape keeps the board's wood.
// A band starts a little below its shape's weight, since a new shape uses up
// the weaker one it grew from (an open three becoming an open four gains
// 10,000 - 350).
export const BANDS = [
  { min: 500000, colour: "#a50026", text: "500,000 and more: makes a five" },
  { min: 5000, colour: "#d73027", text: "5,000 to 499,999: an open four, made or stopped" },
  { min: 1000, colour: "#f46d43", text: "1,000 to 4,999: several fours or open threes" },
  { min: 250, colour: "#fdae61", text: "250 to 999: a four or an open three" },
  { min: 80, colour: "#fee090", text: "80 to 249: a three or an open two" },
  { min: 1, colour: "#ffffbf", text: "1 to 79: twos" },
  { min: 0, colour: "#e2bf73", text: "0: changes no shape" },
  { min: -79, colour: "#abd9e9", text: "−1 to −79: a small loss" },
  { min: -Infinity, colour: "#4575b4", text: "−80 and less: a loss" },
];

// The marks on cells besides the tints, for the legend (their classes style them).
export const MARKS = [
  { cls: "best", text: "Quorna's choice" },
  { cls: "tied", text: "worth as much as the choice (a tie)" },
  { cls: "forced", text: "forced: a five to make, else a block of the other side's five" },
];

// The tint of a cell where the side to move loses by force: the other side
// makes five at its next move whatever the stone there does.
export const LOSES = { colour: "#8a8a8a", text: "loses: the other side makes five next" };

// Every empty cell as the board shows it: its value, its gain (what a stone
// there adds to the score of the side to move), and the gain's colour; the
// number on a cell is its gain too, so that tint and number agree.
// A cell proven lost (see losingCells) has the grey of a loss and no gain
// told, lest a move that loses by force look like a gain.
export function viewCells(answer) {
  const losing = losingCells(answer);
  return answer.cells.map(([x, y, value]) => {
    const gain = value - answer.score;
    if (losing && !losing.spared.has(x + "," + y)) return { x, y, value, gain, fill: LOSES.colour, loses: true };
    return { x, y, value, gain, fill: tintOf(gain) };
  });
}

const fivesOf = (facts, side) => (facts && facts.fives && facts.fives[MARK[side]]) || [];

// The cells where the side to move loses by force, as the facts prove it:
// it has no five to make and the other side has one to make next, so every
// cell loses but the other side's one five cell (spared: a block, not proven
// lost); against two or more five cells every cell loses, since one stone
// takes one cell. Null where the facts prove no cell lost (a forced win by
// fours or threats alone is no proof: a four of the side to move may turn it).
export function losingCells(answer) {
  const facts = answer.facts;
  const mover = answer.to_move;
  if (!facts || fivesOf(facts, mover).length) return null;
  const theirs = fivesOf(facts, 3 - mover);
  if (!theirs.length) return null;
  return { spared: new Set(theirs.length === 1 ? [theirs[0].join(",")] : []), fives: theirs };
}

// Whether two five cells are the ends of one open four: on one line, five apart.
function openFour([a, b]) {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  return (dx === 0 || dy === 0 || Math.abs(dx) === Math.abs(dy)) && Math.max(Math.abs(dx), Math.abs(dy)) === 5;
}

// The position's facts in one sentence, from quorna-analyse's facts, with the
// glossary's terms it uses (terms: the first use of each is linked). names:
// {1, 2} the sides' names (words.js's sideNames). Says only what the facts
// prove; a search cut by its bounds is said to be one.
export function positionSentence(answer, names = COLOUR) {
  const facts = answer && answer.facts;
  if (!facts) return null;
  const mover = answer.to_move;
  const me = names[mover];
  const them = names[3 - mover];
  const at = (cells) => list(cells.map((c) => c.join(",")));
  const mine = fivesOf(facts, mover);
  const theirs = fivesOf(facts, 3 - mover);
  if (mine.length) return { text: me + " can make five at " + at(mine) + " and win", terms: ["five"] };
  if (theirs.length > 1) {
    if (theirs.length === 2 && openFour(theirs)) {
      return { text: says(them, "has") + " an open four: " + within(me) + " cannot stop it", terms: ["open four"] };
    }
    return { text: says(them, "has") + " " + count(theirs.length, { one: "five", other: "fives" }) + " to make (" +
      at(theirs) + "): " + within(me) + " cannot stop " + (theirs.length === 2 ? "both" : "them all"), terms: ["five"] };
  }
  if (theirs.length) {
    return { text: says(them, "has") + " a four: " + within(me) + " must block it at " + at(theirs), terms: ["four"] };
  }
  const own = winToTell(facts.to_move);
  if (own) {
    return { text: says(me, "has") + " a forced win by " + own.by + " from " + own.cells[0].join(","),
      terms: ["forced win by " + own.by] };
  }
  const threat = winToTell(facts.other);
  if (threat) {
    return { text: says(them, "threatens") + " a forced win by " + threat.by + " from " + threat.cells[0].join(",") +
      ": block it or answer with a four", terms: ["forced win by " + threat.by] };
  }
  // A "none" is proved only up to the searches' bound, which it says.
  const sure = [facts.to_move, facts.other].every((w) => w && w.vcf_complete !== false && w.vct_complete !== false);
  const moves = facts.bounds && facts.bounds.threat_moves;
  const bound = moves ? " within " + count(moves, { one: "move", other: "moves" }) : "";
  return { text: sure ? "No forced win for either side" + bound
    : "No forced win found for either side, not proven" + bound + ": a search was cut short", terms: [] };
}

export function band(gain) {
  return BANDS.find((b) => gain >= b.min);
}

// The tint of a cell that gains gain.
export function tintOf(gain) {
  return band(gain).colour;
}

// The answer's own weights (quorna-analyse --explain gives them), or null.
function weightsOf(answer) {
  return Array.isArray(answer.weights) && answer.weights.length === 7 ? answer.weights : null;
}

// One sentence on the scale of the score, from the weights ("" without them).
export function scaleWords(weights) {
  if (!weights) return "";
  return "Each shape counts its weight: a five " + fmt(weights[0]) + ", an open four " + fmt(weights[1]) +
    ", a four " + fmt(weights[2]) + ", an open three " + fmt(weights[3]) + ", a three " + fmt(weights[4]) +
    ", an open two " + fmt(weights[5]) + ", a two " + fmt(weights[6]) +
    "; a score is the side to move's shapes minus the other side's.";
}

// "an open four", "2 twos", "one more three", "2 more twos": what one side
// has of a shape beyond the other side, who has more of it too where "more" shows.
function extra(shape, n, otherHas) {
  if (otherHas) return (n === 1 ? "one" : n) + " more " + (n === 1 ? shape.name : shape.name + "s");
  return n === 1 ? shape.a : n + " " + shape.name + "s";
}

// The score for the side to move in words, from the shapes that make it:
// equal numbers of a shape on both sides cancel, so each side is named with
// the shapes it has beyond the other's, strongest first, the leader first.
export function scoreWords(answer, names = COLOUR) {
  const score = answer.score;
  const mover = answer.to_move;
  const counts = { 1: answer.counts.X, 2: answer.counts.O };
  const has = { 1: [], 2: [] };
  SHAPES.forEach((shape, k) => {
    const d = counts[1][k] - counts[2][k];
    if (d > 0) has[1].push(extra(shape, d, counts[2][k] > 0));
    if (d < 0) has[2].push(extra(shape, -d, counts[1][k] > 0));
  });
  const first = score >= 0 ? mover : 3 - mover;
  const parts = [first, 3 - first].filter((side) => has[side].length)
    .map((side) => says(names[side], "has") + " " + list(has[side]));
  if (!parts.length) {
    return counts[1].some((n) => n) ? "Level: both sides have the same shapes" : "Level: no shapes on the board yet";
  }
  const lead = score === 0 ? "Level, the shapes weigh the same" : says(names[first], "is") + " ahead by " + number(Math.abs(score));
  return lead + ": " + parts.join("; ");
}

// The cells of the highest value, in the search's scan order (x, then y):
// the first is Quorna's choice, the others tie with it.
export function tiedBest(answer) {
  if (!answer.cells.length) return [];
  const top = Math.max(...answer.cells.map((c) => c[2]));
  return answer.cells.filter((c) => c[2] === top).map(([x, y]) => [x, y]);
}

// Whether move i of game was chosen by Quorna's one-ply search, so that its
// ties can be told: a move of the engine named Quorna in a game against a
// person, after the first stone (Quorna opens at 10,10 without a search).
export function searchedByQuorna(game, i, name = "Quorna") {
  if (game.mode !== "play" || i < 1 || i < game.setup || i >= game.moves.length) return false;
  return game.players[i % 2 === 0 ? 1 : 2].engine === name;
}

// The sentence for a move that was one of several cells tied for best, or ""
// when it was not. answer: the view of the position the move was played in.
export function tieNote(answer, move, name = "Quorna") {
  const tied = tiedBest(answer);
  if (tied.length < 2 || !tied.some(([x, y]) => x === move[0] && y === move[1])) return "";
  return name + "'s move " + move.join(",") + " was one of " + tied.length + " cells tied for best; " +
    "it takes the first in its scan order (x, then y, from 0,0).";
}

// The cells the side to move must play, or null, as quorna-analyse's facts
// give them: {kind: "five", cells} where it makes five (it wins there), else
// {kind: "block", cells} where the other side would make five.
export function forcedCells(answer) {
  const forced = answer.facts && answer.facts.forced;
  return forced && forced.cells.length ? { kind: forced.kind, cells: forced.cells } : null;
}

// What the forced cells mean, in words.
export function forcedWords(forced, mover, names = COLOUR) {
  if (!forced) return "";
  const me = names[mover];
  const other = names[3 - mover];
  const at = list(forced.cells.map((c) => c.join(",")));
  const n = forced.cells.length;
  if (forced.kind === "five") return "Forced: " + says(me, "makes") + " a five and " + (me === "You" ? "win" : "wins") + " at " + at + ".";
  if (n === 1) return "Forced: " + at + " is the only cell that stops " + possessive(other).replace(/^Your$/, "your") + " five.";
  return "Forced: " + says(other, "makes") + " a five at any of " + at + "; one stone stops only one of them.";
}

// The forced win to tell of an entry with vcf and vct lines (a side's in the
// facts, a ply's in a review), or null: a win by fours where there is one
// (every reply forced, the plainer line), else the shortest by threats.
export function winToTell(entry) {
  if (!entry) return null;
  if (entry.vcf) return { by: "fours", cells: entry.vcf };
  return entry.vct ? { by: "threats", cells: entry.vct } : null;
}

// The forced wins of the facts in words: the side to move's, then what the
// other side would have were it to move; "" when neither has one.
export function winsWords(answer, names = COLOUR) {
  const facts = answer.facts;
  if (!facts) return "";
  const mover = answer.to_move;
  const words = [];
  const line = (win) => win.cells.map((c) => c.join(",")).join(" ");
  const mine = winToTell(facts.to_move);
  const theirs = winToTell(facts.other);
  if (mine) words.push(says(names[mover], "has") + " a forced win by " + mine.by + ": " + line(mine) + ".");
  if (theirs) {
    const them = names[3 - mover];
    words.push(them + " would have a forced win by " + theirs.by + " were " + (them === "You" ? "you" : "it") +
      " to move: " + line(theirs) + ".");
  }
  return words.join(" ");
}

// The view's panel in words: whether the game is over, the score, the choice
// among its ties and the forced cells, the opening. answer: the view of the
// position (null while it is on its way); result: the game's result where the
// position ends it. A finished game has no move to choose: its final shapes
// and score are still told.
export function panelWords(answer, result, names = COLOUR) {
  if (result) {
    return {
      over: "The game is over: " + result.text + ". The shapes below are the final position's; " +
        "step back (←) to see Quorna's view of an earlier one.",
      score: answer ? "Final position: " + scoreWords(answer, names) + "." : "",
      choice: "",
      opening: "",
    };
  }
  const empty = answer.cells.length === 400;
  return {
    over: "",
    score: scoreWords(answer, names) + ".",
    scale: scaleWords(weightsOf(answer)),
    choice: choiceWords(answer, names),
    opening: empty
      ? "On the empty board every cell is worth the same (0), so the search keeps its first cell, 0,0. " +
        "Quorna itself opens at 10,10, its fixed first stone, and only searches from its second move on."
      : "",
  };
}

// The choice among the cells tied with it, and the cells that must be played.
// The numbers are gains, as the cells show them under the same word ("adds").
export function choiceWords(answer, names = COLOUR) {
  const tied = tiedBest(answer);
  const forced = forcedCells(answer);
  const words = [];
  const suggestion = suggestionWords(answer, answer.best, names);
  if (suggestion) words.push(suggestion + ".");
  if (tied.length > 1 && tied.length === answer.cells.length) {
    words.push("Every cell adds the same, so no cell is marked as tied.");
  } else if (tied.length > 1) {
    const worth = answer.cells.find((c) => c[0] === tied[0][0] && c[1] === tied[0][1])[2];
    words.push("Its choice " + tied[0].join(",") + " is tied with " + count(tied.length - 1, "other cell") +
      " (thin blue frames), each adding " + number(worth - answer.score) +
      "; its search takes the first in its scan order (x, then y, from 0,0).");
  }
  if (forced) {
    words.push(forcedWords(forced, answer.to_move, names));
    const best = answer.best;
    if (best && !forced.cells.some(([x, y]) => x === best[0] && y === best[1])) {
      words.push("Quorna's suggestion, " + best.join(",") + ", is not among them.");
    }
  }
  const wins = winsWords(answer, names);
  if (wins) words.push(wins);
  return words.join(" ");
}

// A cell's value taken apart. index: the cell's place in answer.cells (and
// answer.explain). Gives {x, y, value, score, rows, total, reading} where the
// rows are the shapes whose count the stone changes, each with its share of
// the value; score plus the shares is the value.
export function breakdown(answer, index, names = COLOUR) {
  const [x, y, value] = answer.cells[index];
  const entry = answer.explain && answer.explain[index];
  if (!entry || entry[0] !== x || entry[1] !== y) return null;
  const weights = weightsOf(answer);
  if (!weights) return null;
  const mover = answer.to_move;
  const after = { 1: entry[2], 2: entry[3] };
  const before = { 1: answer.counts.X, 2: answer.counts.O };
  const rows = [];
  for (const side of [mover, 3 - mover]) {
    SHAPES.forEach((shape, k) => {
      const change = after[side][k] - before[side][k];
      if (!change) return;
      const share = (side === mover ? 1 : -1) * weights[k] * change;
      rows.push({ shape, side, before: before[side][k], after: after[side][k], weight: weights[k], share, k });
    });
  }
  const total = answer.score + rows.reduce((sum, r) => sum + r.share, 0);
  return { x, y, value, score: answer.score, mover, rows, total, reading: reading(rows, mover, names) };
}

// "makes an open three, breaks White's four": the stone's own new shapes,
// strongest first, then the other side's shapes that it breaks.
export function reading(rows, mover, names = COLOUR) {
  const other = names[3 - mover] === "You" ? "your" : names[3 - mover] + "'s";
  const made = rows.filter((r) => r.side === mover && r.after > r.before);
  const broken = rows.filter((r) => r.side !== mover && r.after < r.before);
  const parts = [];
  for (const r of made.sort((p, q) => p.k - q.k).slice(0, 2)) {
    const n = r.after - r.before;
    parts.push("makes " + (n === 1 ? r.shape.a : n + " " + r.shape.name + "s"));
  }
  for (const r of broken.sort((p, q) => p.k - q.k).slice(0, 2)) {
    const n = r.before - r.after;
    parts.push("breaks " + other + " " + (n === 1 ? r.shape.name : n + " " + r.shape.name + "s"));
  }
  if (!parts.length) {
    return rows.length ? "changes only weaker shapes into others" : "changes no shape: worth the position's score";
  }
  return parts.join(", ");
}

// Quorna's suggestion named for what it is, an opinion of a one-ply search:
// "Quorna, looking one move ahead, would play 9,10: it makes an open three";
// "" where the answer has no such cell.
export function suggestionWords(answer, cell, names = COLOUR) {
  if (!cell || !answer.cells.length) return "";
  const index = answer.cells.findIndex(([x, y]) => x === cell[0] && y === cell[1]);
  const b = index < 0 ? null : breakdown(answer, index, names);
  return "Quorna, looking one move ahead, would play " + cell.join(",") + (b ? ": it " + b.reading : "");
}

// The arithmetic as one line: score + share + ... = value.
export function sumLine(b) {
  return fmt(b.score) + " " + b.rows.map((r) => signed(r.share)).join(" ") + " = " + fmt(b.total);
}

