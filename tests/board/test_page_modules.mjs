// The page's pure modules under node: the referee's rules, records read and
// written back, a cell's value taken apart into shapes, and the view's
// numbers, colours and words. node --test tests/board/test_page_modules.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { NOT_A_RECORD, parseGames, parseRecord, exportRecord, exportName, sgfLine, sgfRecord, RecordError } from "../../board/web/records.js";
import { BLACK, WHITE, FREESTYLE, STANDARD, emptyBoard, fiveThrough, gomocupRule, readRule } from "../../board/web/rules.js";
import { REVIEW_MARK } from "../../board/web/review.js";
import { board, newGame, place } from "../../board/web/game.js";
import { gameLabels } from "../../board/web/game_choice.js";
import { Shown, timeText } from "../../board/web/shown.js";
import { gameInAddress } from "../../board/web/session.js";
import { MessageLine, ERROR, HINT, moment, sentence } from "../../board/web/messages.js";
import {
  BANDS, breakdown, tintOf, forcedCells, forcedWords, panelWords, scoreWords, searchedByQuorna, tiedBest, tieNote,
  losingCells, positionSentence, viewCells, winsWords, winToTell, LOSES,
} from "../../board/web/explain.js";
import { count, number, sideNames, says } from "../../board/web/words.js";
import { tallyLine } from "../../board/web/review_panel.js";
import { FACT_KINDS, REVIEW_TERMS, asSentence, courseWords, kindWords, noMomentWords, sentences } from "../../board/web/fact_words.js";
import { GLOSSARY, addGlossary, termsIn } from "../../board/web/glossary.js";
import { cellRoomEm } from "../../board/web/draw.js";
import { cellText, moveTime, textEm } from "../../board/web/format.js";

const PSQ = "Piskvorky 20x20, 11:11, 0\n";

test("a malformed record names its line and its fault", () => {
  const cases = [
    [PSQ + "11,11,0\n3,x,0\n", ".psq line 3: '3,x,0' is not x,y,milliseconds"],
    [PSQ + "0,5,0\n", ".psq line 2: 0,5 is off the board (1 to 20)"],
    [PSQ + "1,1,0\n2,2,0\n1,1,0\n", ".psq line 4: 1,1 is on an occupied cell"],
    [PSQ + "1,1,0\n1,2,0\n2,1,0\n2,2,0\n3,1,0\n3,2,0\n4,1,0\n4,2,0\n5,1,0\n9,9,0\n",
      ".psq line 11: move 10 comes after the end of the game (a five)"],
    ["Piskvorky 23x23, 11:11, 0\n", ".psq line 1: board size 23 is not played here (sizes 5 to 22)"],
    ["BOARD\n1,1,3\nDONE\n", "BOARD line 2: the third number 3 is not 1 or 2"],
    ["1,1,1\n1,2,1\n1,3,1\n1,4,1\n1,5,1\n9,9,2\n", "BOARD lines: the setup stones hold a five of Black's (1,1 1,2 1,3 1,4 1,5), so nobody is to move"],
    ["(;SZ[20];B[aa];B[bb])", "SGF line 1: move B[bb] is out of turn: W to play"],
    ["(;SZ[20];B[aa]\n;W[])", "SGF line 2: W[] is not a cell aa..tt (a pass is no Gomoku move)"],
    ["(;SZ[4];B[aa])", "SGF line 1: board size 4 is not played here (sizes 5 to 22)"],
    ["(;SZ[20]PB[open", "SGF line 1: value of PB is not closed by ']'"],
    ["(;SZ[20];B[aa];W[bb]AB[cc])", "SGF line 1: setup stones (AB) after the first move are not supported"],
    ["(;AB[aa][bb][cc]AW[aa])", "SGF setup stone 4: 0,0 is on an occupied cell"],
    ["   ", "the file is empty"],
  ];
  for (const [text, message] of cases) assert.throws(() => parseRecord(text), { message }, text);
});

test("SGF: the main line of variations, setup stones, names and result", () => {
  const record = parseRecord("(;GM[4]SZ[20]PB[A\\]l]PW[Bob]RE[W+R]AB[kk][lk]AW[jj]" +
    "(;W[mk];B[nk](;W[aa])(;W[bb]))(;W[cc]))");
  assert.deepEqual(record.moves, [[10, 10], [9, 9], [11, 10], [12, 10], [13, 10], [0, 0]]);
  assert.equal(record.setup, 3);
  assert.equal(record.black, "A]l");
  assert.equal(record.white, "Bob");
  assert.deepEqual([record.result.code, record.result.winner, record.result.how], ["W+R", 2, "by resignation"]);
});

test("a record written and read again is the same record", () => {
  const game = {
    moves: [[10, 10], [9, 9], [11, 10], [0, 19], [12, 10]], setup: 2, times: [0, 0, 15, 250, 3],
    black: "Al]ice", white: "Bob", result: { code: "B+T" },
  };
  const sgf = parseRecord(exportRecord("sgf", game));
  assert.deepEqual([sgf.moves, sgf.setup, sgf.black, sgf.white, sgf.result.code],
    [game.moves, 2, "Al]ice", "Bob", "B+T"]);
  const psq = parseRecord(exportRecord("psq", game));
  // Setup stones go out as an opening (time 0) and have no time of their own.
  assert.deepEqual([psq.moves, psq.setup, psq.times, psq.black, psq.white],
    [game.moves, 2, [null, null, 15, 250, 3], "Al]ice", "Bob"]);
  assert.equal(exportRecord("board", game), "BOARD\n10,10,2\n9,9,1\n11,10,2\n0,19,1\n12,10,2\nDONE\n");
  assert.deepEqual(parseRecord(exportRecord("board", game)).moves, game.moves);
});

// The weights as quorna-analyse --explain states them.
const WEIGHTS = [1000000, 10000, 350, 350, 100, 100, 20];

test("a cell's value taken apart adds up, with its reading", () => {
  // X's open three, X to move: a stone that makes it an open four.
  const makes = {
    to_move: 1, counts: { X: [0, 0, 0, 1, 0, 0, 0], O: [0, 0, 0, 0, 0, 0, 0] }, score: 350,
    cells: [[8, 10, 10000]], weights: WEIGHTS,
    explain: [[8, 10, [0, 1, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0]]],
  };
  let b = breakdown(makes, 0);
  assert.deepEqual(b.rows.map((r) => [r.side, r.shape.code, r.share]), [[1, "A4", 10000], [1, "A3", -350]]);
  assert.equal(b.total, 10000);
  assert.equal(b.reading, "makes an open four");
  // O to move: a stone that turns X's open three into a three.
  const breaks = {
    to_move: 2, counts: { X: [0, 0, 0, 1, 0, 0, 0], O: [0, 0, 0, 0, 0, 0, 0] }, score: -350,
    cells: [[8, 10, -100]], weights: WEIGHTS,
    explain: [[8, 10, [0, 0, 0, 0, 1, 0, 0], [0, 0, 0, 0, 0, 0, 0]]],
  };
  b = breakdown(breaks, 0);
  assert.deepEqual(b.rows.map((r) => [r.side, r.shape.code, r.share]), [[1, "A3", 350], [1, "B3", -100]]);
  assert.equal(b.total, -100);
  assert.equal(b.reading, "breaks Black's open three");
  assert.equal(breakdown({ ...breaks, explain: undefined }, 0), null);
});

// A position for the view: X's and O's seven counts, the score for the side
// to move, and cells [x, y, value] with, where given, their counts after.
function view(toMove, x, o, score, cells, explain) {
  return { to_move: toMove, counts: { X: x, O: o }, score, cells, best: cells.length ? cells[0].slice(0, 2) : null,
    weights: WEIGHTS, explain };
}
const NONE = [0, 0, 0, 0, 0, 0, 0];
const shapes = (codes) => ["B5", "A4", "B4", "A3", "B3", "A2", "B2"].map((c) => codes[c] || 0);

test("the score in words names the shapes that make the difference", () => {
  const cases = [
    // Black's open four against White's open three, Black to move.
    [1, shapes({ A4: 1 }), shapes({ A3: 1 }), 9650, "Black is ahead by 9,650: Black has an open four; White has an open three"],
    [1, shapes({ B2: 1 }), shapes({ A3: 1 }), -330, "White is ahead by 330: White has an open three; Black has a two"],
    // Shapes both sides have cancel; the rest is "more".
    [2, shapes({ A3: 1, B2: 3 }), shapes({ A3: 1, B2: 1 }), -40, "Black is ahead by 40: Black has 2 more twos"],
    [1, shapes({ B5: 1, B3: 2 }), shapes({ B3: 1, A2: 1 }), 999, "Black is ahead by 999: Black has a five and one more three; White has an open two"],
    [2, shapes({ A2: 1 }), shapes({ B3: 1 }), 0, "Level, the shapes weigh the same: White has a three; Black has an open two"],
    [1, shapes({ B2: 2 }), shapes({ B2: 2 }), 0, "Level: both sides have the same shapes"],
    [1, NONE, NONE, 0, "Level: no shapes on the board yet"],
  ];
  for (const [toMove, x, o, score, words] of cases) assert.equal(scoreWords(view(toMove, x, o, score, [])), words);
});

test("numbers on cells fit their cell at both sizes and never round into a wrong figure", () => {
  const desktop = cellRoomEm(660);
  const phone = cellRoomEm(382);   // 390 px less the page's margins
  const cases = [
    [20, "20", "20"], [350, "350", "350"], [9650, "9650", "10k"], [-9650, "-9.7k", null], [10000, "10k", "10k"],
    [999650, "1M", "1M"], [990000, "990k", "1M"], [1250000, "1.3M", "1M"], [-330, "-330", null], [0, "0", "0"],
  ];
  for (const [v, wide, narrow] of cases) {
    assert.deepEqual([cellText(v, desktop), cellText(v, phone)], [wide, narrow], String(v));
  }
  // Whatever is shown fits, and reads as the value to the precision it shows.
  for (const room of [desktop, phone]) {
    for (let v = -2000000; v <= 2000000; v += 1237) {
      for (const w of [v, Math.sign(v) * 999650, Math.sign(v) * 9999]) {
        const text = cellText(w, room);
        if (text === null) continue;
        assert.ok(textEm(text) <= room, text + " is too wide");
        const m = /^(-?)(\d+(?:\.(\d+))?)([kM]?)$/.exec(text);
        assert.ok(m, text);
        const unit = { "": 1, k: 1000, M: 1000000 }[m[4]];
        if (unit > 1) assert.ok(Number(m[2]) < 1000 && Number(m[2]) > 0, text);
        const shown = Number(m[1] + m[2]) * unit;
        assert.ok(Math.abs(shown - w) <= unit * 10 ** -(m[3] || "").length / 2, text + " for " + w);
      }
    }
  }
});

test("the number on a cell is its gain, the same quantity as its colour", () => {
  // White's open three against Black's nothing: a quiet cell for Black makes
  // a two (-350 + 20 = -330); 8,10 breaks the three into a three (-100).
  const answer = view(1, NONE, shapes({ A3: 1 }), -350, [[0, 1, -330], [8, 10, -100], [19, 19, -350]]);
  const cells = viewCells(answer);
  assert.deepEqual(cells.map((c) => [c.gain, cellText(c.gain, cellRoomEm(660))]), [[20, "20"], [250, "250"], [0, "0"]]);
  const twos = BANDS.find((b) => b.text.endsWith("twos")).colour;
  assert.deepEqual(cells.map((c) => c.fill), [twos, tintOf(250), "#e2bf73"]);
  // Black's open four, White's open three: a quiet cell keeps the score, so it gains nothing.
  assert.deepEqual(viewCells(view(1, shapes({ A4: 1 }), shapes({ A3: 1 }), 9650, [[0, 0, 9650]])).map((c) => c.gain), [0]);
});

test("tied best cells, and a move that was one of them", () => {
  // One black stone: every white stone is worth the same to the search.
  const one = view(2, NONE, NONE, 0, [[0, 0, 0], [0, 1, 0], [5, 5, -20], [9, 9, 0]]);
  assert.deepEqual(tiedBest(one), [[0, 0], [0, 1], [9, 9]]);
  assert.equal(tieNote(one, [0, 0]),
    "Quorna's move 0,0 was one of 3 cells tied for best; it takes the first in its scan order (x, then y, from 0,0).");
  assert.equal(tieNote(one, [5, 5]), "");
  assert.equal(tieNote(view(2, NONE, NONE, 0, [[0, 0, 20], [0, 1, 0]]), [0, 0]), "");
  // The suggestion is named as Quorna's one-move look; the tie is told in the
  // cells' own quantity (what a stone adds), and "1 other cell" takes no plural.
  assert.match(panelWords(one, null).choice, /^Quorna, looking one move ahead, would play 0,0\. Its choice 0,0 is tied with 2 other cells \(thin blue frames\), each adding 0;/);
  const two = view(2, NONE, NONE, -20, [[0, 0, 0], [0, 1, 0], [5, 5, -20]]);
  assert.match(panelWords(two, null).choice, /tied with 1 other cell \(thin blue frames\), each adding 20;/);
  // Every cell tied: no frames to tell of.
  const all = view(2, NONE, NONE, 0, [[0, 0, 0], [0, 1, 0]]);
  assert.match(panelWords(all, null).choice, /Every cell adds the same, so no cell is marked as tied\./);
  assert.deepEqual(tiedBest(view(1, NONE, NONE, 0, [])), []);
});

// The facts of quorna-analyse --explain: wins of the side to move and the
// other side, and the forced cells.
function facts(change) {
  const none = { vcf: null, vcf_complete: true, vct: null, vct_complete: true };
  return { rule: "freestyle", fives: { X: [], O: [] }, to_move: none, other: none, forced: null, ...change };
}

test("forced cells and forced wins are the facts' own, only put into words", () => {
  // Black to move against White's four: 3,3 is its only block; 9,9 is
  // worth more to the one-ply search.
  const block = { ...view(1, shapes({ B3: 1 }), shapes({ B4: 1 }), -250, [[9, 9, 100], [3, 3, 0], [12, 12, -230]]),
    facts: facts({ fives: { X: [], O: [[3, 3]] }, forced: { kind: "block", cells: [[3, 3]] },
      other: { vcf: [[3, 3]], vcf_complete: true, vct: [[3, 3]], vct_complete: true } }) };
  assert.deepEqual(forcedCells(block), { kind: "block", cells: [[3, 3]] });
  assert.equal(panelWords(block, null).choice,
    "Quorna, looking one move ahead, would play 9,9. " +
    "Forced: 3,3 is the only cell that stops White's five. Quorna's suggestion, 9,9, is not among them. " +
    "White would have a forced win by fours were it to move: 3,3.");
  // Two fives of the other side (an open four, or two fours): one stone stops only one.
  assert.equal(forcedWords({ kind: "block", cells: [[1, 1], [7, 7]] }, 1),
    "Forced: White makes a five at any of 1,1 and 7,7; one stone stops only one of them.");
  const five = { ...view(1, NONE, NONE, 0, [[4, 4, 1000000]]), facts: facts({ forced: { kind: "five", cells: [[4, 4]] } }) };
  assert.deepEqual(forcedCells(five), { kind: "five", cells: [[4, 4]] });
  assert.equal(forcedWords(forcedCells(five), 1), "Forced: Black makes a five and wins at 4,4.");
  // Nothing forced, or an answer without facts: no cells, whatever the values say.
  assert.equal(forcedCells({ ...five, facts: facts({}) }), null);
  assert.equal(forcedCells({ ...five, facts: undefined }), null);
  // A win by threats only is named so; a win by fours is told before one by threats.
  const threats = { ...view(2, NONE, NONE, 0, [[0, 0, 0]]),
    facts: facts({ to_move: { vcf: null, vcf_complete: true, vct: [[5, 5], [6, 6], [5, 6], [5, 4], [5, 7]], vct_complete: true } }) };
  assert.equal(winsWords(threats), "White has a forced win by threats: 5,5 6,6 5,6 5,4 5,7.");
  assert.deepEqual(winToTell({ vcf: [[1, 1]], vct: [[2, 2]] }), { by: "fours", cells: [[1, 1]] });
  assert.equal(winToTell({ vcf: null, vct: null }), null);
  assert.equal(winsWords(view(1, NONE, NONE, 0, [])), "");
});

test("after the end of a game the view tells the final shapes and that it is over", () => {
  const final = view(2, shapes({ B5: 1 }), shapes({ A3: 1 }), -1000350, [[0, 0, -1000330]]);
  const words = panelWords(final, { text: "Black wins with five in a row" });
  assert.match(words.over, /^The game is over: Black wins with five in a row\./);
  assert.equal(words.score, "Final position: Black is ahead by 1,000,350: Black has a five; White has an open three.");
  assert.equal(words.choice, "");
  assert.match(panelWords(null, { text: "White wins by resignation" }).over, /^The game is over: White wins by resignation/);
});

test("move times read the same way at every size, and unknown where not measured", () => {
  const cases = [[0, "<1 ms"], [0.4, "<1 ms"], [1, "1 ms"], [12, "12 ms"], [999.4, "999 ms"], [999.6, "1.0 s"],
    [1234, "1.2 s"], [9960, "10 s"], [45000, "45 s"], [null, "unknown"], [undefined, "unknown"], [-1, "unknown"]];
  for (const [ms, text] of cases) assert.equal(moveTime(ms), text, String(ms));
});

test("SGF: the whole tree kept, comments by position, variations entered, annotations and comments written back", () => {
  const text = "(;GM[4]SZ[20]PB[Ann]PW[Bo]XX[keep me]C[Game note]\n;B[kk]C[centre]\n;W[jj]TR[aa]" +
    "(;B[lk]C[main];W[ll])(;B[kj]C[side\\]]))";
  const record = parseRecord(text);
  assert.deepEqual(record.moves, [[10, 10], [9, 9], [11, 10], [11, 11]]);
  assert.deepEqual(record.comments, { 0: "Game note", 1: "centre", 3: "main" });
  assert.deepEqual(sgfLine(record.sgf.tree, record.sgf.path).branches,
    [{ at: 2, chosen: 0, options: [[1, 11, 10], [1, 10, 9]] }]);
  const side = sgfRecord(record.sgf.tree, [1]);
  assert.deepEqual(side.moves, [[10, 10], [9, 9], [10, 9]]);
  assert.deepEqual(side.comments, { 0: "Game note", 1: "centre", 3: "side]" });
  assert.deepEqual(side.sgf.path, [1]);

  // Written back: a person's comment changed, a review's annotation on move 3,
  // a move played on past the tree's end; every other node and property as read.
  const written = exportRecord("sgf", {
    ...record, comments: { ...record.comments, 1: "centre, again" }, moves: [...record.moves, [0, 0]],
    annotations: { 3: { props: { BM: "1", V: "-350" }, comment: REVIEW_MARK + "a loss", mark: REVIEW_MARK } },
  });
  const again = parseRecord(written);
  assert.deepEqual(again.moves, [[10, 10], [9, 9], [11, 10], [11, 11], [0, 0]]);
  assert.deepEqual(again.comments, { 0: "Game note", 1: "centre, again", 3: "main\n\n" + REVIEW_MARK + "a loss" });
  const [root, , white] = again.sgf.tree.nodes;
  assert.deepEqual(root.XX, ["keep me"]);
  assert.deepEqual(white.TR, ["aa"]);
  const [main, variation] = again.sgf.tree.children;
  assert.deepEqual(main.nodes[0], { B: ["lk"], C: ["main\n\n" + REVIEW_MARK + "a loss"], BM: ["1"], V: ["-350"] });
  assert.deepEqual(variation.nodes, [{ B: ["kj"], C: ["side]"] }]);
  // A review written again replaces the former one; the person's words stay.
  const twice = parseRecord(exportRecord("sgf", {
    ...again, annotations: { 3: { props: { DO: "", V: "0" }, comment: REVIEW_MARK + "fine", mark: REVIEW_MARK } },
  }));
  assert.equal(twice.comments[3], "main\n\n" + REVIEW_MARK + "fine");
  assert.deepEqual(twice.sgf.tree.children[0].nodes[0], { B: ["lk"], C: ["main\n\n" + REVIEW_MARK + "fine"], DO: [""], V: ["0"] });
});

test("a club game's .psq whose first player's times are all 0 keeps every move as a move", () => {
  // As a Gomocup manager writes it: a person (who takes no time in its
  // clock) as Black against an engine, 22 moves of Black's and 21 of
  // White's, names and the result code after them. The stones stand two
  // cells apart, so none makes five before the last.
  const moves = [];
  for (let i = 0; i < 43; i++) {
    const k = i >> 1;
    moves.push(i % 2 === 0 ? [1 + 2 * (k % 10), 1 + 4 * Math.floor(k / 10)] : [1 + 2 * (k % 10), 3 + 4 * Math.floor(k / 10)]);
  }
  const text = "Piskvorky 20x20, 11:11, 0\n" +
    moves.map(([x, y], i) => x + "," + y + "," + (i % 2 === 0 ? 0 : 400 + i)).join("\n") + "\nClub player\npbrain-quorna.exe\n-1\n";
  const record = parseRecord(text);
  assert.equal(record.setup, 0);
  assert.equal(record.moves.length, 43);
  assert.equal(record.moves.filter((_, i) => i % 2 === 0).length, 22, "Black's moves");
  assert.deepEqual([record.black, record.white, record.times[0], record.times[1]], ["Club player", "pbrain-quorna.exe", 0, 401]);
});

test(".psq: moves, times, names and the rest of its footer survive; comments have no place in it", () => {
  const text = PSQ + "11,11,120\n10,10,80\npbrain-a.exe\npbrain-b.exe\n-1\n";
  const record = parseRecord(text);
  assert.deepEqual(record.footer, ["-1"]);
  // The rule goes last, after what readers of the names and the result code expect.
  assert.equal(exportRecord("psq", { ...record, comments: { 1: "lost in the psq" } }), text + "rule freestyle\n");
});

test("Quorna's ties are told for its searched moves only", () => {
  const game = newGame("play", { engine: "Quorna", person: 1 });
  place(game, 10, 10, null);
  place(game, 0, 0, 3);
  place(game, 5, 5, null);
  assert.deepEqual([0, 1, 2, 3].map((i) => searchedByQuorna(game, i)), [false, true, false, false]);
  // Quorna's opening stone is fixed, not searched; another engine's search has its own order.
  const black = newGame("play", { engine: "Quorna", person: 2 });
  place(black, 10, 10, 0);
  place(black, 9, 9, null);
  place(black, 11, 11, 2);
  assert.deepEqual([0, 2].map((i) => searchedByQuorna(black, i)), [false, true]);
  const other = newGame("play", { engine: "Random", person: 1 });
  place(other, 10, 10, null);
  place(other, 3, 3, 1);
  assert.equal(searchedByQuorna(other, 1), false);
  const watched = newGame("watch", { black: "Quorna", white: "Quorna" });
  place(watched, 10, 10, 0);
  place(watched, 0, 0, 1);
  assert.equal(searchedByQuorna(watched, 1), false);
});

test("messages are sentences and go once the game moves on", () => {
  for (const [text, said] of [
    ["there is no move of yours to take back", "There is no move of yours to take back."],
    ["the game is over: Draw", "The game is over: Draw."],
    ["Tap 8,9 again to play there.", "Tap 8,9 again to play there."],
    ["  ", ""],
  ]) assert.equal(sentence(text), said);
  const shown = new Shown();
  const game = newGame("play", { engine: "Random", person: 1 });
  let thinking = "Random";
  shown.take(game, { thinking: () => thinking });
  const line = new MessageLine();
  line.say("Random is thinking; your move can follow its reply", HINT, moment(shown));
  assert.deepEqual(line.current(moment(shown)), { text: "Random is thinking; your move can follow its reply.", kind: HINT });
  // The reply comes: the message described the wait, and goes with it.
  place(game, 3, 3, 5);
  thinking = null;
  shown.follow();
  assert.equal(line.current(moment(shown)).text, "");
  line.say("3,3 is already taken", ERROR, moment(shown));
  assert.equal(line.current(moment(shown)).kind, ERROR);
  shown.shown -= 1;    // a step back through the moves
  assert.equal(line.current(moment(shown)).text, "");
});

test("setup stones carry no number and the moves count from the first move", () => {
  const record = parseRecord("(;GM[4]SZ[20]AB[kk][lk]AW[jj][jk];B[mk];W[nk];B[ll])");
  const shown = new Shown();
  const game = newGame("review", { record });
  shown.take(game, null);
  shown.shown = 6;
  assert.deepEqual(shown.stones().map((st) => st.number), [null, null, null, null, 1, 2]);
  assert.equal(shown.statusText(), "Imported game: move 2 of 3");
  // Played on from the position with its setup: the status counts moves too.
  const played = newGame("play", { engine: "Quorna", person: 1, moves: record.moves, setup: 4 });
  shown.take(played, { thinking: () => null });
  shown.shown = 6;
  assert.equal(shown.statusText(), "Move 2 of 3 (not the last)");
  // A watched game stepped back: its engines play on, and the status says so.
  const watched = newGame("watch", { black: "A", white: "B", moves: [[9, 9], [0, 0], [10, 9]] });
  let thinking = "B";
  shown.take(watched, { thinking: () => thinking });
  shown.shown = 1;
  assert.equal(shown.statusText(), "Move 1 of 3 shown; the game goes on: B is thinking");
  thinking = null;
  assert.equal(shown.statusText(), "Move 1 of 3 shown; the game goes on: White (B) to move");
});

test("move times in the move list: measured, unknown where there should be one, else none", () => {
  const play = newGame("play", { engine: "Quorna", person: 1 });
  place(play, 10, 10, null);
  place(play, 0, 0, 0.4);
  place(play, 5, 5, null);
  play.moves.push([6, 6]);
  play.times.push(null);     // an engine's move whose time was lost
  assert.deepEqual([0, 1, 2, 3].map((i) => timeText(play, i)), ["", "<1 ms", "", "time unknown"]);
  const psq = newGame("review", { record: parseRecord(PSQ + "11,11,12\n10,10\n") });
  assert.deepEqual([0, 1].map((i) => timeText(psq, i)), ["12 ms", "time unknown"]);
  const sgf = newGame("review", { record: parseRecord("(;GM[4]SZ[20];B[kk];W[jj])") });
  assert.deepEqual([0, 1].map((i) => timeText(sgf, i)), ["", ""]);
});

test("an exported file is named from its players and the day, in safe characters", () => {
  const day = new Date(2026, 11, 5, 23, 59);
  const cases = [
    ["sgf", "Quorna", "You", "quorna-vs-you-2026-12-05.sgf"],
    ["psq", "pbrain-one.exe", "Zoë / Bob", "pbrain-one-vs-zoe-bob-2026-12-05.psq"],
    ["board", "", "../../etc", "black-vs-etc-2026-12-05-board.txt"],
    ["sgf", "***", "a".repeat(60), "black-vs-" + "a".repeat(40) + "-2026-12-05.sgf"],
  ];
  for (const [format, black, white, name] of cases) assert.equal(exportName(format, black, white, day), name);
});

// ------------------------------------------------------------ the rule

// A board with black stones on cells, white's none.
function stones(cells) {
  const board = emptyBoard();
  for (const [x, y] of cells) board[x][y] = BLACK;
  return board;
}
const row = (from, to, y = 5) => Array.from({ length: to - from + 1 }, (_, k) => [from + k, y]);

test("the referee: five or more win under freestyle, exactly five under standard", () => {
  const cases = [
    // [name, black stones, the stone judged, freestyle's winning run, standard's]
    ["five", row(3, 7), [7, 5], row(3, 7), row(3, 7)],
    ["six made in its middle", row(3, 8), [5, 5], row(3, 8), []],
    ["seven", row(0, 6), [6, 5], row(0, 6), []],
    ["four", row(3, 6), [6, 5], [], []],
    // One stone makes a six across and a five down: the five wins under both.
    ["six and five through one stone", [...row(3, 8), [5, 1], [5, 2], [5, 3], [5, 4]], [5, 5], row(3, 8),
      [[5, 1], [5, 2], [5, 3], [5, 4], [5, 5]]],
  ];
  for (const [name, cells, [x, y], freestyle, standard] of cases) {
    const board = stones(cells);
    assert.deepEqual(fiveThrough(board, x, y), freestyle, name);
    assert.deepEqual(fiveThrough(board, x, y, FREESTYLE), freestyle, name);
    assert.deepEqual(fiveThrough(board, x, y, STANDARD), standard, name);
  }
  assert.deepEqual(["freestyle", "Standard ", "0", "1", "caro", "8", ""].map(readRule),
    [FREESTYLE, STANDARD, FREESTYLE, STANDARD, null, null, null]);
  assert.deepEqual([gomocupRule(FREESTYLE), gomocupRule(STANDARD), gomocupRule(undefined)], [0, 1, 0]);
});

// Black's 0..2,5 and 4..6,5 with White far off, then Black's 3,5: a seven.
const SEVEN = [[0, 5], [0, 19], [1, 5], [1, 19], [2, 5], [2, 19], [4, 5], [4, 19], [5, 5], [5, 17], [6, 5], [6, 17], [3, 5]];

test("a game under standard goes on after a six, and ends at a five; under freestyle the six ends it", () => {
  const standard = newGame("watch", { black: "a", white: "b", rule: STANDARD });
  for (const [x, y] of SEVEN) place(standard, x, y, null);
  assert.equal(standard.result, null);
  // White's 0..4,19 (0,19 to 2,19 and 4,19 played, 3,19 now): a five.
  place(standard, 3, 19, null);
  assert.deepEqual(standard.result, { winner: WHITE, five: row(0, 4, 19) });
  const shown = new Shown();
  shown.take(standard, null);
  assert.equal(shown.playersText(), "Black: a · White: b · standard rule");
  const freestyle = newGame("watch", { black: "a", white: "b" });
  for (const [x, y] of SEVEN) place(freestyle, x, y, null);
  assert.deepEqual([freestyle.rule, freestyle.result.winner, freestyle.result.five.length], [FREESTYLE, BLACK, 7]);
  assert.throws(() => newGame("watch", { rule: "caro" }), /the rule must be freestyle or standard or renju, not caro/);
  // A game kept from before rules were named is freestyle.
  const old = { ...newGame("watch", {}), rule: undefined };
  assert.deepEqual(board(old), emptyBoard());
});

test("the rule in records: SGF RU and a .psq footer line, read, chosen on import and written back", () => {
  const moves = SEVEN.map(([x, y]) => String.fromCharCode(97 + x) + String.fromCharCode(97 + y));
  const sgf = (ru) => "(;GM[4]SZ[20]" + ru + moves.map((m, i) => (i % 2 ? ";W[" : ";B[") + m + "]").join("") + ";W[dt])";
  const cases = [["RU[standard]", STANDARD], ["RU[Standard]", STANDARD], ["RU[1]", STANDARD], ["RU[0]", STANDARD, STANDARD]];
  for (const [ru, rule, chosen] of cases) {
    const record = parseRecord(sgf(ru), { rule: chosen });
    assert.deepEqual([record.rule, record.moves.length], [rule, 14], ru);
  }
  // The same moves under freestyle end at the seven; a rule not played here is named.
  assert.throws(() => parseRecord(sgf("")), { message: "SGF line 1: move 14 comes after the end of the game (a five)" });
  assert.throws(() => parseRecord(sgf("RU[caro]")), {
    message: "SGF line 1: rule 'caro' is not played here (only freestyle, standard, renju); choose a rule to read the game under",
  });
  assert.equal(parseRecord(sgf("RU[caro]"), { rule: STANDARD }).rule, STANDARD);

  const record = parseRecord(sgf("RU[1]"));
  const written = exportRecord("sgf", record);
  assert.match(written, /RU\[standard\]/);
  assert.equal(parseRecord(written).rule, STANDARD);
  const psq = exportRecord("psq", { ...record, black: "a", white: "b", footer: ["-1"] });
  assert.ok(psq.endsWith("\na\nb\n-1\nrule standard\n"), psq);
  const back = parseRecord(psq);
  assert.deepEqual([back.rule, back.moves, back.black, back.white, back.footer], [STANDARD, record.moves, "a", "b", ["-1"]]);
  // Another manager's spelling of the line is read; a footer without one is freestyle.
  assert.equal(parseRecord(PSQ + "11,11,5\nRule: 1\n").rule, STANDARD);
  assert.equal(parseRecord(PSQ + "11,11,5\na\nb\n").rule, FREESTYLE);
  assert.throws(() => parseRecord(PSQ + "11,11,5\na\nrule caro\n"),
    (e) => e instanceof RecordError && e.message.startsWith(".psq line 4: rule 'caro' is not played here"));
});

test("opening stones are setup in both formats, kept on writing, and never a player's", () => {
  // A tournament manager's SGF: two stones marked as its opening, a comment beside one mark.
  const sgf = "(;GM[4]SZ[20]PB[a]PW[b];B[kk]C[opening move];W[jj]C[opening move\nbook line 12];B[ll]C[well played]" +
    ";W[aa]C[opening move])";
  const record = parseRecord(sgf);
  assert.equal(record.setup, 2);
  // A mark after a player's move is only a comment.
  assert.deepEqual(record.comments, { 2: "book line 12", 3: "well played", 4: "opening move" });
  const again = parseRecord(exportRecord("sgf", record));
  assert.deepEqual([again.setup, again.comments], [2, record.comments]);
  assert.deepEqual(again.sgf.tree.nodes.slice(1, 3).map((n) => n.C), [["opening move"], ["opening move\nbook line 12"]]);
  // The opening as a .psq has it: time 0 before the first timed move.
  const psq = exportRecord("psq", { ...record, times: [null, null, null, 40] });
  assert.ok(psq.startsWith(PSQ + "11,11,0\n10,10,0\n12,12,1\n1,1,40\n"), psq);
  const fromPsq = parseRecord(psq);
  assert.deepEqual([fromPsq.setup, fromPsq.times], [2, [null, null, 1, 40]]);
  // Written as SGF from a .psq, the opening is the root's setup stones.
  const fromSgf = parseRecord(exportRecord("sgf", fromPsq));
  assert.deepEqual([fromSgf.setup, fromSgf.moves], [2, record.moves]);
  const cases = [
    ["11,11,0\n10,10,0\n12,12,7\n", 2, [null, null, 7]],
    ["11,11,0\n10,10,0\n12,12,0\n", 0, [0, 0, 0]],     // no timed move: times unknown, no opening
    ["11,11,3\n10,10,0\n12,12,7\n", 0, [3, 0, 7]],
    ["11,11\n10,10,0\n12,12,7\n", 0, [null, 0, 7]],    // a move without a time is no opening stone
    // Only the first player's first time is 0: that player's moves, not an opening.
    ["11,11,0\n10,10,120\n12,12,0\n9,9,95\n", 0, [0, 120, 0, 95]],
    // Both first times 0, but the first player takes no time at any move: no opening either.
    ["11,11,0\n10,10,0\n12,12,0\n9,9,95\n13,13,0\n", 0, [0, 0, 0, 95, 0]],
    ["11,11,0\n10,10,0\n12,12,0\n9,9,95\n13,13,4\n", 3, [null, null, null, 95, 4]],
    // The page's own marker says it, whatever the times.
    ["11,11,5\n10,10,7\n12,12,9\na\nb\nopening 2\n", 2, [null, null, 9]],
  ];
  for (const [lines, setup, times] of cases) {
    const read = parseRecord(PSQ + lines);
    assert.deepEqual([read.setup, read.times], [setup, times], lines);
  }
  assert.throws(() => parseRecord(PSQ + "11,11,5\na\nb\nopening 2\n"), /\.psq line 5: an opening of 2 stones, but 1 moves/);
  // Written out, the opening is marked, and read back the same with any times.
  assert.ok(psq.includes("\nopening 2\nrule freestyle\n"), psq);
  assert.equal(parseRecord(psq.replace("12,12,1\n", "12,12,0\n")).setup, 2);
  // A game played from the empty board: its first move, of unknown time, is no opening.
  const played = parseRecord(exportRecord("psq", { moves: [[10, 10], [9, 9]], setup: 0, times: [null, 35] }));
  assert.deepEqual([played.setup, played.times], [0, [1, 35]]);
});

test("an SGF collection: every game read on its own, a game that cannot be read named, the first by default", () => {
  const text = "(;GM[4]SZ[20]PB[Ann]PW[Bo];B[kk];W[jj])\n(;GM[4]SZ[20]PB[Bo]PW[Cy]\n;B[kk];W[kk])\n" +
    "(;GM[4]SZ[20]RU[standard]PB[Cy]PW[Ann];B[aa](;W[bb])(;W[cc]))";
  const games = parseGames(text);
  assert.equal(games.length, 3);
  assert.deepEqual(games.map((g) => g.record && [g.record.black, g.record.white, g.record.moves.length, g.record.rule]),
    [["Ann", "Bo", 2, FREESTYLE], null, ["Cy", "Ann", 2, STANDARD]]);
  assert.equal(games[1].error.message, "SGF line 3: 10,10 is on an occupied cell");
  assert.ok(games[1].error instanceof RecordError);
  // Each game keeps its own tree: the third its variations, written alone.
  assert.equal(games[2].record.sgf.tree.children.length, 2);
  assert.equal(parseGames(exportRecord("sgf", games[2].record)).length, 1);
  assert.equal(parseRecord(text).black, "Ann");
  assert.throws(() => parseGames(text + "x"), { message: "SGF line 4: text after the end of the game" });
  assert.deepEqual(parseGames(PSQ + "11,11,5\n").map((g) => g.record.moves), [[[10, 10]]]);
  // The import's list: each game by its players, moves (the opening aside), result and rule.
  assert.deepEqual(gameLabels(parseGames(text.replace(";B[kk];W[jj]", "RE[B+R];B[kk]C[opening move];W[jj]"))), [
    "Game 1: Ann vs Bo, 1 move, B+R, freestyle",
    "Game 2: cannot be read (SGF line 3: 10,10 is on an occupied cell)",
    "Game 3: Cy vs Ann, 2 moves, standard",
  ]);
});

test("what is no record is said so in words, and a junk line among a .psq's moves is an error at its line", () => {
  const cases = [
    [PSQ + "11,11,0\nten,ten\n10,10,0\nAnn\nBo\n", ".psq line 3: 'ten,ten' is not x,y,milliseconds"],
    [PSQ + "11,11,0\n\n# a note\n12,12,0\n", ".psq line 4: '# a note' is not x,y,milliseconds"],
    ["\u0089PNG\r\n\u001a\n\u0000\u0000IHDR", NOT_A_RECORD + " (it is not text)"],
    ["PK\u0003\u0004 a zip of records", NOT_A_RECORD + " (it is not text)"],
    ["Dear Ann,\nhere is our game.\n", NOT_A_RECORD],
  ];
  for (const [text, message] of cases) assert.throws(() => parseRecord(text), { message }, JSON.stringify(text));
  // Its names and its result line after the moves are a footer, as ever.
  assert.deepEqual(parseRecord(PSQ + "11,11,0\n10,10,0\nAnn\nBo\n-1\n").moves, [[10, 10], [9, 9]]);
});

test("whether the person may play has one answer, and play refuses with it at once", async () => {
  const { Manager } = await import("../../board/web/manager.js");
  const { Pipe } = await import("../../board/web/pipe.js");
  // An engine that answers START and then thinks until it is told to reply.
  let reply = null;
  class Slow extends Pipe {
    send(line) {
      if (line.startsWith("START")) setTimeout(() => this.heard("OK"), 0);
      if (line.startsWith("TURN") || line === "DONE") reply = () => this.heard("0,0");
    }
    close() { this.shut(); }
  }
  const game = newGame("play", { engine: "Q", person: 1 });
  const manager = new Manager(game, { open: async () => new Slow() });
  assert.equal(manager.whyNot(), null);
  const first = manager.play(10, 10);
  while (!reply) await new Promise((resolve) => setTimeout(resolve, 1));
  assert.equal(manager.whyNot(), "Q is thinking; your move can follow its reply");
  // Refused now, not played after the reply.
  await assert.rejects(manager.play(5, 5), { message: "Q is thinking; your move can follow its reply" });
  reply();
  await first;
  assert.deepEqual(game.moves, [[10, 10], [0, 0]]);
  assert.equal(manager.whyNot(), null);
  manager.close();
  const cases = [
    [newGame("review", { record: parseRecord(PSQ + "11,11,0\n") }), /^this imported game is for stepping through/],
    [newGame("watch", { black: "A", white: "B" }), /^this game is between two engines/],
    [newGame("play", { engine: "Q", person: 2 }), /^it is Q's turn, not yours$/],
    [{ ...newGame("play", { engine: "Q", person: 2 }), fault: { engine: "Q" } }, /^it is Q's turn; it failed, so retry it/],
  ];
  for (const [g, why] of cases) assert.match(new Manager(g, { open: async () => new Slow() }).whyNot(), why);
  const over = newGame("play", { engine: "Q", person: 1 });
  for (const [x, y] of [[0, 0], [9, 0], [0, 1], [9, 1], [0, 2], [9, 2], [0, 3], [9, 3], [0, 4]]) place(over, x, y, null);
  assert.equal(new Manager(over, {}).whyNot(), "the game is over: You win with five in a row (Black)");
});

test("the move shown is kept with the game, within its moves", () => {
  const game = newGame("review", { record: parseRecord(PSQ + "11,11,0\n10,10,0\n12,12,0\n") });
  const shown = new Shown();
  for (const [kept, expected] of [[2, 2], [undefined, 0], [7, 0], [-1, 0], ["2", 0]]) {
    shown.take({ ...game, shown: kept }, null);
    assert.equal(shown.shown, expected, String(kept));
  }
  shown.take({ ...newGame("play", { engine: "Q", person: 1, moves: [[1, 1], [2, 2]] }) }, null);
  assert.equal(shown.shown, 2, "a game played on shows its end");
  assert.deepEqual(["#game=ab_C-9", "#x=1&game=f00", "#game=", "#games=abc"].map(gameInAddress), ["ab_C-9", "f00", null, null]);
});

test("the page's start preloads exactly its modules, and the view's and the review's load when asked for", () => {
  const web = new URL("../../board/web/", import.meta.url);
  const read = (name) => fs.readFileSync(new URL(name, web), "utf8");
  const html = read("index.html");
  const preloaded = new Set([...html.matchAll(/<link rel="modulepreload" href="([\w.]+)">/g)].map((m) => m[1]));
  // The modules board.js reaches by static imports; import("...") starts none.
  const reached = new Set();
  const visit = (name) => {
    if (reached.has(name)) return;
    reached.add(name);
    for (const m of read(name).matchAll(/^import\s[^;]*?from\s+"\.\/([\w.]+)";/gms)) visit(m[1]);
  };
  visit(/<script type="module" src="([\w.]+)">/.exec(html)[1]);
  reached.delete("board.js");
  assert.deepEqual([...preloaded].sort(), [...reached].sort());
  for (const late of ["review_panel.js", "review.js", "graph.js", "view.js", "explain.js", "glossary.js"]) assert.ok(!reached.has(late), late + " waits");
});

test("counts take the language's plural, numbers its form, and each side one name", () => {
  for (const [n, forms, words] of [
    [1, { one: "forced win given", other: "forced wins given" }, "1 forced win given"],
    [3, { one: "forced win given", other: "forced wins given" }, "3 forced wins given"],
    [0, "move", "0 moves"],
    [1, "move", "1 move"],
    [12345, "stone", "12,345 stones"],
  ]) assert.equal(count(n, forms), words);
  assert.equal(number(-9650), "−9,650");
  assert.equal(number(1000000), "1,000,000");
  const game = (mode, black, white) => ({ mode, players: { 1: black, 2: white } });
  const cases = [
    [null, { 1: "Black", 2: "White" }],
    // A person against Quorna, either colour.
    [game("play", { engine: null, name: "You" }, { engine: "Quorna", name: "Quorna" }), { 1: "You", 2: "Quorna" }],
    [game("play", { engine: "Quorna", name: "Quorna" }, { engine: null, name: "You" }), { 1: "Quorna", 2: "You" }],
    // A record's names; a record without them keeps the colours.
    [game("review", { engine: null, name: "Alice" }, { engine: null, name: "Bob" }), { 1: "Alice", 2: "Bob" }],
    [game("review", { engine: null, name: "" }, { engine: null, name: "" }), { 1: "Black", 2: "White" }],
    // An engine against itself: one name, told apart by colour.
    [game("watch", { engine: "pbrain-quorna", name: "pbrain-quorna" }, { engine: "pbrain-quorna", name: "pbrain-quorna" }),
      { 1: "pbrain-quorna (Black)", 2: "pbrain-quorna (White)" }],
  ];
  for (const [g, names] of cases) assert.deepEqual(sideNames(g), names);
  assert.equal(says("You", "has"), "You have");
  assert.equal(says("Alice", "has"), "Alice has");
});

// quorna-analyse --explain's facts of real positions (recorded), with
// the side to move, and the sentence the view says above the board.
const FIVES = (x, o) => ({ X: x, O: o });
const WIN = (vcf, vct = vcf, complete = true) => ({ vcf, vcf_complete: complete, vct, vct_complete: complete });
const NO_WIN = WIN(null);
const BOUNDS = { fours: 20, nodes: 100000, threat_moves: 12, threat_nodes: 300000 };
const recorded = (toMove, fives, mine, theirs, forced = null) =>
  ({ to_move: toMove, cells: [], facts: { rule: "freestyle", bounds: BOUNDS, fives, to_move: mine, other: theirs, forced } });

test("the view's sentence says what the facts prove, and no more", () => {
  const YOU_BLACK = { 1: "You", 2: "Quorna" };
  const cases = [
    // 5,10 0,0 6,10 0,19 7,10 19,0 8,10: Black's open four 5..8,10, White to move.
    [recorded(2, FIVES([[4, 10], [9, 10]], []), NO_WIN, WIN([[4, 10]]), { kind: "block", cells: [[4, 10], [9, 10]] }),
      undefined, "Black has an open four: White cannot stop it"],
    [recorded(2, FIVES([[4, 10], [9, 10]], []), NO_WIN, WIN([[4, 10]])), YOU_BLACK, "You have an open four: Quorna cannot stop it"],
    // Two fours of White's apart, Black to move: the same fact, not an open four.
    [recorded(1, FIVES([], [[1, 1], [7, 7]]), NO_WIN, WIN([[1, 1]])), undefined,
      "White has 2 fives to make (1,1 and 7,7): Black cannot stop both"],
    [recorded(1, FIVES([], [[1, 1], [7, 7]]), NO_WIN, WIN([[1, 1]])), YOU_BLACK,
      "Quorna has 2 fives to make (1,1 and 7,7): you cannot stop both"],
    // 5,10 0,0 6,10 0,19 7,10 4,10 8,10: Black's four 5..8,10 blocked at 4,10.
    [recorded(2, FIVES([[9, 10]], []), NO_WIN, WIN([[9, 10]]), { kind: "block", cells: [[9, 10]] }), undefined,
      "Black has a four: White must block it at 9,10"],
    // The side to move's own five comes before anything the other side has.
    [recorded(1, FIVES([[4, 4]], [[9, 9]]), WIN([[4, 4]]), WIN([[9, 9]])), undefined, "Black can make five at 4,4 and win"],
    // 10,10 0,0 11,10 0,19 12,10 19,0 10,11 19,19 10,12 18,18: Black's two open threes.
    [recorded(1, FIVES([], []), WIN([[9, 10], [8, 10], [13, 10]]), NO_WIN), undefined,
      "Black has a forced win by fours from 9,10"],
    // 5,10 0,0 6,10 0,19 7,10: Black's open three, White to move.
    [recorded(2, FIVES([], []), NO_WIN, WIN([[4, 10], [3, 10], [8, 10]])), undefined,
      "Black threatens a forced win by fours from 4,10: block it or answer with a four"],
    [recorded(2, FIVES([], []), NO_WIN, WIN(null, [[8, 6], [9, 6], [8, 7], [8, 5], [8, 8]])), { 1: "Quorna", 2: "You" },
      "Quorna threatens a forced win by threats from 8,6: block it or answer with a four"],
    // 10,10 0,0 11,10: nothing, and every search complete.
    // A "none" holds within the bound of 12 moves, which it says.
    [recorded(2, FIVES([], []), NO_WIN, NO_WIN), undefined, "No forced win for either side within 12 moves"],
    // A search cut by its bounds proves no "none".
    [recorded(2, FIVES([], []), NO_WIN, WIN(null, null, false)), undefined,
      "No forced win found for either side, not proven within 12 moves: a search was cut short"],
  ];
  for (const [answer, names, text] of cases) assert.equal(positionSentence(answer, names).text, text);
  assert.equal(positionSentence({ to_move: 1, cells: [] }), null);
});

test("cells are shown lost only where the other side's five proves it", () => {
  const cells = [[4, 10, 10000], [9, 10, 10000], [0, 0, 50]];
  const at = (answer) => viewCells({ ...answer, cells, score: 0 }).map((c) => [c.x + "," + c.y, Boolean(c.loses)]);
  // An open four against the side to move: every cell loses, blocks too.
  const open = recorded(2, FIVES([[4, 10], [9, 10]], []), NO_WIN, WIN([[4, 10]]));
  assert.deepEqual(at(open), [["4,10", true], ["9,10", true], ["0,0", true]]);
  assert.ok(viewCells({ ...open, cells, score: 0 }).every((c) => c.fill === LOSES.colour));
  // One five cell: its block is spared, every other cell loses.
  assert.deepEqual(at(recorded(2, FIVES([[9, 10]], []), NO_WIN, WIN([[9, 10]]))),
    [["4,10", true], ["9,10", false], ["0,0", true]]);
  // The side to move's own five, or only a forced win of the other side
  // (which a four of the side to move may turn): nothing is proven lost.
  assert.equal(losingCells(recorded(1, FIVES([[0, 0]], [[9, 10]]), WIN([[0, 0]]), WIN([[9, 10]]))), null);
  assert.equal(losingCells(recorded(2, FIVES([], []), NO_WIN, WIN([[4, 10], [3, 10], [8, 10]]))), null);
  assert.ok(at(recorded(2, FIVES([], []), NO_WIN, WIN([[4, 10], [3, 10], [8, 10]]))).every(([, lost]) => !lost));
});

test("the review's words: the game's own names, put in once, plurals, and the glossary's first uses", () => {
  const you = { 1: "You", 2: "Quorna" };
  // Names that hold a colour's word stay as they are.
  const colours = { 1: "Ben Black", 2: "Ben White" };
  const line = [[4, 10], [3, 10], [8, 10]];
  const win = { by: "fours", cells: line };
  for (const [colour, names, say, words] of [
    [1, you, (s) => s.missed_five({ at: " at 4,10", lasted: "" }), "You had a five to make at 4,10 and did not make it"],
    [1, you, (s) => s.gave_win({ given: null, saving: [], sure: true }), "after it Quorna has a forced win"],
    [2, you, (s) => s.gave_win({ given: { by: "fours", cells: [[9, 9]] }, saving: [[4, 10], [8, 10]], within: 12, sure: true }),
      "after it you have a five to make; after 4,10 or 8,10 instead you would have had no forced win within 12 moves"],
    [1, colours, (s) => s.gave_win({ given: null, saving: [[1, 1], [2, 2], [3, 3], [4, 4], [5, 5]], sure: true }),
      "after it Ben White has a forced win; after 1,1, 2,2, 3,3 or 2 more instead Ben White would have had no forced win"],
    [2, you, (s) => s.unanswered_four({ lasted: "", sure: true }), "Quorna left your four unanswered"],
    [2, colours, (s) => s.gave_win({ given: win, saving: [], sure: true }), "after it Ben Black has a forced win by fours in 2 moves"],
    [2, colours, (s) => s.missed_win({ win, lasted: "", sure: false }),
      "Ben White had a forced win by fours in 2 moves; whether this move kept it is unknown: a search reached its bound"],
    [1, colours, (s) => s.unanswered_four_again({ since: " (since move 3)" }), "Ben Black still left Ben White's four unanswered (since move 3)"],
    [1, you, (s) => s.made_win({ made: { by: "threats", cells: [1, 2, 3, 4, 5, 6, 7] } }),
      "with it you have a forced win by threats in 4 moves at the next turn"],
    [1, you, (s) => s.five(), "You make five"],
  ]) assert.equal(say(sentences(colour, names)), words);
  // A sentence begins with a capital, but a name keeps its own case.
  const engines = { 1: "pbrain-one.exe", 2: "pbrain-two.exe" };
  assert.equal(asSentence(sentences(1, engines).five(), engines), "pbrain-one.exe makes five.");
  assert.equal(asSentence(sentences(1, engines).lost({ lostAt: 4 }), engines), "No move saves it here; the game was lost at move 4.");
  // Every word for a mistake, and every term the sentences lean on, has its
  // entry in the glossary once the review brings its words (twice brought, once kept).
  addGlossary(REVIEW_TERMS);
  addGlossary(REVIEW_TERMS);
  const terms = GLOSSARY.map((e) => e.term);
  assert.equal(new Set(terms).size, terms.length);
  for (const kind of Object.keys(FACT_KINDS)) assert.ok(terms.includes(kindWords(kind)), kind);
  for (const term of ["five to make", "forced win", "no move saves it", "unknown", "score"]) assert.ok(terms.includes(term), term);
  assert.deepEqual(termsIn(sentences(1, you).lost({ lostAt: 6 })).map((t) => t.id), ["no-move-saves-it"]);
  // A review with no moment says so plainly, with its doubt where a search was cut.
  assert.equal(noMomentWords([{ complete: true, standing: "open" }]),
    "No mistake: no move let a win go or lost a game that another move would have kept.");
  assert.match(noMomentWords([{ complete: true, standing: "unknown" }]), /not certain\)\.$/);
  // The game's course from the bands of proved wins, moves numbered as the page numbers them.
  const number = (i) => i + 1 - 2;
  assert.equal(courseWords([{ colour: 2, from: 9, to: 12 }, { colour: 1, from: 5, to: 5 }], number, you),
    "You had a forced win after move 4 and Quorna had a forced win from move 8 to move 11.");
  assert.match(courseWords([], number), /^Neither side had a proved forced win/);
  const tally = { moves: 1, agreed: 0, missed_five: 0, missed_win: 1, gave_win: 3, unanswered_four: 0 };
  assert.equal(tallyLine(tally), "1 move, 0 as Quorna would play (0%); 1 missed forced win and 3 forced wins given");
  assert.equal(tallyLine({ ...tally, moves: 4, agreed: 1, missed_win: 0, gave_win: 0 }),
    "4 moves, 1 as Quorna would play (25%); no mistake proved");
  // The longest term wins where two start together, and each is linked once.
  const seen = new Set();
  const text = "White has an open four; a four, an open three and a forced win by threats; another four";
  assert.deepEqual(termsIn(text, seen).map((t) => text.slice(t.start, t.end)),
    ["open four", "four", "open three", "forced win by threats"]);
  assert.deepEqual(termsIn("another four", seen), []);
  assert.ok(["five", "four", "open four", "three", "open three", "forced win by fours", "forced win by threats"]
    .every((term) => GLOSSARY.some((e) => e.term === term)));
});
