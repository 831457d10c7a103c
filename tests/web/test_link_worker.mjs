// WorkerLink (board/web/link_worker.js) under node against quorna-board itself:
// the same requests to both, the same answers. The server drives the native
// engine and quorna-analyse; the link drives the WebAssembly engine in
// engine_worker.js, here run in this thread behind a stand-in for Worker.
//
//   node --test tests/web/test_link_worker.mjs   with QUORNA_WEB_BUILD (the web
//   build folder), QUORNA_ENGINE and QUORNA_ANALYSE (the native programs) set.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { webcrypto } from "node:crypto";

// The page's crypto, which node 18 keeps out of the global scope.
if (!globalThis.crypto) globalThis.crypto = webcrypto;

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, "..", "..");
const WEB_BUILD = process.env.QUORNA_WEB_BUILD;
const ENGINE = process.env.QUORNA_ENGINE;
const ANALYSE = process.env.QUORNA_ANALYSE;
const PYTHON = fs.existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";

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

let server;
let base;
let link;

before(async () => {
  assert.ok(WEB_BUILD && ENGINE && ANALYSE, "set QUORNA_WEB_BUILD, QUORNA_ENGINE and QUORNA_ANALYSE");
  const { WorkerLink } = await import(pathToFileURL(path.join(REPO, "board", "web", "link_worker.js")).href);
  const wasm = fs.readFileSync(path.join(WEB_BUILD, "quorna-engine.wasm"));
  link = new WorkerLink({ worker: new ThreadWorker(), wasm: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length) });
  // The server's script where the tree has one, else its launcher.
  const script = path.join(REPO, "board", "quorna_board.py");
  const command = fs.existsSync(script) ? [PYTHON, "-B", script] : ["sh", path.join(REPO, "board", "quorna-board")];
  server = spawn(command[0], [...command.slice(1), "--port", "0",
                              "--engine", "Quorna=" + ENGINE, "--analyse", ANALYSE + " --explain"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  base = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const found = /open (http:\/\/\S+?)\/ /.exec(text);
      if (found) resolve(found[1]);
    });
    server.on("exit", (code) => reject(new Error("quorna-board exited with " + code)));
  });
});

after(() => server && server.kill());

async function viaServer(method, route, body) {
  const response = await fetch(base + route, {
    method, headers: body ? { "Content-Type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const type = response.headers.get("Content-Type") || "";
  return { status: response.status,
           body: type.startsWith("application/json") ? await response.json() : await response.text() };
}

// What differs between any two runs: game ids and times (a .psq's third column too).
function steady(answer, ids) {
  if (typeof answer.body === "string") {
    return { status: answer.status, body: answer.body.replace(/^(\d+,\d+),\d+$/gm, "$1,t") };
  }
  return JSON.parse(JSON.stringify(answer, (key, value) => {
    if (key === "id" || key === "closed") return ids.get(value) || value;
    if (key === "ms") return value === null ? null : "ms";
    if (key === "times") return value.map(() => "t");
    return value;
  }));
}

// Plays the same script on both links; each step's route may name the game as ID.
async function both(steps) {
  const seen = { server: null, worker: null };
  const results = [];
  for (const [method, route, body] of steps) {
    const pair = {};
    for (const side of ["server", "worker"]) {
      const concrete = route.replace("ID", seen[side]);
      const answer = side === "server" ? await viaServer(method, concrete, body)
        : await link.request(method, concrete, body);
      if (answer.body && answer.body.id && !seen[side]) seen[side] = answer.body.id;
      pair[side] = steady(answer, new Map([[seen[side], "ID"]]));
    }
    assert.deepEqual(pair.worker, pair.server, `${method} ${route} ${JSON.stringify(body)}`);
    results.push(pair.worker);
  }
  return results;
}

test("GET /api/engines names Quorna alone and no server", async () => {
  assert.deepEqual((await link.request("GET", "/api/engines", null)).body,
                   { engines: ["Quorna"], analyse: true, server: false });
});

test("a person's game as black: moves, a taken cell, undo, the log from since, exports, close", async () => {
  await both([
    ["POST", "/api/games", { mode: "play", engine: "Quorna", person: 1 }],
    ["POST", "/api/games/ID/move", { x: 9, y: 9 }],
    ["POST", "/api/games/ID/move?since=3", { x: 9, y: 9 }],
    ["POST", "/api/games/ID/move?since=6", { x: 3, y: 4 }],
    ["POST", "/api/games/ID/move", { x: 25, y: 4 }],
    ["POST", "/api/games/ID/step", {}],
    ["POST", "/api/games/ID/undo", {}],
    ["POST", "/api/games/ID/move?since=9", { x: 12, y: 4 }],
    ["GET", "/api/games/ID?since=2", null],
    ["GET", "/api/games/ID/export?format=sgf", null],
    ["GET", "/api/games/ID/export?format=psq", null],
    ["GET", "/api/games/ID/export?format=board", null],
    ["GET", "/api/games/ID/export?format=pdf", null],
    ["POST", "/api/games/ID/close", {}],
    ["GET", "/api/games/ID", null],
  ]);
});

test("Quorna opens at 10,10 when the person takes white, from a given position too", async () => {
  const [opened] = await both([["POST", "/api/games", { mode: "play", engine: "Quorna", person: 2 }]]);
  assert.deepEqual(opened.body.moves, [[10, 10]]);
  await both([
    ["POST", "/api/games", { mode: "play", engine: "Quorna", person: 2, moves: [[3, 3], [4, 4], [5, 6]] }],
    ["POST", "/api/games/ID/undo", {}],
  ]);
});

test("Quorna against itself stepped to a five: the same game, result and log", async () => {
  const steps = [["POST", "/api/games", { mode: "watch", black: "Quorna", white: "Quorna" }]];
  for (let i = 0; i < 80; i++) steps.push(["POST", "/api/games/ID/step", {}]);
  const answers = await both(steps);
  const last = answers.filter((a) => a.status === 200).pop().body;
  assert.ok(last.result && last.result.five.length >= 5, "the watched game ends in a five");
});

test("imports of each format, and requests the server refuses", async () => {
  await both([
    ["POST", "/api/games", { mode: "review", text: "(;GM[4]FF[4]SZ[20]PB[a\\]b]PW[c];B[kk];W[jj];B[lk])" }],
    ["GET", "/api/games/ID/export?format=sgf", null],
  ]);
  await both([["POST", "/api/games", { mode: "review", text: "Piskvorky 20x20, 11:11, 0\n11,11,5\n10,10,7\nAl\nBo\n" }]]);
  await both([["POST", "/api/games", { mode: "review", text: "BOARD\n10,10,2\n9,9,1\n8,8,2\nDONE\n" }]]);
  await both([
    ["POST", "/api/games", { mode: "review", text: "(;GM[4]SZ[15];B[aa])" }],
    ["POST", "/api/games", { mode: "review", text: "Piskvorky 20x20\n21,1,0\n" }],
    ["POST", "/api/games", { mode: "review", text: "1,1,3\n" }],
    ["POST", "/api/games", { mode: "review", text: "  " }],
    ["POST", "/api/games", { mode: "chess" }],
    ["POST", "/api/games", { mode: "play", engine: "Other" }],
    ["POST", "/api/games", { mode: "play", engine: "Quorna", moves: [[0, 0], [1, 0], [0, 1], [1, 1], [0, 2], [1, 2], [0, 3], [1, 3], [0, 4]] }],
    ["POST", "/api/games", { mode: "play", engine: "Quorna", person: 3 }],
    ["POST", "/api/games/nothing/step", {}],
    ["POST", "/api/whatever", {}],
  ]);
});

test("the analysis answers as quorna-analyse --explain, errors included", async () => {
  await both([
    ["POST", "/api/analyse", { moves: [] }],
    ["POST", "/api/analyse", { moves: [[10, 10], [9, 9], [11, 10], [9, 10], [12, 10]] }],
    ["POST", "/api/analyse", { moves: [[10, 10], [10, 10]] }],
    ["POST", "/api/analyse", { moves: "10,10" }],
  ]);
});
