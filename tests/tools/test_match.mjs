// The match driver (programs/quorna_match.mjs) as a person runs it: against
// engines that misbehave (tests/board/fake_engine.py) each fault is named with
// the engine, its colour, the stone asked for and the fault's kind, and the
// exit status is 1; a clean match writes games that the page's records read.
//   QUORNA_PYTHON=python3 node --test tests/tools/test_match.mjs
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseRecord } from "../../board/web/records.js";
import { replay, fiveThrough } from "../../board/web/rules.js";
import { commandWords } from "../../programs/child_pipe.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DRIVER = path.join(HERE, "..", "..", "programs", "quorna_match.mjs");
const PYTHON = process.env.QUORNA_PYTHON || "python3";
const fake = (mode) => `'${PYTHON}' '${path.join(HERE, "..", "board", "fake_engine.py")}' ${mode}`;

const ROOT = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-match-"));
after(() => fs.rmSync(ROOT, { recursive: true, force: true }));

// The driver's exit status, output and SGF folder.
function run(...args) {
  const dir = fs.mkdtempSync(path.join(ROOT, "games-"));
  const child = spawn(process.execPath, [DRIVER, "--sgf-dir", dir, ...args]);
  const out = { stdout: "", stderr: "", dir };
  child.stdout.on("data", (d) => { out.stdout += d; });
  child.stderr.on("data", (d) => { out.stderr += d; });
  return new Promise((resolve) => child.on("close", (status) => resolve({ ...out, status })));
}

test("each misbehaviour of an engine ends the match with its fault named", async () => {
  const cases = [
    ["exits mid-game", [fake("crash")],
      "fake-crash (black, stone 1): closed: the engine's pipe closed before its move: exited with status 3"],
    // A line that is no move is the engine's words: the match waits on, and a fault later quotes them.
    ["writes garbage and no move", ["--timeout", "0.2", "--tolerance", "0.1", fake("garbage")],
      'fake-garbage (black, stone 1): timeout: no move within 0.2 s and 0.1 s of tolerance; ' +
      'the engine\'s words since START: "hello there"'],
    ["plays on a stone (as white, after the random mover)", ["random", fake("occupied")],
      /^fake-occupied \(white, stone 2\): taken: move "\d+,\d+" is on an occupied cell$/],
    ["floods its output without a line end", [fake("flood")], "fake-flood (black, stone 1): closed: the engine's pipe " +
      'closed before its move: exited with status 0; the engine\'s words since START: "' + "x".repeat(80) + '"... (2999920 more)'],
    ["answers its first move later than the tolerance", ["--timeout", "0.2", "--tolerance", "0.1", fake("slowfirst")],
      "fake-slowfirst (black, stone 1): timeout: no move within 0.2 s and 0.1 s of tolerance"],
    ["answers START with ERROR", [fake("refuse")],
      'fake-refuse (black, stone 1): start: START reply "ERROR unsupported board size" is not OK'],
    ["ends its lines in LF where CR LF is expected", ["--crlf", fake("good")],
      /^'.*' good: malformed: ABOUT reply line "name=\\"fake-good\\"" does not end in CR LF$/],
    ["cannot be started", ["/nonexistent/engine"],
      /^\/nonexistent\/engine: closed: the engine's pipe closed before its ABOUT reply: could not be started: .*ENOENT/],
    ["exits with a status after END", [`sh -c "${fake("good").replace(/'/g, "")}; exit 4"`],
      /^sh -c .* after END: closed: exited with status 4 after END$/],
  ];
  const runs = await Promise.all(cases.map(([, args]) => run("--games", "1", "--quiet", ...args)));
  for (const [i, [name, , fault]] of cases.entries()) {
    const { status, stderr, stdout } = runs[i];
    assert.equal(status, 1, name + ": " + stderr + stdout);
    const lines = stderr.trim().split("\n");
    assert.equal(lines.length, 1, name + ": " + stderr);
    assert.ok(lines[0].startsWith("protocol fault: "), name + ": " + lines[0]);
    const told = lines[0].slice("protocol fault: ".length);
    if (typeof fault === "string") assert.equal(told, fault, name);
    else assert.match(told, fault, name);
  }
});

test("a clean match: one result line a game, the summary, and games the page's records read", async () => {
  const { status, stdout, stderr, dir } = await run("--games", "3", "--seed", "5", "--opening", "2", fake("good"));
  assert.equal(status, 0, stderr);
  const lines = stdout.trim().split("\n");
  assert.equal(lines.length, 5, stdout);
  assert.match(lines[3], /^3 games: player 1 \(.*good\) won (\d), player 2 \(random\) won (\d), draws (\d); every move in time and on an empty cell$/);
  assert.match(lines[4], /^player 1: \d+ moves, \d+ ms a move on average, the slowest \d+ ms \(turn time 60000 ms, tolerance 1000 ms\); 0 stray lines$/);
  const [, won1, won2, draws] = /won (\d).*won (\d), draws (\d)/.exec(lines[3]).map(Number);
  assert.equal(won1 + won2 + draws, 3);
  for (let number = 1; number <= 3; number++) {
    const file = path.join(dir, "game00" + number + ".sgf");
    assert.match(lines[number - 1], new RegExp("^game " + number + ": black .*, white .*: (black|white) wins after \\d+ stones, " + file + "$"));
    const record = parseRecord(fs.readFileSync(file, "utf8"));
    // The opening's stones are setup, no player's moves; the rule is the default.
    assert.deepEqual([record.setup, record.rule], [2, "freestyle"]);
    // The players swap colours every game; the fake names itself by its ABOUT.
    const [black, white] = number % 2 ? ["fake-good", "random"] : ["random", "fake-good"];
    assert.deepEqual([record.black, record.white], [black, white]);
    const stones = Number(/after (\d+) stones/.exec(lines[number - 1])[1]);
    assert.equal(record.moves.length, stones);
    // The last stone makes the five of the colour the result names.
    const { board, result } = replay(record.moves);
    const [x, y] = record.moves[stones - 1];
    assert.ok(fiveThrough(board, x, y).length >= 5);
    assert.equal(record.result.code, result.winner === 1 ? "B+" : "W+");
    assert.match(lines[number - 1], new RegExp((result.winner === 1 ? "black" : "white") + " wins"));
  }
});

// What real engines do and a tournament manager lets pass: lines that are no
// move, a first move later than the turn time but within the tolerance, lines
// written in pieces; and the INFO values an engine plans by agree.
test("stray lines, a late first move within the tolerance, lines in pieces and sound INFO values: the match plays on", async () => {
  const cases = [
    ["three stray lines before every move", ["--games", "2", fake("stray")], 3],
    ["the first move of each game late", ["--games", "2", "--timeout", "0.2", "--tolerance", "2", fake("slowfirst")], 0],
    ["lines written in pieces", ["--games", "1", fake("dribble")], 0],
    ["INFO values checked by the engine", ["--games", "2", "--match-time", "5", fake("checkinfo")], 0],
  ];
  const runs = await Promise.all(cases.map(([, args]) => run("--quiet", ...args)));
  for (const [i, [name, , straysPerMove]] of cases.entries()) {
    const { status, stdout, stderr } = runs[i];
    assert.equal(status, 0, name + ": " + stderr + stdout);
    const [, moves, slowest, strays] = /^player 1: (\d+) moves, \d+ ms a move on average, the slowest (\d+) ms .*; (\d+) stray lines$/m
      .exec(stdout).map(Number);
    assert.equal(strays, straysPerMove * moves, name);
    if (name.includes("late")) assert.ok(slowest >= 500, name + ": " + slowest);
  }
  // A folder with blanks reaches an engine as a folder and unknown words.
  const blank = await run("--folder", "/tmp/Program Files", fake("good"));
  assert.equal(blank.status, 2);
  assert.match(blank.stderr, /--folder must be a path without blanks/);
});

test("--fresh: each game on new engine processes, each ended by END; else one process a match", async () => {
  const pids = (name) => path.join(ROOT, name + ".pids");
  const [fresh, kept] = await Promise.all([
    run("--games", "3", "--quiet", "--fresh", fake("good") + " --pid-file '" + pids("fresh") + "'"),
    run("--games", "3", "--quiet", fake("good") + " --pid-file '" + pids("kept") + "'"),
  ]);
  for (const { status, stderr } of [fresh, kept]) assert.equal(status, 0, stderr);
  assert.equal(new Set(fs.readFileSync(pids("fresh"), "utf8").trim().split("\n")).size, 3);
  assert.equal(new Set(fs.readFileSync(pids("kept"), "utf8").trim().split("\n")).size, 1);
});

test("players' command lines split as a shell splits them", () => {
  const cases = [
    ["build/pbrain-quorna", ["build/pbrain-quorna"]],
    ["  node  'web build/pbrain-quorna.js' ", ["node", "web build/pbrain-quorna.js"]],
    ["/usr/bin/wine /tmp/Program\\ Files/pbrain-quorna64.exe", ["/usr/bin/wine", "/tmp/Program Files/pbrain-quorna64.exe"]],
    ['sh -c "echo \\"hi\\" \\$HOME; exit 4"', ["sh", "-c", 'echo "hi" $HOME; exit 4']],
    ["a''b \"\" c", ["ab", "", "c"]],
  ];
  for (const [line, words] of cases) assert.deepEqual(commandWords(line), words, line);
  assert.throws(() => commandWords("engine 'open"), /no closing quotation/);
});

test("the rule is the engines' INFO rule, the referee's and the record's", async () => {
  const cases = [[[], "0", "freestyle"], [["--rule", "standard"], "1", "standard"]];
  for (const [args, info, rule] of cases) {
    const heard = path.join(fs.mkdtempSync(path.join(ROOT, "heard-")), "lines");
    const { status, stderr, dir } = await run("--games", "1", "--quiet", ...args, `sh -c "tee '${heard}' | ${fake("good")}"`);
    assert.equal(status, 0, stderr);
    const rules = fs.readFileSync(heard, "utf8").split("\n").filter((l) => l.startsWith("INFO rule"));
    assert.deepEqual(rules, ["INFO rule " + info], rule);
    assert.equal(parseRecord(fs.readFileSync(path.join(dir, "game001.sgf"), "utf8")).rule, rule);
  }
  const wrong = await run("--rule", "renju", fake("good"));
  assert.equal(wrong.status, 2);
  assert.match(wrong.stderr, /--rule must be freestyle or standard/);
});
