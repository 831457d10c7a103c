// Runs generated sessions through the native engine and through its WebAssembly
// build under node, and compares their output byte for byte.
//
//   node tools/web_differential.mjs NATIVE_ENGINE WASM_ENGINE_JS [--sessions N]
//        [--seed S] [--processes K] [--keep DIR] [--positions FILE ...]
//
// Each session goes to a fresh native process. On the WebAssembly side the
// same .js and .wasm run once per session too, each a fresh instance, but
// inside this one node process with standard input and output served from
// memory: a node process per session would take most of the run in start-up.
// The first K sessions (default 20) also run as real `node WASM_ENGINE_JS`
// processes, so that the in-process runner cannot hide a difference of its own.
// --positions adds one session per board of each positions file (the play
// signature's format): the board as one BOARD block, the engine's move there,
// then the d picture of the result.
// The sessions come from a seeded generator, so a run is repeatable; --keep
// writes every failing session's input and both outputs to DIR.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

function parseArgs(argv) {
  const args = { sessions: 1000, seed: 20261215, processes: 20, keep: null, positions: [],
                 positional: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--sessions") args.sessions = Number(argv[++i]);
    else if (a === "--seed") args.seed = Number(argv[++i]);
    else if (a === "--processes") args.processes = Number(argv[++i]);
    else if (a === "--keep") args.keep = argv[++i];
    else if (a === "--positions") args.positions.push(argv[++i]);
    else args.positional.push(a);
  }
  if (args.positional.length !== 2) {
    console.error("usage: node tools/web_differential.mjs NATIVE_ENGINE WASM_ENGINE_JS " +
                  "[--sessions N] [--seed S] [--processes K] [--keep DIR]");
    process.exit(2);
  }
  return args;
}

// ---------------------------------------------------------------- sessions

// A small seeded generator (mulberry32): the same seed, the same sessions.
function makeRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = (list) => list[int(0, list.length - 1)];
  const chance = (p) => next() < p;
  return { next, int, pick, chance };
}

// A coordinate: mostly on the board, sometimes just off it, rarely absurd.
function coordinate(r) {
  if (r.chance(0.9)) return String(r.int(0, 19));
  return String(r.pick([-1, 20, 21, -20, 99, 4294967306, 2147483648]));
}

// A free cell of the session's own record of the board, or any cell.
function cell(r, taken) {
  for (let tries = 0; tries < 50; tries++) {
    const x = r.int(0, 19);
    const y = r.int(0, 19);
    if (!taken.has(x * 20 + y)) return [x, y];
  }
  return [r.int(0, 19), r.int(0, 19)];
}

const junkWords = ["foo", "INFO", "timeout_turn", "30000", "start", "turn", "TURNX", "7", ",",
                   "\u00e9t\u00e9", "\x01\x7f", "DONE", "-"];

// One protocol session: a game manager's commands with a little noise.
function protocolSession(r) {
  const taken = new Set();
  const out = [];
  const put = (x, y) => taken.add(Number(x) * 20 + Number(y));
  if (r.chance(0.9)) out.push("START " + (r.chance(0.95) ? 20 : r.pick([15, 19, 0, -3, 21])));
  const steps = r.int(1, 40);
  for (let s = 0; s < steps; s++) {
    const roll = r.next();
    if (roll < 0.45) {
      const [x, y] = r.chance(0.95) ? cell(r, taken) : [coordinate(r), coordinate(r)];
      put(x, y);
      out.push("TURN " + x + r.pick([",", ",", ",", ";", " "]) + y);
    } else if (roll < 0.55) {
      const entries = [];
      const n = r.int(0, 30);
      for (let e = 0; e < n; e++) {
        const [x, y] = r.chance(0.97) ? cell(r, taken) : [coordinate(r), coordinate(r)];
        put(x, y);
        entries.push(x + "," + y + "," + r.pick([1, 2, 3]));
      }
      if (r.chance(0.1)) entries.splice(r.int(0, entries.length), 0, r.pick(junkWords));
      out.push("BOARD", ...entries, "DONE");
    } else if (roll < 0.6) {
      out.push("BEGIN");
      put(10, 10);
    } else if (roll < 0.65) {
      out.push("RESTART");
      taken.clear();
    } else if (roll < 0.7) {
      out.push(r.pick(["ABOUT", "TEST " + r.pick(junkWords), "INFO timeout_turn 5000"]));
    } else if (roll < 0.75) {
      out.push(r.pick(junkWords));
    } else if (roll < 0.8) {
      const [x, y] = cell(r, taken);
      put(x, y);
      out.push("d " + x + " " + y);
    } else {
      const [x, y] = cell(r, taken);
      put(x, y);
      out.push("TURN " + x + "," + y);
    }
  }
  if (r.chance(0.7)) out.push("END");
  return join(r, out);
}

// One d session: stones placed by d, each answered by the picture.
function pictureSession(r) {
  const taken = new Set();
  const out = [];
  if (r.chance(0.5)) out.push("START 20");
  const steps = r.int(1, 60);
  for (let s = 0; s < steps; s++) {
    const [x, y] = r.chance(0.95) ? cell(r, taken) : [coordinate(r), coordinate(r)];
    taken.add(Number(x) * 20 + Number(y));
    if (r.chance(0.15)) out.push("TURN " + x + "," + y);
    else out.push("d " + x + " " + y);
  }
  if (r.chance(0.5)) out.push("END");
  return join(r, out);
}

// Line ends and blanks as different managers write them.
function join(r, lines) {
  const end = r.pick(["\n", "\n", "\n", "\r\n", " ", "\t"]);
  return lines.join(end) + (r.chance(0.9) ? end : "");
}

function generate(count, seed) {
  const r = makeRandom(seed);
  const sessions = [];
  for (let i = 0; i < count; i++) {
    sessions.push(Buffer.from(i % 2 === 0 ? protocolSession(r) : pictureSession(r), "utf8"));
  }
  return sessions;
}

// Boards of a positions file: "position <stones> <X|O to move> <name>", then 20
// lines of cells [x][0..19]. Every stone placed takes the colour to move, which
// then flips, and nothing stops a stone from covering another: a stone of the
// colour not to move goes down twice on its cell, the first covered by the
// second. A last stone laid again on itself sets the colour to move.
function positionSessions(file) {
  const lines = fs.readFileSync(file, "utf8").split("\n");
  const sessions = [];
  let skipped = 0;
  for (let i = 0; i < lines.length; i++) {
    const head = lines[i].split(" ");
    if (head[0] !== "position") continue;
    const entries = [];
    const stones = { X: [], O: [] };
    let side = "X";
    for (let x = 0; x < 20; x++) {
      const row = lines[i + 1 + x];
      for (let y = 0; y < 20; y++) {
        const colour = row[y];
        if (colour !== "X" && colour !== "O") continue;
        if (side !== colour) entries.push(`${x},${y},0`);
        entries.push(`${x},${y},0`);
        stones[colour].push(`${x},${y},0`);
        side = colour === "X" ? "O" : "X";
      }
    }
    if (side !== head[2]) {
      if (stones[side].length === 0) {
        skipped++;
        continue;
      }
      entries.push(stones[side][0]);
    }
    sessions.push(Buffer.from(["START 20", "BOARD", ...entries, "DONE", "d -1 -1", "END", ""]
                                .join("\n")));
  }
  return { sessions, skipped };
}

// ---------------------------------------------------------------- runners

function runNative(engine, input) {
  const run = spawnSync(engine, [], { input, maxBuffer: 1 << 28 });
  if (run.error) throw run.error;
  return { out: run.stdout, status: run.status };
}

function runNodeProcess(script, input) {
  const run = spawnSync(process.execPath, [script], { input, maxBuffer: 1 << 28 });
  if (run.error) throw run.error;
  return { out: run.stdout, status: run.status };
}

// The emscripten program run as node would run it, with its fd 0 and 1 (and 2)
// served from memory and its process.exit turned into a return.
function makeInProcessRunner(script) {
  const code = fs.readFileSync(script, "utf8");
  const program = new Function("require", "process", "__dirname", "__filename", "module", "exports",
                               "WebAssembly", "console", code);
  // One compilation of the .wasm for every instance.
  const compiled = new Map();
  const wasmApi = Object.assign(Object.create(WebAssembly), {
    Module: function (bytes) {
      if (!compiled.has(bytes)) compiled.set(bytes, new WebAssembly.Module(bytes));
      return compiled.get(bytes);
    },
  });
  const realFs = require("node:fs");
  const cache = new Map();
  // The runtime reports the Exit that ends a run as an exception; nothing else is dropped.
  const quiet = Object.assign(Object.create(console), {
    warn: (...words) => { if (!String(words[0]).startsWith("exiting due to exception")) console.warn(...words); },
    error: (...words) => { if (!String(words[0]).startsWith("exiting due to exception")) console.error(...words); },
  });
  class Exit { constructor(status) { this.status = status; } }
  return (input) => {
    let offset = 0;
    let exited = null;
    const chunks = [];
    const fakeFs = new Proxy(realFs, {
      get(target, name) {
        if (name === "readSync") {
          return (fd, buffer, off, length, position) => {
            if (fd !== 0) return target.readSync(fd, buffer, off, length, position);
            const n = Math.min(length, input.length - offset);
            input.copy(buffer, off, offset, offset + n);
            offset += n;
            return n;
          };
        }
        if (name === "writeSync") {
          return (fd, buffer, off, length, position) => {
            if (fd !== 1 && fd !== 2) return target.writeSync(fd, buffer, off, length, position);
            const bytes = typeof buffer === "string" ? Buffer.from(buffer)
              : Buffer.from(buffer.buffer, buffer.byteOffset + (off || 0),
                            length ?? buffer.byteLength - (off || 0));
            if (fd === 1) chunks.push(Buffer.from(bytes));
            return bytes.length;
          };
        }
        if (name === "closeSync") {
          // The program closes its standard streams at exit: they are ours.
          return (fd) => { if (fd > 2) target.closeSync(fd); };
        }
        if (name === "readFileSync") {
          return (file, options) => {
            if (options === undefined && typeof file === "string") {
              if (!cache.has(file)) cache.set(file, target.readFileSync(file));
              return cache.get(file);
            }
            return target.readFileSync(file, options);
          };
        }
        const value = target[name];
        return typeof value === "function" ? value.bind(target) : value;
      },
    });
    const fakeRequire = (name) => (name === "fs" || name === "node:fs") ? fakeFs : require(name);
    const fakeProcess = new Proxy(process, {
      get(target, name) {
        if (name === "argv") return [process.execPath, script];
        if (name === "stdin") return { fd: 0 };
        // The first exit counts: the runtime's handler of the thrown Exit exits again.
        if (name === "exit") {
          return (status) => { throw exited ??= new Exit(status ?? 0); };
        }
        if (name === "on") return () => fakeProcess;
        if (name === "exitCode") return undefined;
        const value = target[name];
        return typeof value === "function" ? value.bind(target) : value;
      },
      set() { return true; },
    });
    let status = 0;
    try {
      program(fakeRequire, fakeProcess, path.dirname(script), script, { exports: {} }, {}, wasmApi,
              quiet);
    } catch (thrown) {
      if (!(thrown instanceof Exit) && !exited) throw thrown;
      status = (exited ?? thrown).status;
    }
    return { out: Buffer.concat(chunks), status };
  };
}

// ---------------------------------------------------------------- main

const args = parseArgs(process.argv.slice(2));
const [native, wasm] = args.positional.map((p) => path.resolve(p));
const sessions = generate(args.sessions, args.seed);
for (const file of args.positions) {
  const { sessions: boards, skipped } = positionSessions(file);
  sessions.push(...boards);
  console.log(`web_differential: ${boards.length} boards of ${file} (${skipped} left out: ` +
              `no stone to set the colour to move)`);
}
const inProcess = makeInProcessRunner(wasm);
let passed = 0;
let failed = 0;
const started = Date.now();
sessions.forEach((input, index) => {
  const expected = runNative(native, input);
  const runs = [["in-process", inProcess(input)]];
  if (index < args.processes) runs.push(["process", runNodeProcess(wasm, input)]);
  const wrong = runs.filter(([, got]) => !got.out.equals(expected.out) ||
                                         got.status !== expected.status);
  if (wrong.length === 0) {
    passed++;
    return;
  }
  failed++;
  for (const [how, got] of wrong) {
    console.error(`session ${index} (${how}): ${got.out.length} bytes, status ${got.status}; ` +
                  `native ${expected.out.length} bytes, status ${expected.status}`);
    if (args.keep) {
      fs.mkdirSync(args.keep, { recursive: true });
      fs.writeFileSync(path.join(args.keep, `session${index}.in`), input);
      fs.writeFileSync(path.join(args.keep, `session${index}.native`), expected.out);
      fs.writeFileSync(path.join(args.keep, `session${index}.${how}`), got.out);
    }
  }
});
const bytes = sessions.reduce((sum, s) => sum + s.length, 0);
console.log(`web_differential: ${sessions.length} sessions (${args.sessions} generated, seed ${args.seed}, ${bytes} bytes of ` +
            `input, the first ${Math.min(args.processes, sessions.length)} also as node processes) ` +
            `in ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
