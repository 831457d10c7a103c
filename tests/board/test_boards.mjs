// Every board the page plays: sizes 5 to 22 in the rules and the records, the
// renju rule with Black's fouls (a fake quorna-analyse names the forbidden
// cells), and positions set up by hand.
//   node --test tests/board/test_boards.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { BLACK, WHITE, FREESTYLE, STANDARD, RENJU, fiveThrough, emptyBoard, gomocupRule, readRule, replay, RuleError } from "../../board/web/rules.js";
import { parseRecord, exportRecord, RecordError } from "../../board/web/records.js";
import { board, newGame, place, personColour, resultText } from "../../board/web/game.js";
import { setupPosition } from "../../board/web/setup_board.js";
import { Manager } from "../../board/web/manager.js";
import { Pipe } from "../../board/web/pipe.js";
import { Analyser, forbiddenCells, reviewLine } from "../../board/web/analyser.js";
import { faultOf } from "../../board/web/stored_game.js";
import { askReview, reviewOf } from "../../board/web/review.js";

const line = (x, y, dx, dy, n) => Array.from({ length: n }, (_, i) => [x + i * dx, y + i * dy]);
// Moves in turn from black: black's stones and white's, one of each at a time.
const alternate = (black, white) => black.flatMap((b, i) => (white[i] ? [b, white[i]] : [b]));
const sgfCell = ([x, y]) => String.fromCharCode(97 + x) + String.fromCharCode(97 + y);

// ------------------------------------------------------------ the rules on every size

test("the referee on 5, 15 and 22: a five at the far edges wins, the board's own cells only, a full 5 by 5 draws", () => {
  const cases = [
    // [size, black's stones, white's (never five), the five expected]
    [5, line(0, 4, 1, 0, 5), line(0, 0, 1, 0, 4), line(0, 4, 1, 0, 5)],
    [15, line(14, 10, 0, 1, 5), line(0, 0, 0, 1, 4), line(14, 10, 0, 1, 5)],
    [22, line(17, 17, 1, 1, 5), line(0, 21, 1, 0, 4), line(17, 17, 1, 1, 5)],
  ];
  for (const [size, black, white, five] of cases) {
    const { result } = replay(alternate(black, white), FREESTYLE, size);
    assert.deepEqual(result, { winner: BLACK, five }, "size " + size);
    assert.throws(() => replay([[size, 0]], FREESTYLE, size), { message: `move 1 (${size},0) is off the board` });
  }
  // Rows XXOOX / OOXXO / XXOOX / OOXXO / XOXOX: no line of five anywhere, 13 black and 12 white.
  const rows = ["XXOOX", "OOXXO", "XXOOX", "OOXXO", "XOXOX"];
  const cells = { X: [], O: [] };
  rows.forEach((row, y) => [...row].forEach((c, x) => cells[c].push([x, y])));
  assert.deepEqual(replay(alternate(cells.X, cells.O), FREESTYLE, 5).result, { winner: 0, five: [] });
  for (const size of [4, 23, 20.5]) {
    assert.throws(() => replay([], FREESTYLE, size), (e) => e instanceof RuleError && /board size must be 5 to 22/.test(e.message));
  }
  assert.throws(() => newGame("watch", { size: 30 }), { message: "the board size must be 5 to 22, not 30" });
  // A game kept from before sizes is 20 by 20.
  assert.equal(newGame("watch", {}).size, 20);
});

test("renju: Black wins by exactly five, White by five or more; its Gomocup number is 4", () => {
  const board = emptyBoard(15);
  for (const [x, y] of line(0, 0, 1, 0, 6)) board[x][y] = BLACK;
  for (const [x, y] of line(0, 5, 1, 0, 6)) board[x][y] = WHITE;
  for (const [x, y] of line(0, 10, 1, 0, 5)) board[x][y] = BLACK;
  assert.deepEqual(fiveThrough(board, 0, 0, RENJU), [], "a black six is no win");
  assert.equal(fiveThrough(board, 0, 5, RENJU).length, 6, "a white six wins");
  assert.equal(fiveThrough(board, 0, 5, STANDARD).length, 0, "... which it does not under standard");
  assert.equal(fiveThrough(board, 0, 10, RENJU).length, 5);
  assert.deepEqual(["renju", " Renju", "4"].map(readRule), [RENJU, RENJU, RENJU]);
  assert.equal(gomocupRule(RENJU), 4);
});

// ------------------------------------------------------------ records

test("records of every size: SGF SZ and .psq headers read, written and read again; sizes out of 5 to 22 refused", () => {
  const reads = [
    ["(;GM[4]SZ[15];B[hh];W[ih])", 15, [[7, 7], [8, 7]]],
    ["(;GM[4]SZ[22];B[vv];W[aa])", 22, [[21, 21], [0, 0]]],
    ["(;GM[4]SZ[5:5];B[ee])", 5, [[4, 4]]],
    ["(;GM[4];B[tt])", 20, [[19, 19]]],
    ["Piskvorky 15x15, 11:11, 0\n8,8,1000\n15,15,500\n", 15, [[7, 7], [14, 14]]],
    ["Piskvorky 22x22, 11:11, 0\n22,1,10\n", 22, [[21, 0]]],
  ];
  for (const [text, size, moves] of reads) {
    const record = parseRecord(text);
    assert.deepEqual([record.size, record.moves], [size, moves], text);
    for (const format of ["sgf", "psq"]) {
      const again = parseRecord(exportRecord(format, record));
      assert.deepEqual([again.size, again.moves], [size, moves], format + " of " + text);
    }
  }
  assert.ok(exportRecord("psq", parseRecord(reads[0][0])).startsWith("Piskvorky 15x15, 11:11, 0\n"));
  assert.match(exportRecord("sgf", parseRecord(reads[0][0])), /SZ\[15\]/);
  // BOARD lines say no size: the one chosen, else 20.
  assert.equal(parseRecord("BOARD\n14,14,2\nDONE\n", { size: 15 }).size, 15);
  const refused = [
    ["(;GM[4]SZ[23];B[aa])", "SGF line 1: board size 23 is not played here (sizes 5 to 22)"],
    ["(;GM[4]SZ[4])", "SGF line 1: board size 4 is not played here (sizes 5 to 22)"],
    ["(;GM[4]SZ[15:17])", "SGF line 1: board size '15:17' is not square; only square boards are played"],
    ["(;GM[4]SZ[15];B[hh]\n;W[pp])", "SGF line 2: W[pp] is not a cell aa..oo"],
    ["Piskvorky 30x30, 11:11, 0\n", ".psq line 1: board size 30 is not played here (sizes 5 to 22)"],
    ["Piskvorky 15x15, 11:11, 0\n8,8,10\n16,1,10\n", ".psq line 3: 16,1 is off the board (1 to 15)"],
  ];
  for (const [text, message] of refused) assert.throws(() => parseRecord(text), (e) => e instanceof RecordError && e.message === message, text);
  assert.throws(() => parseRecord("BOARD\n15,0,1\nDONE\n", { size: 15 }), { message: "BOARD line 2: 15,0 is off the board (0 to 14)" });
});

test("the renju rule in records: RU[renju], a manager's RU[4], .psq rule 4, written back as renju", () => {
  // Black's six on row 0 is no win under renju, so White plays on.
  const black = [...line(0, 0, 1, 0, 3), ...line(4, 0, 1, 0, 2), [3, 0]];
  const white = line(0, 14, 1, 0, 4).concat([[9, 9], [10, 10]]);
  const moves = alternate(black, white);
  const sgf = (ru) => "(;GM[4]SZ[15]" + ru + moves.map((m, i) => (i % 2 ? ";W[" : ";B[") + sgfCell(m) + "]").join("") + ")";
  for (const ru of ["RU[renju]", "RU[Renju]", "RU[4]"]) assert.equal(parseRecord(sgf(ru)).rule, RENJU, ru);
  assert.throws(() => parseRecord(sgf("")), /comes after the end of the game/);
  const record = parseRecord(sgf("RU[4]"));
  assert.match(exportRecord("sgf", record), /RU\[renju\]/);
  const psq = exportRecord("psq", record);
  assert.ok(psq.endsWith("\nrule renju\n"), psq);
  assert.equal(parseRecord(psq).rule, RENJU);
  assert.equal(parseRecord(psq.replace("rule renju", "rule 4")).rule, RENJU);
});

test("setup stones: AB, AW and PL read as any position, written back with PL, a five or a bad PL refused", () => {
  const B = BLACK;
  const W = WHITE;
  const cases = [
    // [setup properties, moves after them, the moves expected, setup, the side to move after the setup]
    // Positions moves in turn from Black reach are those moves.
    ["AB[hh][ih]AW[hi]PL[W]", ";W[jj]", [[7, 7], [7, 8], [8, 7], [9, 9]], 3, B],
    ["AB[hh]AW[hi]PL[B]", ";B[jj]", [[7, 7], [7, 8], [9, 9]], 2, B],
    ["AB[hh]AW[hi]", "", [[7, 7], [7, 8]], 2, B],
    // Any other: each stone with its colour, Black's first, and the side PL names.
    ["AB[hh][ih][jh]", ";W[aa]", [[7, 7, B], [8, 7, B], [9, 7, B], [0, 0]], 3, W],
    ["AB[hh][ih][jh][kh][ai]AW[hi][ii][ji]PL[B]", ";B[bb];W[cc]",
      [[7, 7, B], [8, 7, B], [9, 7, B], [10, 7, B], [0, 8, B], [7, 8, W], [8, 8, W], [9, 8, W], [1, 1], [2, 2]], 8, B],
    ["AB[hh]AW[hi]PL[W]", ";W[jj];B[kk]", [[7, 7, B], [7, 8, W], [9, 9], [10, 10]], 2, W],
    ["AB[hh]AW[hi]PL[w]", "", [[7, 7, B], [7, 8, W]], 2, W],
  ];
  for (const [props, after, moves, setup, first] of cases) {
    const record = parseRecord("(;GM[4]SZ[15]" + props + after + ")");
    assert.deepEqual([record.moves, record.setup, record.first], [moves, setup, first], props);
    const written = exportRecord("sgf", { ...record, sgf: null });
    const toMove = moves.length - setup > 0 ? null : first;
    if (toMove) assert.match(written, new RegExp("PL\\[" + (toMove === B ? "B" : "W") + "\\]"), written);
    const again = parseRecord(written);
    assert.deepEqual([again.moves, again.setup, again.first, again.size], [moves, setup, first, 15], written);
    // The game from it plays the side to move and stores as it read.
    const game = newGame("review", { record });
    assert.equal(faultOf(JSON.parse(JSON.stringify(game)), game.id), "", props);
  }
  // The board says whose move follows; PL only names a side.
  assert.match(exportRecord("sgf", { ...parseRecord("(;GM[4]SZ[15]AB[hh][ih][jh])"), sgf: null }), /AB\[hh\]\[ih\]\[jh\]PL\[W\]/);
  for (const [text, message] of [
    ["(;GM[4]SZ[15]AB[aa][ab][ac][ad][ae]AW[hh])", "SGF setup stones: the setup stones hold a five of Black's (0,0 0,1 0,2 0,3 0,4), so nobody is to move"],
    ["(;GM[4]SZ[15]AB[hh]AW[hi]PL[X])", "SGF line 1: PL[X] is not B or W"],
    ["(;GM[4]SZ[15]AB[hh]AW[hi]PL[W];B[jj])", "SGF line 1: move B[jj] is out of turn: W to play"],
  ]) assert.throws(() => parseRecord(text), { message }, text);
  // A .psq holds moves in turn only: a position they cannot reach is refused, not written wrong.
  const puzzle = parseRecord("(;GM[4]SZ[15]AB[hh][ih][jh]AW[hi]PL[B])");
  assert.throws(() => exportRecord("psq", puzzle),
    { message: "a .psq holds moves in turn from Black, and this position (3 black and 1 white stones set up, Black to move) is none they reach; export it as SGF" });
  // BOARD lines carry it: the side to move's stones are 1.
  const lines = exportRecord("board", puzzle);
  assert.equal(lines, "BOARD\n7,7,1\n8,7,1\n9,7,1\n7,8,2\nDONE\n");
  assert.deepEqual([parseRecord(lines).moves, parseRecord(lines).first], [puzzle.moves, BLACK]);
});

test("the referee takes setup stones of any colours and judges the position they make", () => {
  const B = BLACK;
  const W = WHITE;
  // Three black and one white, White to move: White's stones then alternate from White.
  const played = replay([[7, 7, B], [8, 7, B], [9, 7, B], [7, 8, W], [6, 7], [0, 0], [10, 7]], FREESTYLE, 15, W);
  assert.deepEqual([played.board[6][7], played.board[0][0], played.board[10][7]], [W, B, W]);
  const refused = [
    // [moves, size, first, the referee's words]
    [[[7, 7, B], [15, 0, W]], 15, W, "setup stone 2 (15,0) is off the board"],
    [[[7, 7, B], [7, 7, W]], 15, B, "setup stone 2 (7,7) is on an occupied cell"],
    [[...line(2, 2, 1, 1, 5).map(([x, y]) => [x, y, W]), [0, 0, B]], 15, B,
      "the setup stones hold a five of White's (2,2 3,3 4,4 5,5 6,6), so nobody is to move"],
    [[[7, 7, B], [8, 8, 3]], 15, B, "setup stone 2 (8,8) has no colour 1 or 2"],
    [[[7, 7], [8, 8, W]], 15, B, "move 2 (8,8) is not x,y as its place in the game needs"],
    [[[7, 7, B]], 15, 3, "the side to move after the setup must be 1 or 2, not 3"],
  ];
  for (const [moves, size, first, message] of refused) assert.throws(() => replay(moves, FREESTYLE, size, first), { message });
  // A six of setup stones is no five under standard: there the position stands.
  const six = line(0, 0, 1, 0, 6).map(([x, y]) => [x, y, B]);
  assert.equal(replay(six, STANDARD, 15, W).result, null);
  assert.throws(() => replay(six, FREESTYLE, 15, W), /hold a five of Black's/);
});

test("a position set up by hand keeps any stones and either side to move, and the game plays from it", () => {
  const s = (x, y, colour) => ({ x, y, colour });
  const B = BLACK;
  const W = WHITE;
  const cases = [
    // [stones, to move, the game's moves, first]
    [[s(7, 7, B), s(8, 8, W), s(9, 9, B)], W, [[7, 7], [8, 8], [9, 9]], B],
    [[], B, [], B],
    [[], W, [], W],
    [[s(7, 7, B), s(8, 8, B)], W, [[7, 7, B], [8, 8, B]], W],
    [[s(7, 7, B), s(8, 8, W)], W, [[7, 7, B], [8, 8, W]], W],
    [[s(7, 7, B), s(8, 8, B), s(9, 9, B), s(0, 0, W)], B, [[7, 7, B], [8, 8, B], [9, 9, B], [0, 0, W]], B],
  ];
  for (const [stones, toMove, moves, first] of cases) {
    const made = setupPosition(stones, toMove);
    assert.deepEqual(made, { moves, setup: moves.length, first });
    const game = newGame("play", { engine: null, ...made, size: 15, rule: RENJU });
    assert.deepEqual([game.setup, game.to_move, game.first], [moves.length, toMove, first]);
    place(game, 14, 14, null);
    assert.deepEqual([board(game)[14][14], game.to_move], [toMove, toMove === B ? W : B]);
  }
  // Played on, the setup stones stay setup, and the SGF names them AB, AW with PL.
  const made = setupPosition([s(7, 7, BLACK), s(8, 8, WHITE), s(9, 9, BLACK)], WHITE);
  const game = newGame("play", { engine: null, moves: made.moves, setup: made.setup, size: 15, rule: RENJU });
  assert.deepEqual([game.setup, game.to_move, game.size, personColour(game)], [3, WHITE, 15, 0]);
  const sgf = exportRecord("sgf", game);
  assert.match(sgf, /SZ\[15\].*AB\[hh\]\[jj\]AW\[ii\]PL\[W\]/s);
  // Four black stones and no white, White to play: a game of its own, written and read back the same.
  const puzzle = newGame("play", { engine: null, ...setupPosition([s(3, 3, B), s(4, 4, B), s(5, 5, B), s(9, 9, B)], W), size: 15 });
  place(puzzle, 6, 6, null);
  const back = parseRecord(exportRecord("sgf", puzzle));
  assert.deepEqual([back.moves, back.setup, back.first], [puzzle.moves, 4, W]);
});

// ------------------------------------------------------------ the questions to quorna-analyse

test("the lines asked of quorna-analyse: size=N first off 20, the rule, the opening; forbidden cells read", async () => {
  const moves = [[7, 7], [8, 8]];
  const cases = [
    [{ setup: 0, rule: FREESTYLE }, "7,7 8,8"],
    [{ setup: 0, rule: FREESTYLE, size: 20 }, "7,7 8,8"],
    [{ setup: 2, rule: RENJU, size: 15 }, "size=15 opening=2 rule=renju 7,7 8,8"],
    [{ setup: 0, rule: STANDARD, size: 5 }, "size=5 rule=standard 7,7 8,8"],
  ];
  for (const [marks, text] of cases) assert.equal(reviewLine(moves, marks), text);
  assert.deepEqual(forbiddenCells({ facts: { fouls: [[3, 4, "double_three"], [5, 6, "double_four"], [1, 2, "overline"]] } }),
    [{ x: 3, y: 4, reason: "double_three" }, { x: 5, y: 6, reason: "double_four" }, { x: 1, y: 2, reason: "overline" }]);
  assert.deepEqual(forbiddenCells({ facts: { rule: "freestyle" } }), []);
  // The question for Black's forbidden cells, over a pipe to a fake --explain.
  const asked = [];
  const analyser = new Analyser(async () => new Answering((line) => {
    asked.push(line);
    return JSON.stringify({ to_move: 1, facts: { rule: "renju", fouls: [[7, 8, "double_three"]] } });
  }));
  assert.deepEqual(await analyser.forbidden([[7, 7], [1, 1]], 15), [{ x: 7, y: 8, reason: "double_three" }]);
  assert.deepEqual(asked, ["size=15 rule=renju 7,7 1,1"]);
  // A cell of a 15 by 15 question off that board is refused before anything is asked.
  await assert.rejects(analyser.forbidden([[15, 0]], 15), /15,0 is off the board/);
});

// A pipe that answers each line with one line.
class Answering extends Pipe {
  constructor(answer) {
    super();
    this.answer = answer;
  }

  send(line) {
    setTimeout(() => this.heard(this.answer(line)), 0);
  }

  close() {
    this.shut();
  }
}

test("a set-up position is asked as setup words and its side to move, and a review's plies come back one a stone", async () => {
  const B = BLACK;
  const W = WHITE;
  const puzzle = [[7, 7, B], [8, 7, B], [9, 7, B], [7, 8, W], [6, 7], [0, 0]];
  const cases = [
    // [moves, marks, the line]
    [puzzle, { setup: 4, first: W, rule: FREESTYLE }, "b:7,7 b:8,7 b:9,7 w:7,8 to_move=white 6,7 0,0"],
    [puzzle.slice(0, 4), { setup: 4, first: W, rule: RENJU, size: 15 }, "size=15 rule=renju b:7,7 b:8,7 b:9,7 w:7,8 to_move=white"],
    // An opening played after the stones set up: the moves of it among those after them.
    [puzzle, { setup: 5, first: W, rule: FREESTYLE }, "opening=1 b:7,7 b:8,7 b:9,7 w:7,8 to_move=white 6,7 0,0"],
    [[[7, 7]], { setup: 0, first: W, rule: FREESTYLE }, "to_move=white 7,7"],
    [[], { setup: 0, first: W, rule: FREESTYLE }, "to_move=white"],
  ];
  for (const [moves, marks, text] of cases) assert.equal(reviewLine(moves, marks), text);
  // A fake --review answers for the two moves after the setup; the page's plies are one a stone.
  const asked = [];
  const analyser = new Analyser(async () => new Answering((text) => {
    asked.push(text);
    return JSON.stringify({ rule: "freestyle", plies: [{ move: [6, 7], score: 5, since: {} }, { move: [0, 0], score: -5, since: { missed_win: 0 } }] });
  }));
  const answer = await askReview(analyser, puzzle, { setup: 4, first: W, rule: FREESTYLE });
  assert.deepEqual(asked, ["b:7,7 b:8,7 b:9,7 w:7,8 to_move=white 6,7 0,0"]);
  assert.deepEqual(answer.plies.map((p) => [p.move, p.colour, p.opening === true, p.since && p.since.missed_win]), [
    [[7, 7], B, true, undefined], [[8, 7], B, true, undefined], [[9, 7], B, true, undefined], [[7, 8], W, true, undefined],
    [[6, 7], W, false, undefined], [[0, 0], B, false, 4],
  ]);
  const review = reviewOf(answer, 4);
  assert.deepEqual(review.plies.map((p) => [p.index, p.colour, p.setup]).slice(3),
    [[3, W, true], [4, W, false], [5, B, false]]);
});

// ------------------------------------------------------------ the referee of fouls

// A fake quorna-analyse: the cells it calls forbidden to Black, whatever the position.
function fouls(cells) {
  const calls = [];
  const forbidden = async (moves, size) => {
    calls.push([moves.length, size]);
    return cells;
  };
  return { calls, forbidden };
}

test("renju with two people: a Black move on a forbidden cell loses, said with its reason; a five made there wins first", async () => {
  const { calls, forbidden } = fouls([{ x: 3, y: 3, reason: "double_three" }, { x: 4, y: 0, reason: "overline" }, { x: 9, y: 9, reason: "double_four" }]);
  const game = newGame("play", { rule: RENJU, size: 15 });
  const manager = new Manager(game, { open: async () => { throw new Error("no engine plays here"); }, forbidden });
  await manager.play(9, 10);
  // White on a cell forbidden to Black is no foul: the question is not even asked for White.
  await manager.play(9, 9);
  await manager.play(3, 3);
  assert.deepEqual(game.result, { winner: WHITE, five: [], foul: { x: 3, y: 3, reason: "double_three" } });
  assert.equal(resultText(game), "White wins by Black's foul: Black's 3,3 is a double-three, forbidden under renju");
  assert.deepEqual(calls, [[0, 15], [2, 15]]);
  await assert.rejects(manager.play(5, 5), /the game is over: White wins by Black's foul/);
  // Taken back, the game goes on.
  await manager.undo();
  assert.deepEqual([game.moves.length, game.result], [2, null]);

  // Black's 0..3,0 and then 4,0: a five, which wins though the cell is listed.
  const five = newGame("play", { rule: RENJU, size: 15, moves: alternate(line(0, 0, 1, 0, 4), line(0, 14, 1, 0, 4)) });
  const judge = new Manager(five, { open: async () => { throw new Error("none"); }, forbidden });
  await judge.play(4, 0);
  assert.deepEqual(five.result, { winner: BLACK, five: line(0, 0, 1, 0, 5) });
  // The same game under freestyle asks nothing.
  const free = newGame("play", { size: 15 });
  const before = calls.length;
  await new Manager(free, { open: async () => null, forbidden }).play(3, 3);
  assert.deepEqual([free.result, calls.length], [null, before]);
});

test("renju against an engine on 15 by 15: START 15, its Black move on a forbidden cell loses; no analyser, no judging, said once", async () => {
  const sent = [];
  const open = async () => {
    const replies = ["3,3", "4,4"];
    return new ScriptPipe((line) => {
      sent.push(line);
      const word = line.split(" ")[0];
      if (word === "START") return ["OK"];
      if (word === "BEGIN") return ["7,7"];
      if (word === "TURN" || word === "DONE") return [replies.shift()];
      return null;
    });
  };
  const { forbidden } = fouls([{ x: 3, y: 3, reason: "overline" }]);
  const game = newGame("play", { engine: "E", person: WHITE, rule: RENJU, size: 15 });
  const manager = new Manager(game, { open, forbidden, moveSeconds: 1 });
  await manager.resume();
  assert.deepEqual(game.moves, [[7, 7]]);
  assert.ok(sent.includes("START 15") && sent.includes("INFO rule 4"), sent.join("|"));
  await manager.play(8, 8);
  assert.deepEqual(game.result, { winner: WHITE, five: [], foul: { x: 3, y: 3, reason: "overline" } });
  assert.equal(resultText(game), "You win by Black's foul: Black's 3,3 is an overline, forbidden under renju (White)");

  const unjudged = newGame("play", { engine: "E", person: WHITE, rule: RENJU, size: 15 });
  const blind = new Manager(unjudged, { open, moveSeconds: 1 });
  await blind.resume();
  await blind.play(8, 8);
  await blind.play(9, 9);
  assert.deepEqual([unjudged.result, unjudged.moves.length], [null, 5]);
  assert.equal(unjudged.log.filter((e) => /fouls are not judged/.test(e.line)).length, 1);
});

// An engine behind a pipe whose answers script(line) gives.
class ScriptPipe extends Pipe {
  constructor(script) {
    super();
    this.script = script;
  }

  send(line) {
    const answer = this.script(line);
    if (answer) setTimeout(() => answer.forEach((out) => this.heard(out)), 0);
  }

  close() {
    this.shut();
  }
}

test("stored games of other sizes and fouls are read back; a size out of 5 to 22 is set aside", () => {
  const game = newGame("play", { rule: RENJU, size: 15 });
  place(game, 3, 3, null, "double_three");
  const stored = () => JSON.parse(JSON.stringify(game));
  assert.equal(faultOf(stored(), game.id), "");
  const cases = [
    [(g) => { g.size = 30; }, "its board size is not 5 to 22"],
    [(g) => { g.rule = FREESTYLE; }, "its result is not what its moves decide"],
    [(g) => { g.moves = [[3, 16]]; }, "its moves are not cells x,y on the board"],
  ];
  for (const [change, reason] of cases) {
    const g = stored();
    change(g);
    assert.equal(faultOf(g, game.id), reason);
  }
});

test("exercises keep their board: read on it, asked about with size=N, a move off it refused", async () => {
  const { exerciseSet } = await import("../../board/web/review.js");
  const { readExercises, questionsFor, makesFive } = await import("../../board/web/practice.js");
  const exercise = (moves, extra) => ({ moves, kind: "missed_win", rule: FREESTYLE, to_move: moves.length % 2 + 1, ...extra });
  const text = (list) => JSON.stringify(exerciseSet(list));
  const [drill] = readExercises(text([exercise([[14, 14], [0, 0]], { size: 15 })]));
  assert.equal(drill.size, 15);
  assert.equal(questionsFor(drill, [13, 13]).explain.line, "size=15 14,14 0,0 13,13");
  assert.deepEqual(questionsFor(drill, [13, 13]).review.marks, { setup: 2, rule: FREESTYLE, size: 15 });
  // A set from before sizes is 20 by 20, and its questions say no size.
  assert.equal(readExercises(text([exercise([[19, 19]])]))[0].size, 20);
  assert.throws(() => readExercises(text([exercise([[15, 0]], { size: 15 })])), /off the board/);
  // Black's 10..13,14 on 15 by 15: 14,14 would be off the board, 9,14 makes five.
  const row = alternate(line(10, 14, 1, 0, 4), line(0, 0, 1, 0, 4));
  assert.equal(makesFive(row, [9, 14], FREESTYLE, 15), true);
});

test("a review off 20 by 20 has facts but no opinion: no share of moves as Quorna's is claimed", async () => {
  const { reviewOf, tallyGame, tallyWords, agreementOf } = await import("../../board/web/review.js");
  // quorna-analyse's plies on 15 by 15: the facts, no choice, value or balance.
  const ply = (move) => ({ move, five: false, missed_five: false, unanswered_four: false, vcf: null, vcf_complete: true,
    vct: null, vct_complete: true, kept_win: null, missed_win: false, made_win: false, gave_win: false, complete: true });
  const review = reviewOf({ rule: "freestyle", size: 15, opinion: false, plies: [ply([7, 7]), ply([8, 8]), ply([7, 8])] });
  const tally = tallyGame(review);
  assert.deepEqual([tally[1].moves, tally[1].judged, agreementOf(tally[1])], [2, 0, null]);
  assert.equal(tallyWords(tally[1]), "2 moves; no mistake proved");
  // A Black move quorna-analyse names a foul under renju ends the game, said on its move.
  const { moveWords } = await import("../../board/web/review.js");
  const foul = reviewOf({ rule: "renju", size: 15, opinion: false, foul: { ply: 2, kind: "double_three", winner: 2 },
    plies: [ply([7, 7]), ply([8, 8]), { ...ply([7, 8]), foul: "double_three" }] }).plies[2];
  assert.equal(moveWords(foul), "Black played 7,8, a double-three, which renju forbids Black: White wins.");
});

test("the archive tool keeps a 15 by 15 game's board and setup stones, and asks with size=N and opening=N", async () => {
  const fs = await import("node:fs");
  const os = await import("node:os");
  const path = await import("node:path");
  const { spawnSync } = await import("node:child_process");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-boards-"));
  // A stand-in for quorna-analyse --review: every line kept, each move a ply.
  const fake = path.join(dir, "fake_review.mjs");
  fs.writeFileSync(fake, `import fs from "node:fs";
import readline from "node:readline";
for await (const line of readline.createInterface({ input: process.stdin })) {
  fs.appendFileSync(${JSON.stringify(path.join(dir, "asked"))}, line + "\\n");
  const moves = line.split(" ").filter((w) => !w.includes("=")).map((w) => w.split(",").map(Number));
  console.log(JSON.stringify({ plies: moves.map((move) => ({ move })) }));
}
`);
  const game = "(;GM[4]SZ[15]PB[Ann]PW[Bo]AB[hh]AW[hi]PL[B];B[ih];W[ii];B[jh])";
  fs.writeFileSync(path.join(dir, "g.sgf"), game);
  const tool = new URL("../../programs/quorna_review.mjs", import.meta.url).pathname;
  const run = spawnSync(process.execPath, [tool, "--analyse", process.execPath + " " + fake, "--out", path.join(dir, "out"), path.join(dir, "g.sgf")],
    { encoding: "utf8", timeout: 30000 });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(fs.readFileSync(path.join(dir, "asked"), "utf8"), "size=15 opening=2 7,7 7,8 8,7 8,8 9,7\n");
  const written = parseRecord(fs.readFileSync(path.join(dir, "out", "g.review.sgf"), "utf8"));
  assert.deepEqual([written.size, written.setup, written.moves.length, written.sgf.tree.nodes[0].PL], [15, 2, 5, ["B"]]);
  fs.rmSync(dir, { recursive: true });
});
