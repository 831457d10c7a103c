// The page's two kinds of engine, the same to the manager: Quorna in
// engine_worker.js (here in this thread behind a stand-in for Worker) and the
// native programs as child processes answer the same lines with the same
// lines, and whole games managed over either are the same games.
//
//   node --test tests/web/test_pipes.mjs   with QUORNA_WEB_BUILD (the web build
//   folder), QUORNA_ENGINE and QUORNA_ANALYSE (the native programs) set.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { WorkerHost } from "../../board/web/pipe_worker.js";
import { Manager } from "../../board/web/manager.js";
import { Analyser } from "../../board/web/analyser.js";
import { newGame } from "../../board/web/game.js";
import { ChildPipe } from "../../programs/child_pipe.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, "..", "..");
const WEB_BUILD = process.env.QUORNA_WEB_BUILD;
const ENGINE = process.env.QUORNA_ENGINE;
const ANALYSE = process.env.QUORNA_ANALYSE;

// engine_worker.js in this thread: its self and its messages.
class ThreadWorker {
  constructor() {
    const source = fs.readFileSync(path.join(REPO, "board", "web", "engine_worker.js"), "utf8");
    this.scope = {
      location: { href: pathToFileURL(path.join(WEB_BUILD, "engine_worker.js")).href },
      postMessage: (data) => setImmediate(() => this.onmessage && this.onmessage({ data })),
    };
    new Function("self", source)(this.scope);
  }

  postMessage(data) {
    setImmediate(() => this.scope.onmessage({ data: structuredClone(data) }));
  }
}

let host;
const transports = {
  worker: (program) => host.open(program),
  native: (program) => new ChildPipe(program === "engine" ? [ENGINE] : [ANALYSE, "--" + (program === "review" ? "review" : "explain")]),
};

before(() => {
  assert.ok(WEB_BUILD && ENGINE && ANALYSE, "set QUORNA_WEB_BUILD, QUORNA_ENGINE and QUORNA_ANALYSE");
  const wasm = fs.readFileSync(path.join(WEB_BUILD, "quorna-engine.wasm"));
  host = new WorkerHost({ worker: new ThreadWorker(), wasm: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length) });
});

// Sends each line and collects what comes back: `count` lines, or the pipe's end.
async function converse(pipe, script) {
  const heard = [];
  let wake = () => {};
  pipe.onLine = (line) => { heard.push(line); wake(); };
  pipe.onClose = (why) => { heard.push("(closed: " + why + ")"); wake(); };
  const transcript = [];
  for (const [line, count] of script) {
    const from = heard.length;
    pipe.send(line);
    const deadline = Date.now() + 10000;
    while (heard.length < from + count && Date.now() < deadline) {
      await new Promise((resolve) => { wake = resolve; setTimeout(resolve, 50); });
    }
    transcript.push([line, heard.slice(from)]);
  }
  pipe.close();
  return transcript;
}

test("the engine in the worker and the native engine answer the same lines alike, to its end", async () => {
  const script = [
    ["ABOUT", 1], ["START 15", 1], ["START 20", 1], ["INFO timeout_turn 10000", 0], ["INFO rule 0", 0],
    ["BEGIN", 1], ["TURN 9,9", 1], ["TURN 11,9", 1], ["TEST hello", 1],
    ["BOARD", 0], ["10,10,1", 0], ["foo", 0], ["9,9,2", 0], ["DONE", 1],
    ["RESTART", 1], ["BOARD", 0], ["DONE", 1], ["END", 1],
  ];
  const worker = await converse(transports.worker("engine"), script);
  const native = await converse(transports.native("engine"), script);
  assert.deepEqual(worker, native);
  assert.deepEqual(worker[worker.length - 1], ["END", ["(closed: exited with status 0)"]]);
});

test("quorna-analyse --explain in the worker and natively: the same answers, errors included", async () => {
  const lines = ["", "10,10 9,9 11,10 9,10 12,10", "10,10 10,10", "nonsense", "19,19"];
  const answers = {};
  for (const [name, open] of Object.entries(transports)) {
    const analyser = new Analyser(async () => open("analyse"));
    answers[name] = [];
    for (const line of lines) {
      const moves = line ? line.split(" ").map((m) => m.split(",").map(Number)) : [];
      answers[name].push(await analyser.analyse(moves).then((a) => a, (e) => "error: " + e.message));
    }
    analyser.close();
  }
  assert.deepEqual(answers.worker, answers.native);
  assert.ok(answers.worker[1].cells.length === 395 && answers.worker[1].explain, "an answer with its explanation");
  assert.equal(answers.worker[2], "error: 10,10 is off the board or taken twice");
});

test("quorna-analyse --review in the worker and natively: the same answers for whole games", async () => {
  const games = [[], [[5, 10], [0, 0], [6, 10], [0, 19], [7, 10], [19, 0], [1, 1]],
    [[10, 10], [9, 9], [11, 10], [0, 19], [12, 10], [19, 0], [13, 10], [5, 5], [14, 10]]];
  const answers = {};
  for (const [name, open] of Object.entries(transports)) {
    const reviewer = new Analyser(async () => open("review"));
    answers[name] = [];
    for (const moves of games) answers[name].push(await reviewer.analyse(moves));
    reviewer.close();
  }
  assert.deepEqual(answers.worker, answers.native);
  assert.deepEqual(answers.worker.map((a) => a.plies.length), [0, 7, 9]);
  assert.ok(answers.worker[2].plies[8].five, "the last move of the third game makes five");
});

// Moves and the protocol log without its times.
async function wholeGame(open, person) {
  const game = person
    ? newGame("play", { engine: "Quorna", person, moves: [[3, 3], [4, 4], [5, 6]], setup: 0 })
    : newGame("watch", { black: "Quorna", white: "Quorna" });
  const manager = new Manager(game, { open: async () => open("engine") });
  if (person) {
    await manager.resume();
    await manager.play(12, 12);
    await manager.undo();
    await manager.play(0, 19);
  } else {
    for (let i = 0; i < 120 && !game.result && !game.fault; i++) await manager.step();
  }
  manager.close();
  return { moves: game.moves, result: game.result, fault: game.fault, log: game.log.map((e) => [e.engine, e.dir, e.line]) };
}

test("a game managed over either pipe is the same game, to the same five, with the same log", async () => {
  const worker = await wholeGame(transports.worker);
  const native = await wholeGame(transports.native);
  assert.deepEqual(worker, native);
  assert.ok(worker.result && worker.result.five.length >= 5, "the watched game ends in a five");
  assert.equal(worker.fault, null);
});

test("a person's game from a position, with undo: the same over either pipe", async () => {
  const worker = await wholeGame(transports.worker, 1);
  const native = await wholeGame(transports.native, 1);
  assert.deepEqual(worker, native);
  assert.equal(worker.moves.length, 6);
  assert.ok(worker.log.some(([, dir, line]) => dir === "send" && line === "BOARD"), "the position went as BOARD");
});
