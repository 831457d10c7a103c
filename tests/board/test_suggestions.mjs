// Suggestions from an engine for a reviewed game: one conversation, the
// position before each player's move sent whole, Stop and a fault keeping
// what was found. node --test tests/board/test_suggestions.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { Pipe } from "../../board/web/pipe.js";
import { Suggester, agreement, kept } from "../../board/web/suggestions.js";

// An engine behind a pipe: answers START, and each DONE by answer(n) for the
// n-th position (a line, or null to stay silent).
class Engine extends Pipe {
  constructor(answer) {
    super();
    this.sent = [];
    this.positions = 0;
    this.answer = answer;
  }

  send(line) {
    this.sent.push(line);
    let out = null;
    if (line.startsWith("START")) out = "OK";
    if (line === "DONE" || line === "BEGIN") out = this.answer(this.positions++);
    if (out !== null) setTimeout(() => this.heard(out), 0);
  }

  close() {
    this.shut();
    this.sent.push("(closed)");
  }
}

const GAME = [[9, 9], [0, 0], [10, 9], [0, 19], [11, 9]];

test("each player's position is sent whole with the time chosen, and the moves are kept by index", async () => {
  const engine = new Engine((n) => ["1,1", "12,9", "2,2"][n]);
  const steps = [];
  const logged = [];
  const found = await new Suggester(async () => engine).run("E", GAME, {
    setup: 2, rule: "standard", seconds: 0.5, progress: (done, all) => steps.push([done, all]),
    log: (dir, line) => logged.push(dir + " " + line),
  });
  assert.deepEqual(found, { 2: [1, 1], 3: [12, 9], 4: [2, 2] });
  assert.deepEqual(steps, [[1, 3], [2, 3], [3, 3]]);
  assert.ok(engine.sent.includes("INFO timeout_turn 500"));
  assert.ok(engine.sent.includes("INFO rule 1"));
  // The third position: the four stones before the fifth move, the side to move's as 1.
  const boards = engine.sent.join("\n").split("BOARD\n").slice(1).map((b) => b.split("\nDONE")[0]);
  assert.deepEqual(boards[2].split("\n"), ["9,9,1", "0,0,2", "10,9,1", "0,19,2"]);
  assert.deepEqual(engine.sent.slice(-2), ["END", "(closed)"]);
  // The conversation goes to the log both ways.
  assert.deepEqual(logged.slice(0, 2), ["send START 20", "recv OK"]);
  assert.ok(logged.includes("recv 12,9") && logged.includes("send END"));
  // Had the engine chosen Nought's own 0,19, Nought would agree once; Cross never.
  assert.deepEqual(agreement(GAME, { ...found, 3: [0, 19] }), { 1: { same: 0, asked: 2 }, 2: { same: 1, asked: 1 } });
});

test("Stop keeps what was found; a fault says so and keeps it too", async () => {
  const slow = new Engine((n) => (n === 0 ? "1,1" : null));
  const suggester = new Suggester(async () => slow);
  const running = suggester.run("E", GAME, { seconds: 5, progress: (done) => { if (done === 1) setTimeout(() => suggester.stop(), 10); } });
  assert.deepEqual(await running, { 0: [1, 1] });
  assert.ok(slow.sent.includes("(closed)"));
  // A move on a stone is a fault of the engine's.
  const bad = new Engine((n) => (n === 0 ? "3,3" : "9,9"));
  await assert.rejects(new Suggester(async () => bad).run("E", GAME, { seconds: 1 }), (fault) => {
    assert.equal(fault.kind, "taken");
    assert.deepEqual(fault.found, { 0: [3, 3] });
    return true;
  });
});

test("a new run keeps the earlier suggestions until it has as many, and adds to the same engine's", () => {
  const full = { engine: "E", seconds: 1, found: { 0: [1, 1], 1: [2, 2], 2: [3, 3] } };
  const cases = [
    ["nothing before", null, { engine: "F", seconds: 1, found: { 0: [5, 5] } }, "fresh"],
    ["another engine stopped early", full, { engine: "F", seconds: 1, found: { 0: [5, 5] } }, "old"],
    ["the same engine at another time, stopped early", full, { engine: "E", seconds: 2, found: { 0: [5, 5] } }, "old"],
    ["another engine, as many moves", full, { engine: "F", seconds: 1, found: { 0: [5, 5], 1: [6, 6], 2: [7, 7] } }, "fresh"],
  ];
  for (const [name, old, fresh, which] of cases) assert.equal(kept(old, fresh), which === "old" ? old : fresh, name);
  // The same engine at the same time: its new answers over the old ones, the rest kept.
  const again = kept(full, { engine: "E", seconds: 1, found: { 0: [9, 9] } });
  assert.deepEqual(again.found, { 0: [9, 9], 1: [2, 2], 2: [3, 3] });
});
