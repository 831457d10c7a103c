// The page's game manager under node: the rules, records read and written,
// and the conversation with engines that misbehave, over a fake pipe.
//   node --test tests/board/test_manager.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { BLACK, WHITE, emptyBoard, fiveThrough, outcome, replay, setupMoves, SIZE } from "../../board/web/rules.js";
import { parseRecord, exportRecord, RecordError } from "../../board/web/records.js";
import { newGame, place, resultText } from "../../board/web/game.js";
import { Manager } from "../../board/web/manager.js";
import { Pipe } from "../../board/web/pipe.js";
import { Conversation } from "../../board/web/conversation.js";

// ------------------------------------------------------------ the rules

// A board that no colour can win on: pairs of columns alternate, row by row.
const drawColour = (x, y) => (Math.floor(x / 2) + y) % 2 + 1;

function fullBoardGame() {
  const cells = { 1: [], 2: [] };
  for (let x = 0; x < SIZE; x++) for (let y = 0; y < SIZE; y++) cells[drawColour(x, y)].push([x, y]);
  return cells[1].flatMap((b, i) => [b, cells[2][i]]);
}

test("five or more in a row wins in each direction, at the edge too; four does not", () => {
  const line = (x, y, dx, dy, n) => Array.from({ length: n }, (_, i) => [x + i * dx, y + i * dy]);
  const cases = [
    ["across", line(3, 4, 1, 0, 5), 5],
    ["down", line(7, 2, 0, 1, 5), 5],
    ["down-right", line(1, 1, 1, 1, 5), 5],
    ["up-right", line(2, 10, 1, -1, 5), 5],
    ["six across (an overline wins)", line(0, 0, 1, 0, 6), 6],
    ["seven on the diagonal", line(5, 5, 1, 1, 7), 7],
    ["five on the last row", line(15, 19, 1, 0, 5), 5],
    ["five down the last column", line(19, 0, 0, 1, 5), 5],
    ["corner to corner stops at the edge", line(15, 4, 1, -1, 5), 5],
    ["four", line(3, 3, 1, 0, 4), 0],
    ["a gap", [...line(3, 3, 1, 0, 2), ...line(6, 3, 1, 0, 3)], 0],
  ];
  for (const [name, stones, length] of cases) {
    const board = emptyBoard();
    for (const [x, y] of stones) board[x][y] = 1;
    for (const [x, y] of stones) assert.equal(fiveThrough(board, x, y).length, length, name + " through " + x + "," + y);
    // The stone of another colour in the line's middle breaks it.
    if (length) {
      const [mx, my] = stones[2];
      board[mx][my] = 2;
      assert.equal(fiveThrough(board, stones[0][0], stones[0][1]).length, 0, name + " broken");
    }
  }
});

test("a full board without a five is a draw; a move after the end is refused", () => {
  const moves = fullBoardGame();
  const { result } = replay(moves);
  assert.deepEqual(result, { winner: 0, five: [] });
  const board = emptyBoard();
  assert.equal(outcome(board, 0, 0, 1), null);
  assert.throws(() => replay([[0, 0], [1, 1], [0, 1], [1, 2], [0, 2], [1, 3], [0, 3], [1, 4], [0, 4], [9, 9]]),
    { message: "move 10 (9,9) comes after the end of the game" });
  assert.throws(() => replay([[0, 0], [0, 0]]), { message: "move 2 (0,0) is on an occupied cell" });
  assert.throws(() => replay([[0, 20]]), { message: "move 1 (0,20) is off the board" });
  const game = newGame("watch", { black: "A", white: "B", moves: moves.slice(0, -1) });
  assert.equal(game.result, null);
});

// ------------------------------------------------------------ records

test("records written and read again keep moves, setup stones, times, names and result", () => {
  const game = {
    moves: [[10, 10], [9, 9], [11, 10], [0, 19], [19, 0], [12, 10]], setup: 2, times: [null, null, 15, 250, 3, 0],
    black: "Al]ice\\", white: "Bob (2)", result: { code: "B+R" },
  };
  const sgf = parseRecord(exportRecord("sgf", game));
  assert.deepEqual([sgf.moves, sgf.setup, sgf.black, sgf.white, sgf.result.code, sgf.result.winner],
    [game.moves, 2, game.black, game.white, "B+R", 1]);
  const psq = parseRecord(exportRecord("psq", game));
  // The setup stones go out as an opening, time 0, and come back as setup stones.
  assert.deepEqual([psq.moves, psq.setup, psq.times, psq.black, psq.white],
    [game.moves, 2, [null, null, 15, 250, 3, 0], game.black, game.white]);
  const board = parseRecord(exportRecord("board", game));
  assert.deepEqual(board.moves, game.moves);
  // A whole drawn game survives each format.
  const full = { moves: fullBoardGame(), setup: 0, times: [], black: "", white: "", result: null };
  for (const format of ["sgf", "psq", "board"]) assert.deepEqual(parseRecord(exportRecord(format, full)).moves, full.moves, format);
});

// A fixed sequence of numbers from a seed (mulberry32).
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test("SGF values: escapes kept, lines counted through them, a comment of a MB read whole, a text past the bound refused", () => {
  const cases = [
    ["an escaped ]", "(;GM[4]C[a\\]b];B[jj])", "a]b"],
    ["an escaped backslash before the end", "(;GM[4]C[a\\\\];B[jj])", "a\\"],
    ["an escaped line end", "(;GM[4]C[one\\\ntwo];B[jj])", "one\ntwo"],
    ["pieces around two escapes", "(;GM[4]C[x\\]y\\]z];B[jj])", "x]y]z"],
  ];
  for (const [name, text, comment] of cases) assert.equal(parseRecord(text).comments[0], comment, name);
  // The line of a fault counts the lines inside values, escaped ones too.
  assert.throws(() => parseRecord("(;GM[4]C[1\n2\\\n3]\n;B[zz])"), { message: /^SGF line 4: B\[zz\]/ });
  const long = "ab\n".repeat(350_000);
  assert.equal(parseRecord("(;GM[4]C[" + long + "];B[jj])").comments[0], long);
  assert.throws(() => parseRecord("(;GM[4]C[" + "x".repeat(4 * 1024 * 1024) + "])"), RecordError);
});

test("any text given to the record reader ends in a record or a RecordError", () => {
  const next = random(20261215);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const game = { moves: [[10, 10], [9, 9], [11, 10], [5, 5]], setup: 1, times: [1, 2, 3, 4], black: "a", white: "b", result: { code: "W+T" } };
  const seeds = ["sgf", "psq", "board"].map((f) => exportRecord(f, game));
  seeds.push("(;GM[4]SZ[20]AB[aa:cc]AW[dd][ee](;B[ff](;W[gg])(;W[hh]))(;B[ii]))", "(".repeat(5000) + ";", "(;" + "(;".repeat(5000));
  const alphabet = "();[]\\:,.-+0123456789abcdefghijklmnopqrstABWEGMSZPR \t\r\n\u00e9\u0000";
  let records = 0;
  for (let n = 0; n < 3000; n++) {
    let text;
    if (n % 3 === 0) {
      text = Array.from({ length: Math.floor(next() * 60) }, () => pick(alphabet)).join("");
    } else {
      const chars = [...pick(seeds)];
      for (let k = 1 + Math.floor(next() * 4); k > 0; k--) {
        const at = Math.floor(next() * (chars.length + 1));
        const what = next();
        if (what < 0.4) chars.splice(at, 1);
        else if (what < 0.8) chars.splice(at, 0, pick(alphabet));
        else chars.splice(at, 0, ...chars.slice(at, at + Math.floor(next() * 20)));
      }
      text = chars.join("");
    }
    try {
      const record = parseRecord(text);
      assert.ok(Array.isArray(record.moves) && record.moves.length === record.times.length, JSON.stringify(text));
      replay(record.moves);
      records++;
    } catch (error) {
      if (!(error instanceof RecordError)) assert.fail(JSON.stringify(text) + " threw " + error.stack);
    }
  }
  assert.ok(records > 100, "mutations that still read: " + records);
});

// ------------------------------------------------------------ engines that misbehave

// A program behind a pipe that answers each line by its script: script(line,
// n) gives the lines to write back (after `delay` ms), or {exit: why}.
class FakePipe extends Pipe {
  constructor(script, log) {
    super();
    this.script = script;
    this.log = log;
    this.count = 0;
  }

  send(line) {
    this.log.push(line);
    const answer = this.script(line, this.count++);
    if (!answer) return;
    setTimeout(() => {
      if (answer.exit) this.ended(answer.exit);
      else for (const out of answer.lines || answer) this.heard(out);
    }, answer.delay || 0);
  }

  close() {
    this.shut();
    this.log.push("(closed)");
  }
}

// A well-behaved engine's answers, with one question answered by `odd`.
function engine(odd = {}) {
  return (line) => {
    const word = line.split(" ")[0];
    if (odd[word] !== undefined) return odd[word];
    if (word === "START") return ["OK"];
    if (word === "BEGIN") return ["10,10"];
    if (word === "TURN" || word === "DONE") return ["11,11"];
    return null;
  };
}

// A game of engine A (black) against B (white); A's pipes follow `scripts` in turn.
function watched(scripts, moves = []) {
  const game = newGame("watch", { black: "A", white: "B", moves });
  const sent = [];
  let opened = 0;
  const manager = new Manager(game, {
    moveSeconds: 0.1,
    startSeconds: 0.2,
    toleranceSeconds: 0.1,
    open: async (name) => {
      const log = [];
      sent.push(log);
      return new FakePipe(name === "A" ? scripts[Math.min(opened++, scripts.length - 1)] : engine(), log);
    },
  });
  return { game, manager, sent };
}

test("each misbehaviour of an engine is a fault of its kind, and the game stays as it was", async () => {
  const late = "no move within 0.1 s and 0.1 s of tolerance";
  const cases = [
    ["hangs", engine({ BEGIN: null }), "timeout", late],
    // Lines that are no move are the engine's words, quoted when it faults.
    ["writes garbage and no move", engine({ BEGIN: ["hello there"] }), "timeout", late + `; the engine's words since START: "hello there"`],
    ["says ERROR and UNKNOWN and no move", engine({ BEGIN: ["ERROR no such command", "UNKNOWN BEGIN"] }), "timeout",
      late + `; the engine's words since START: "ERROR no such command", "UNKNOWN BEGIN"`],
    ["says five lines and no move", engine({ BEGIN: ["a", "b", "c", "d", "e"] }), "timeout",
      late + `; the engine's words since START (5, the last 3): "c", "d", "e"`],
    ["plays off the board", engine({ BEGIN: ["20,3"] }), "offboard", 'move "20,3" is off the board'],
    ["plays off the board after words", engine({ BEGIN: ["ERROR x", "3,020"] }), "offboard",
      `move "3,020" is off the board; the engine's words since START: "ERROR x"`],
    ["refuses START", engine({ START: ["ERROR size"] }), "start", 'START reply "ERROR size" is not OK'],
    ["never answers START", engine({ START: null }), "timeout", "no START reply within 0.2 s"],
    ["exits mid-game", engine({ BEGIN: { exit: "exited with status 3" } }), "closed",
      "the engine's pipe closed before its move: exited with status 3"],
    ["is killed", engine({ START: { exit: "killed by signal 9" } }), "closed",
      "the engine's pipe closed before its START reply: killed by signal 9"],
  ];
  // No pipe at all: an engine that cannot be started.
  const unstarted = newGame("watch", { black: "A", white: "B" });
  await new Manager(unstarted, { open: async () => { throw new Error("no engine named A"); } }).step();
  assert.deepEqual([unstarted.fault.kind, unstarted.fault.message], ["start", "the engine could not be started: no engine named A"]);
  for (const [name, script, kind, message] of cases) {
    const { game, manager, sent } = watched([script]);
    await manager.step();
    assert.equal(game.moves.length, 0, name);
    assert.deepEqual([game.fault.kind, game.fault.message, game.fault.engine, game.fault.colour], [kind, message, "A", 1], name);
    assert.equal(sent[0][sent[0].length - 1], "(closed)", name + ": the pipe is shut");
    assert.match(game.log[game.log.length - 1].line, /^fault: /, name);
  }
});

test("a move on a taken cell is a fault; the engine asked again gets the whole position", async () => {
  const { game, manager, sent } = watched([engine({ DONE: ["3,4"] }), engine()], [[3, 4]]);
  game.players[1] = { engine: "B", name: "B" };
  game.players[2] = { engine: "A", name: "A" };
  await manager.step();
  assert.deepEqual([game.fault.kind, game.fault.message], ["taken", 'move "3,4" is on an occupied cell']);
  assert.deepEqual(game.fault.last_line, "3,4");
  await manager.step();   // the retry: a fresh pipe, and the position as BOARD
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[3, 4], [11, 11]]);
  assert.deepEqual(sent[1], ["START 20", "INFO timeout_turn 100", "INFO rule 0", "BOARD", "3,4,2", "DONE"]);
});

test("a position set up with any stones goes to each engine as BOARD, its own stones 1, and the side to move plays", async () => {
  const cases = [
    // [black stones, white stones, to move, the first BOARD block, the second (the other engine's, after 11,11)]
    [[[7, 7], [8, 7], [9, 7]], [[7, 8]], WHITE, ["7,7,2", "8,7,2", "9,7,2", "7,8,1"], ["7,7,1", "8,7,1", "9,7,1", "7,8,2", "11,11,2"]],
    [[[7, 7]], [[8, 8]], WHITE, ["7,7,2", "8,8,1"], ["7,7,1", "8,8,2", "11,11,2"]],
    [[[7, 7], [8, 8]], [], BLACK, ["7,7,1", "8,8,1"], ["7,7,2", "8,8,2", "11,11,2"]],
  ];
  for (const [black, white, toMove, firstBlock, secondBlock] of cases) {
    const { moves, first } = setupMoves(black, white, toMove);
    const game = newGame("watch", { black: "A", white: "B", moves, setup: moves.length, first });
    const sent = {};
    const [mover, other] = toMove === BLACK ? ["A", "B"] : ["B", "A"];
    const manager = new Manager(game, {
      moveSeconds: 0.1,
      open: async (name) => {
        sent[name] = [];
        return new FakePipe(engine({ DONE: [name === mover ? "11,11" : "12,12"], TURN: ["13,13"] }), sent[name]);
      },
    });
    assert.equal(game.to_move, toMove);
    await manager.step();
    await manager.step();
    assert.equal(game.fault, null, black + " / " + white);
    assert.deepEqual(sent[mover].slice(3), ["BOARD", ...firstBlock, "DONE"], mover);
    assert.deepEqual(sent[other].slice(3), ["BOARD", ...secondBlock, "DONE"], other);
    // The engine to move next knows the game: the other's move comes as TURN.
    await manager.step();
    assert.equal(sent[mover][sent[mover].length - 1], "TURN 12,12");
    assert.deepEqual([game.moves.slice(-3), game.fault, game.to_move], [[[11, 11], [12, 12], [13, 13]], null, toMove === BLACK ? WHITE : BLACK]);
    manager.close();
  }
});

test("a pipe that ends between questions is opened afresh and given the position, no fault", async () => {
  const { game, manager, sent } = watched([engine(), engine({ DONE: ["12,12"] })]);
  await manager.step();   // A: 10,10
  await manager.step();   // B: 11,11
  manager.seats[1].talk.pipe.ended("idle for 300 s");
  await manager.step();   // A again, on a new pipe
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[10, 10], [11, 11], [12, 12]]);
  assert.deepEqual(sent[2].slice(3), ["BOARD", "10,10,1", "11,11,2", "DONE"]);
  assert.ok(game.log.some((e) => e.line === "(the pipe closed: idle for 300 s)"));
});

test("MESSAGE and DEBUG lines before an answer go to the log and are no answer", async () => {
  const { game, manager } = watched([engine({ START: ["MESSAGE loading", "DEBUG x", "OK"], BEGIN: ["MESSAGE hm", "7,8"] })]);
  await manager.step();
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[7, 8]]);
  assert.deepEqual(game.log.filter((e) => e.dir === "recv").map((e) => e.line), ["MESSAGE loading", "DEBUG x", "OK", "MESSAGE hm", "7,8"]);
});

test("lines that are no move are the engine's words: logged, never the answer, quoted if it faults later", async () => {
  // Rapfi's answers to a folder with blanks and to a word it dropped, then its move;
  // a move with a leading zero still reads x,y.
  const words = ["ERROR Unknown command: FILES\\GOMOKU", "UNKNOWN TIME_LEFT", "thinking"];
  const { game, manager } = watched([engine({ BEGIN: [...words, "MESSAGE hm", "07,8"], TURN: null })]);
  await manager.step();   // A: 7,8
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[7, 8]]);
  const shown = game.log.filter((e) => e.engine === "A (black)").map((e) => [e.dir, e.line]).slice(-9);
  const kept = ["note", "(not an answer: kept as the engine's words)"];
  assert.deepEqual(shown, [["send", "BEGIN"], ["recv", words[0]], kept, ["recv", words[1]], kept, ["recv", words[2]], kept,
    ["recv", "MESSAGE hm"], ["recv", "07,8"]]);
  await manager.step();   // B: 11,11
  await manager.step();   // A hangs: its fault quotes what it said before
  assert.equal(game.fault.message, "no move within 0.1 s and 0.1 s of tolerance; the engine's words since START: " +
    words.map((w) => JSON.stringify(w)).join(", "));
});

test("a CR alone ends a line and empty lines are skipped: chatter without a newline hides no move", async () => {
  const { game, manager } = watched([engine({ START: ["", "OK"], BEGIN: ["MESSAGE depth 5\r", "DEBUG x\r\rERROR y\r7,8"] })]);
  await manager.step();
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[7, 8]]);
  assert.deepEqual(game.log.filter((e) => e.dir === "recv").map((e) => e.line), ["", "OK", "MESSAGE depth 5", "DEBUG x", "",
    "ERROR y", "7,8"]);
});

test("a move later than the turn time is taken within the tolerance", async () => {
  const { game, manager } = watched([engine({ BEGIN: { lines: ["7,8"], delay: 150 } })]);
  await manager.step();
  assert.equal(game.fault, null);
  assert.deepEqual(game.moves, [[7, 8]]);
  assert.ok(game.times[0] >= 150, String(game.times[0]));
});

test("a late answer is never taken as the answer to the next question", async () => {
  // The first pipe answers BEGIN after its time and also writes a second move;
  // the retry's fresh pipe answers at once.
  const { game, manager, sent } = watched([engine({ BEGIN: { lines: ["0,0", "1,1"], delay: 250 } }), engine()]);
  await manager.step();
  assert.equal(game.fault.kind, "timeout");
  await manager.step();
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(game.moves, [[10, 10]]);
  assert.equal(sent.length, 2);
  // On one pipe: a line too many after an answer is dropped before the next question.
  const extra = watched([engine({ BEGIN: ["10,10", "5,5"] })]);
  await extra.manager.step();   // A: 10,10
  await extra.manager.step();   // B: 11,11
  await extra.manager.step();   // A asked by TURN: 11,11 is taken, and 5,5 is no answer
  assert.equal(extra.game.fault.kind, "taken");
  assert.equal(extra.game.fault.message, `move "11,11" is on an occupied cell; the engine's words since START: "5,5"`);
  const at = extra.game.log.findIndex((e) => e.dir === "recv" && e.line === "5,5");
  assert.equal(extra.game.log[at + 1].line, "(not an answer: kept as the engine's words)");
});

test("a tournament manager's conversation: ABOUT's name, RESTART, its INFO lines, time left, strict line ends", async () => {
  const sent = [];
  const about = (reply) => engine({ ABOUT: [reply], RESTART: ["OK\r"], START: ["OK\r"], BEGIN: ["10,10\r"], TURN: ["12,12\r"] });
  const talk = new Conversation(new FakePipe(about('name="Q", version="1"\r'), sent),
    { moveSeconds: 0.5, info: ["game_type 1"], matchSeconds: 0.9, crlf: true });
  assert.equal(await talk.about(), "Q");
  await talk.start({ restart: true });
  const board = emptyBoard();
  const first = await talk.ask([], board, true);
  assert.deepEqual(first.move, [10, 10]);
  assert.deepEqual(sent, ["ABOUT", "RESTART", "INFO timeout_turn 500", "INFO timeout_match 900", "INFO rule 0",
    "INFO game_type 1", "INFO time_left 900", "BEGIN"]);
  // time_left is what the engine's moves left of the match time.
  board[10][10] = 1;
  board[11][11] = 2;
  await talk.ask([[10, 10], [11, 11]], board, false);
  assert.deepEqual(sent.slice(-2), ["INFO time_left " + (900 - first.ms), "TURN 11,11"]);
  // A reply that is no name, and line ends other than those expected, are malformed.
  const cases = [
    ["an ABOUT without a name", about("Quorna 1.0\r"), true, 'ABOUT reply "Quorna 1.0" does not begin with name="..."'],
    ["LF where CR LF is expected", about('name="Q"'), true, 'ABOUT reply line "name=\\"Q\\"" does not end in CR LF'],
    ["CR LF where LF is expected", about('name="Q"\r'), false, 'ABOUT reply line "name=\\"Q\\"" ends in CR LF'],
  ];
  for (const [name, script, crlf, message] of cases) {
    const log = [];
    await assert.rejects(new Conversation(new FakePipe(script, log), { crlf }).about(), { kind: "malformed", message }, name);
    assert.equal(log[log.length - 1], "(closed)", name);
  }
  // The page's own conversation takes either end.
  assert.equal(await new Conversation(new FakePipe(about('name="Q"\r'), [])).about(), "Q");
});

test("a game's clock goes out as a tournament manager sends it, and its match time bounds a move", async () => {
  // Black's engine took 200 ms of a 300 ms match time before a reload; its
  // next move, 250 ms late, is late by what is left (100 ms) and the tolerance.
  const clocked = (delay, opening = []) => {
    const game = newGame("watch", { black: "A", white: "B", moves: opening, times: opening.map(() => 900),
      clock: { turn: 1, match: 0.3 } });
    place(game, 10, 10, 200);
    place(game, 0, 0, 5);
    const sent = [];
    const manager = new Manager(game, { toleranceSeconds: 0.1, open: async () => new FakePipe(engine({ DONE: { lines: ["11,11"], delay } }), sent) });
    return { game, manager, sent };
  };
  const late = clocked(250);
  await late.manager.step();
  assert.deepEqual(late.sent.slice(0, 5), ["START 20", "INFO timeout_turn 1000", "INFO timeout_match 300", "INFO rule 0", "INFO time_left 100"]);
  assert.equal(late.game.fault.kind, "timeout");
  assert.equal(late.game.fault.message, "no move within the 0.1 s left of its match time and 0.1 s of tolerance");
  const inTime = clocked(20);
  await inTime.manager.step();
  assert.equal(inTime.game.fault, null);
  assert.deepEqual(inTime.game.moves.at(-1), [11, 11]);
  // A game started from a position: the moves before it are no part of its time.
  const fromHere = clocked(20, [[5, 5], [6, 6]]);
  await fromHere.manager.step();
  assert.ok(fromHere.sent.includes("INFO time_left 100"), fromHere.sent.join(" | "));
  // No match time: timeout_match 0, and no time_left.
  const free = newGame("watch", { black: "A", white: "B", clock: { turn: 2, match: 0 } });
  const sent = [];
  await new Manager(free, { open: async () => new FakePipe(engine(), sent) }).step();
  assert.deepEqual(sent, ["START 20", "INFO timeout_turn 2000", "INFO timeout_match 0", "INFO rule 0", "BEGIN"]);
  for (const clock of [{ turn: 0, match: 10 }, { turn: 5, match: -1 }, { turn: "5", match: 0 }]) {
    assert.throws(() => newGame("play", { engine: "A", clock }), /turn time|match time/, JSON.stringify(clock));
  }
});

test("a person's game: the reply, a refused move, undo back to the person's move, the five", async () => {
  const game = newGame("play", { engine: "Q", person: 1 });
  const replies = [[9, 0], [9, 1], [9, 2], [9, 3]];
  let k = 0;
  const manager = new Manager(game, {
    open: async () => new FakePipe((line) => {
      const word = line.split(" ")[0];
      if (word === "START") return ["OK"];
      if (word === "TURN" || word === "DONE") return [replies[k++].join(",")];
      return null;
    }, []),
  });
  await manager.play(0, 0);
  assert.deepEqual(game.moves, [[0, 0], [9, 0]]);
  await assert.rejects(manager.play(9, 0), { message: "9,0 is already taken" });
  await manager.play(0, 1);
  await manager.undo();
  assert.deepEqual(game.moves, [[0, 0], [9, 0]]);
  k = 1;
  for (const y of [1, 2, 3]) await manager.play(0, y);
  await manager.play(0, 4);
  assert.deepEqual(game.result, { winner: 1, five: [[0, 0], [0, 1], [0, 2], [0, 3], [0, 4]] });
  assert.equal(resultText(game), "You win with five in a row (Black)");
  await assert.rejects(manager.play(5, 5), { message: "the game is over: You win with five in a row (Black)" });
  await assert.rejects(manager.step(), { message: "the game is over: You win with five in a row (Black)" });
});

// ------------------------------------------------------------ the relay's sockets

test("a socket pipe: lines wait for the open, each message is a line, the close gives its reason", async () => {
  const { SocketPipe } = await import("../../board/web/pipe_socket.js");
  const sockets = [];
  const makeSocket = (url) => {
    const socket = { url, readyState: 0, sent: [], send(line) { this.sent.push(line); }, close(code) { this.closedWith = code; } };
    sockets.push(socket);
    return socket;
  };
  const pipe = new SocketPipe("/api/engines/Qu%20orna", { base: "https://board.example:8443/page/", makeSocket });
  const heard = [];
  let why = null;
  pipe.onLine = (line) => heard.push(line);
  pipe.onClose = (reason) => { why = reason; };
  const socket = sockets[0];
  assert.equal(socket.url, "wss://board.example:8443/api/engines/Qu%20orna");
  pipe.send("START 20");
  assert.deepEqual(socket.sent, []);
  socket.readyState = 1;
  socket.onopen();
  pipe.send("BEGIN");
  assert.deepEqual(socket.sent, ["START 20", "BEGIN"]);
  socket.onmessage({ data: "OK" });
  socket.onmessage({ data: new ArrayBuffer(2) });
  socket.onmessage({ data: "10,10" });
  assert.deepEqual(heard, ["OK", "10,10"]);
  socket.onclose({ code: 4000, reason: "exited with status 3" });
  assert.equal(why, "exited with status 3");
  assert.equal(pipe.open, false);
  // A connection lost gives no reason of the relay's; the manager's own close is no event.
  const lost = new SocketPipe("/api/analyse", { base: "http://127.0.0.1:1/", makeSocket });
  let lostWhy = null;
  lost.onClose = (reason) => { lostWhy = reason; };
  sockets[1].onclose({ code: 1006, reason: "" });
  assert.equal(lostWhy, "the server refused or lost the connection");
  const mine = new SocketPipe("/api/analyse", { base: "http://127.0.0.1:1/", makeSocket });
  mine.onClose = () => assert.fail("no close event for the manager's own close");
  mine.close();
  assert.equal(sockets[2].closedWith, 1000);
  sockets[2].onclose({ code: 1000, reason: "" });
});

// ------------------------------------------------------------ storage

// A storage of a few thousand characters, as a full quota behaves.
const memory = (quota) => {
  const items = new Map();
  return {
    quota,
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    removeItem: (k) => items.delete(k),
    setItem(k, v) {
      const used = [...items].reduce((n, [key, value]) => n + (key === k ? 0 : key.length + value.length), 0);
      if (used + k.length + v.length > this.quota) throw Object.assign(new Error("quota"), { name: "QuotaExceededError" });
      items.set(k, String(v));
    },
  };
};

test("games are kept by id, each tab names its own, and a full quota drops no other game", async () => {
  const { GameStore } = await import("../../board/web/storage.js");
  const local = memory(Infinity);
  const tabs = [new GameStore(local, memory(1e6)), new GameStore(local, memory(1e6))];
  const first = newGame("play", { engine: "Q", person: 1, moves: [[1, 1]] });
  const second = newGame("watch", { black: "A", white: "B" });
  tabs[0].save(first);
  tabs[1].save(second);
  assert.deepEqual([tabs[0].current(), tabs[1].current()], [first.id, second.id]);
  assert.deepEqual((await tabs[0].load(first.id)), JSON.parse(JSON.stringify(first)));
  assert.equal((await tabs[0].load("nothing")), null);
  assert.equal(tabs[0].unreadable, null, "a game not kept is no unreadable one");
  // A game with a long log that the quota has no room for is refused, and said; the others stay.
  const big = newGame("watch", { black: "A", white: "B" });
  for (let i = 0; i < 40; i++) big.log.push({ n: i, engine: "A", dir: "recv", line: "x".repeat(100), ms: 1 });
  local.quota = JSON.stringify(big).length + 400;   // room for it and the list, not for the others too
  const refused = [];
  tabs[0].unsaved = (game) => refused.push(game.id);
  assert.equal(tabs[0].save(big), false);
  assert.deepEqual(refused, [big.id]);
  assert.equal((await tabs[0].load(big.id)), null);
  assert.deepEqual((await tabs[0].load(first.id)), JSON.parse(JSON.stringify(first)));
  assert.deepEqual(tabs[0].index().map((e) => e.id), [first.id, second.id]);
  assert.equal(tabs[0].current(), first.id, "the tab still names the game last kept");
});

test("a full storage refuses the new game and keeps the others; a comment is stored once, a log capped", async () => {
  const { GameStore } = await import("../../board/web/storage.js");
  const { note, LOG_CHARS } = await import("../../board/web/game.js");
  const small = () => newGame("play", { engine: "Q", person: 1, moves: [[1, 1]] });
  const withComment = (chars) => newGame("review", {
    record: parseRecord("(;GM[4]SZ[20];B[kk]C[" + "c".repeat(chars) + "];W[ll])"),
  });
  // 300 MESSAGE lines of 2,100 characters after each of nine moves.
  const chatty = () => {
    const game = small();
    for (let move = 0; move < 9; move++) {
      for (let i = 0; i < 300; i++) note(game, "Q", "MESSAGE " + "m".repeat(2100), "recv", 1);
    }
    return game;
  };
  const QUOTA = 400_000;
  const cases = [
    // [what, the game, saved?]
    ["a comment stored twice would not fit", () => withComment(150_000), true],
    ["a comment bigger than the quota", () => withComment(QUOTA), false],
    ["an engine's long log, capped", chatty, true],
  ];
  for (const [what, make, fits] of cases) {
    const local = memory(QUOTA);
    const store = new GameStore(local, memory(1e6));
    const kept = [small(), small(), small()];
    for (const game of kept) assert.equal(store.save(game), true, what);
    // What else the site keeps, leaving 250,000 characters: 150,000 fit once, not twice.
    local.setItem("quorna-other", "f".repeat(QUOTA - 250_000 - [...local.items].reduce((n, [k, v]) => n + k.length + v.length, 0)));
    const refused = [];
    store.unsaved = (game) => refused.push(game.id);
    const game = make();
    assert.equal(store.save(game), fits, what);
    assert.deepEqual(refused, fits ? [] : [game.id], what);
    for (const other of kept) assert.equal((await store.load(other.id)).id, other.id, what + ": " + other.id + " kept");
    assert.deepEqual(store.index().map((e) => e.id), [...kept, ...(fits ? [game] : [])].map((g) => g.id), what);
    if (fits) assert.deepEqual((await store.load(game.id)), JSON.parse(JSON.stringify(game)), what + ": read back whole");
  }
  const log = chatty();
  assert.ok(log.log.reduce((n, e) => n + e.line.length, 0) <= LOG_CHARS);
  assert.equal(log.log_count, 2700);
  assert.ok(log.log[0].n > 0, "the lines cut are told by the first line's number");
  assert.equal(log.log[log.log.length - 1].n, 2699, "the newest lines are kept");
});

test("the games listed are the last 30: the oldest go by count, never for room", async () => {
  const { GameStore } = await import("../../board/web/storage.js");
  const local = memory(Infinity);
  const store = new GameStore(local, memory(1e6));
  const games = Array.from({ length: 32 }, () => newGame("watch", { black: "A", white: "B" }));
  for (const game of games) store.save(game);
  assert.deepEqual(store.index().map((e) => e.id), games.slice(2).map((g) => g.id));
  assert.equal((await store.load(games[0].id)), null);
  assert.equal((await store.load(games[2].id)).id, games[2].id);
});

test("stored games: one kept before set-up positions of any stones loads as it was, one of them loads field by field", async () => {
  const { GameStore } = await import("../../board/web/storage.js");
  const local = memory(Infinity);
  const store = new GameStore(local, memory(1e6));
  // Its shape then: no first, setup stones in turn from Black.
  const old = newGame("play", { engine: "Q", person: 2, moves: [[7, 7], [8, 8], [9, 9]], setup: 3 });
  delete old.first;
  local.items.set("quorna-game-" + old.id, JSON.stringify(old));
  const back = await store.load(old.id);
  assert.deepEqual([back.moves, back.setup, back.to_move, back.first], [[[7, 7], [8, 8], [9, 9]], 3, 2, 1]);
  place(back, 10, 10, null);
  assert.equal(back.to_move, 1);
  // Three black stones and one white, White to move, then a move each.
  const { moves, first } = setupMoves([[7, 7], [8, 7], [9, 7]], [[7, 8]], WHITE);
  const puzzle = newGame("play", { engine: "Q", person: 1, moves, setup: moves.length, first });
  place(puzzle, 6, 7, 120);
  place(puzzle, 10, 7, null);
  store.save(puzzle);
  const kept = await store.load(puzzle.id);
  assert.equal(store.unreadable, null);
  assert.deepEqual([kept.moves, kept.setup, kept.first, kept.to_move, kept.result],
    [[[7, 7, 1], [8, 7, 1], [9, 7, 1], [7, 8, 2], [6, 7], [10, 7]], 4, 2, 2, null]);
});

test("a corrupt stored game is set aside and said, the rest kept", async () => {
  const { GameStore } = await import("../../board/web/storage.js");
  const cases = [
    // [what, the change to a good game, words of the reason]
    ["moves not pairs", (g) => { g.moves = [[1, 1, 1, 1]]; }, "moves"],
    ["a setup stone of colour 3", (g) => { g.moves = [[1, 1, 3]]; g.setup = 1; }, "moves"],
    ["a stone with its colour that is no setup stone", (g) => { g.moves = [[1, 1, 1]]; g.setup = 0; }, "setup"],
    ["a stone with its colour after a move", (g) => { g.moves = [[1, 1], [2, 2, 1]]; g.times = [null, null]; g.setup = 2; }, "moves"],
    ["first 3", (g) => { g.first = 3; }, "side to move after the setup"],
    ["setup stones holding a five", (g) => { g.moves = [0, 1, 2, 3, 4].map((y) => [0, y, 2]); g.times = g.moves.map(() => null);
      g.setup = 5; g.first = 1; g.to_move = 1; }, "cannot be played: the setup stones hold a five of White's"],
    ["White to move said after Black's setup", (g) => { g.moves = [[1, 1, 1], [2, 2, 1]]; g.times = [null, null]; g.setup = 2;
      g.first = 2; g.to_move = 1; }, "side to move"],
    ["a move off the board", (g) => { g.moves = [[1, 20]]; }, "moves"],
    ["players null", (g) => { g.players = null; }, "players"],
    ["result.five not an array", (g) => { g.moves = [[0, 0], [1, 1], [0, 1], [1, 2], [0, 2], [1, 3], [0, 3], [1, 4], [0, 4]];
      g.times = g.moves.map(() => null); g.to_move = 2; g.result = { winner: 1, five: "yes" }; }, "result"],
    ["a broken SGF tree", (g) => { g.record = { sgf: { tree: { nodes: [{ B: "kk" }] }, path: [] } }; }, "SGF"],
    ["to_move 7", (g) => { g.to_move = 7; }, "side to move"],
    ["setup 1e9", (g) => { g.setup = 1e9; }, "setup"],
    ["times not one a move", (g) => { g.times = []; }, "times"],
    ["comments not text", (g) => { g.comments = { 1: 5 }; }, "comments"],
    ["a clock with a negative match time", (g) => { g.clock = { turn: 5, match: -1 }; }, "clock"],
    ["not JSON", null, "JSON"],
  ];
  for (const [what, change, words] of cases) {
    const local = memory(Infinity);
    const store = new GameStore(local, memory(1e6));
    const good = newGame("play", { engine: "Q", person: 1, moves: [[1, 1]] });
    const bad = newGame("play", { engine: "Q", person: 1, moves: [[1, 1]] });
    store.save(good);
    store.save(bad);
    const corrupt = JSON.parse(local.getItem("quorna-game-" + bad.id));
    if (change) change(corrupt);
    const stored = change ? JSON.stringify(corrupt) : "{not json";
    local.items.set("quorna-game-" + bad.id, stored);
    assert.equal((await store.load(bad.id)), null, what);
    assert.match(store.unreadable, new RegExp(words), what);
    assert.equal(local.getItem("quorna-unreadable-" + bad.id), stored, what + ": set aside as it was");
    assert.equal(local.getItem("quorna-game-" + bad.id), null, what);
    assert.deepEqual(store.index().map((e) => e.id), [good.id], what);
    assert.equal((await store.load(good.id)).id, good.id, what);
    assert.equal(store.unreadable, null, what);
  }
});
