// The page's pure modules under node: records read and written back, and a
// cell's value taken apart into shapes. node --test tests/board/test_page_modules.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { parseRecord, exportRecord } from "../../board/web/records.js";
import { breakdown, scoreWords, WEIGHTS } from "../../board/web/explain.js";
import { shortValue } from "../../board/web/draw.js";

const PSQ = "Piskvorky 20x20, 11:11, 0\n";

test("a malformed record names its line and its fault", () => {
  const cases = [
    [PSQ + "11,11,0\n3,x,0\n", ".psq line 3: '3,x,0' is not x,y,milliseconds"],
    [PSQ + "0,5,0\n", ".psq line 2: 0,5 is off the board (1 to 20)"],
    [PSQ + "1,1,0\n2,2,0\n1,1,0\n", ".psq line 4: 1,1 is on an occupied cell"],
    [PSQ + "1,1,0\n1,2,0\n2,1,0\n2,2,0\n3,1,0\n3,2,0\n4,1,0\n4,2,0\n5,1,0\n9,9,0\n",
      ".psq line 11: move 10 comes after the end of the game (a five)"],
    ["Piskvorky 15x15, 11:11, 0\n", ".psq line 1: board size '15x15' is not 20x20"],
    ["BOARD\n1,1,3\nDONE\n", "BOARD line 2: the third number 3 is not 1 or 2"],
    ["1,1,1\n2,2,1\n", "BOARD line 2: 2 stones marked 1 and 0 marked 2 cannot alternate " +
      "(the side to move has as many stones as the other, or one fewer)"],
    ["(;SZ[20];B[aa];B[bb])", "SGF line 1: move B[bb] is out of turn: W to play"],
    ["(;SZ[20];B[aa]\n;W[])", "SGF line 2: W[] is not a cell aa..tt (a pass is no Gomoku move)"],
    ["(;SZ[19];B[aa])", "SGF line 1: board size 19 is not 20"],
    ["(;SZ[20]PB[open", "SGF line 1: value of PB is not closed by ']'"],
    ["(;SZ[20];B[aa];W[bb]AB[cc])", "SGF line 1: setup stones (AB) after the first move are not supported"],
    ["(;AB[aa][bb][cc])", "SGF: setup stones 3 black and 0 white cannot be reached by moves in turn " +
      "from black, which is what the engines play from"],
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
  assert.deepEqual([psq.moves, psq.times, psq.black, psq.white], [game.moves, game.times, "Al]ice", "Bob"]);
  assert.equal(exportRecord("board", game), "BOARD\n10,10,2\n9,9,1\n11,10,2\n0,19,1\n12,10,2\nDONE\n");
  assert.deepEqual(parseRecord(exportRecord("board", game)).moves, game.moves);
});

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
  assert.equal(b.reading, "breaks Cross's open three");
  assert.equal(breakdown({ ...breaks, explain: undefined }, 0), null);
});

test("the score in words and values in four characters", () => {
  assert.equal(scoreWords(0, 1, WEIGHTS), "Level: the shapes of both sides weigh the same");
  assert.equal(scoreWords(10000, 1, WEIGHTS),
    "Cross is ahead by at least an open four, which wins unless it is stopped at once");
  assert.equal(scoreWords(700, 2, WEIGHTS), "Nought is ahead by about 2 × a four or an open three (350 each)");
  assert.equal(scoreWords(-200, 2, WEIGHTS), "Cross is ahead by about 2 × a three or an open two (100 each)");
  assert.equal(scoreWords(40, 1, WEIGHTS), "Cross is ahead by about 2 × a two (20 each)");
  const short = [[350, "350"], [-999, "-999"], [1250, "1.3k"], [1000, "1k"], [10000, "10k"],
    [-35000, "-35k"], [1000000, "1M"], [990000, "990k"]];
  for (const [v, text] of short) assert.equal(shortValue(v), text, String(v));
});
