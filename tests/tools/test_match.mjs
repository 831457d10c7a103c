// The match driver (programs/quorna_match.mjs) as a person runs it: against
// engines that misbehave (tests/board/fake_engine.py) each fault loses its
// game, named with the player, its colour, the stone asked for and the
// fault's kind, kept in the SGF, and the match goes on to its summary and the
// exit status 1; a clean match writes games that the page's records read;
// games at once are the games of one at a time; the score and its Elo.
// Engines that leave children holding their output, write lines over the cap
// or are interrupted leave nothing running, and the driver never waits on
// them (Linux: what runs is read from /proc).
//   QUORNA_PYTHON=python3 node --test tests/tools/test_match.mjs
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseRecord } from "../../board/web/records.js";
import { emptyBoard, fiveThrough, outcome, replay } from "../../board/web/rules.js";
import { commandWords } from "../../programs/child_pipe.mjs";
import { matchScore, scoreText } from "../../programs/match_score.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DRIVER = path.join(HERE, "..", "..", "programs", "quorna_match.mjs");
const PYTHON = process.env.QUORNA_PYTHON || "python3";
const fake = (mode) => `'${PYTHON}' '${path.join(HERE, "..", "board", "fake_engine.py")}' ${mode}`;

const ROOT = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-match-test-"));
after(() => {
  killLeftovers();
  fs.rmSync(ROOT, { recursive: true, force: true });
});

// Far longer than any run here takes, far shorter than the children the
// engines below leave behind live.
const BOUND_MS = 30000;

// The driver started (behind the command `before`, when given), with its
// temporary folders in tmp when given.
function driver(args, before = [], tmp = null) {
  const dir = fs.mkdtempSync(path.join(ROOT, "games-"));
  const argv = [...before, process.execPath, DRIVER, "--sgf-dir", dir, ...args];
  const child = spawn(argv[0], argv.slice(1), tmp ? { env: { ...process.env, TMPDIR: tmp } } : {});
  child.dir = dir;
  return child;
}

// Its exit status (or the signal that ended it), output and SGF folder; a
// driver still running after BOUND_MS is killed and its run marked late.
function finished(child) {
  const out = { stdout: "", stderr: "", dir: child.dir, late: false };
  child.stdout.on("data", (d) => { out.stdout += d; });
  child.stderr.on("data", (d) => { out.stderr += d; });
  const timer = setTimeout(() => {
    out.late = true;
    child.kill("SIGKILL");
    // A child the driver left may hold these as long as it lives.
    child.stdout.destroy();
    child.stderr.destroy();
  }, BOUND_MS);
  return new Promise((resolve) => child.on("close", (status, signal) => {
    clearTimeout(timer);
    resolve({ ...out, status, signal });
  }));
}

// The driver's exit status, output and SGF folder.
function run(...args) {
  return finished(driver(args));
}

// A fault's line on stderr, its game lost and the match gone on.
const faultLine = (game, who, text) => "protocol fault: game " + game + ", " + who + ": " + text + "; the game is lost, the match goes on";
const sgf = (dir, number) => fs.readFileSync(path.join(dir, "game" + String(number).padStart(3, "0") + ".sgf"), "utf8");

test("each misbehaviour in a game loses it for the engine at fault, said with its reason and kept in the SGF", async () => {
  const quick = ["--timeout", "0.2", "--tolerance", "0.1"];
  // [name, arguments, the player at fault, its stone, the fault, the SGF's result]
  const cases = [
    ["exits mid-game", ["--name", "fake", fake("crash")], "player 1 (fake), black", 1,
      "closed: the engine's pipe closed before its move: exited with status 3", "W+F"],
    // A line that is no move is the engine's words: the match waits on, and a fault later quotes them.
    ["writes garbage and no move", [...quick, "--name", "fake", fake("garbage")], "player 1 (fake), black", 1,
      "timeout: no move within 0.2 s and 0.1 s of tolerance; the engine's words since START: \"hello there\"", "W+T"],
    ["plays on a stone (as white, after the random mover)", ["--name", "random", "--name", "fake", "random", fake("occupied")],
      "player 2 (fake), white", 2, /^taken: move "\d+,\d+" is on an occupied cell$/, "B+F"],
    // 3 MB without a line end is over an engine's cap of 16 KiB.
    ["floods its output without a line end", ["--name", "fake", fake("flood")], "player 1 (fake), black", 1,
      "closed: the engine's pipe closed before its move: a line over 16384 bytes", "W+F"],
    ["answers its first move later than the tolerance", [...quick, "--name", "fake", fake("slowfirst")], "player 1 (fake), black", 1,
      "timeout: no move within 0.2 s and 0.1 s of tolerance", "W+T"],
    ["answers START with ERROR", ["--name", "fake", fake("refuse")], "player 1 (fake), black", 1,
      'start: START reply "ERROR unsupported board size" is not OK', "W+F"],
    // On the board of START's size, not the page's 20 by 20.
    ["plays the corner of 20 by 20 on 15 by 15", ["--size", "15", "--name", "fake", fake("corner")], "player 1 (fake), black", 1,
      'offboard: move "19,19" is off the board', "W+F"],
  ];
  const runs = await Promise.all(cases.map(([, args]) => run("--games", "1", "--quiet", ...args)));
  for (const [i, [name, , who, stone, fault, code]] of cases.entries()) {
    const { status, stderr, stdout, dir } = runs[i];
    assert.equal(status, 1, name + ": " + stderr + stdout);
    const lines = stderr.trim().split("\n");
    assert.equal(lines.length, 1, name + ": " + stderr);
    const prefix = faultLine(1, who + ", stone " + stone, "");
    const [head, tail] = [prefix.slice(0, prefix.indexOf(": ;")), "; the game is lost, the match goes on"];
    assert.ok(lines[0].startsWith(head + ": ") && lines[0].endsWith(tail), name + ": " + lines[0]);
    const told = lines[0].slice(head.length + 2, -tail.length);
    if (typeof fault === "string") assert.equal(told, fault, name);
    else assert.match(told, fault, name);
    // The summary still comes, the lost game counted.
    assert.match(stdout, /^1 game: player 1 \(.*\) won [01], player 2 \(.*\) won [01], 0 draws; 1 game lost by a fault \(player 1 [01], player 2 [01]\)$/m, name);
    const text = sgf(dir, 1);
    const comment = (who.endsWith("black") ? "Black" : "White") + " (fake) loses by a fault at stone " + stone + ": " + told;
    if (!text.includes("SZ[20]")) {
      // The page reads 20 by 20 records only.
      assert.ok(text.includes("RE[" + code + "]") && text.includes("C[" + comment.replace(/[\\\]]/g, "\\$&") + "]"), name + ": " + text);
      continue;
    }
    const record = parseRecord(text);
    assert.equal(record.result.code, code, name);
    assert.equal(record.result.how, code.endsWith("T") ? "on time" : "by forfeit", name);
    assert.equal(record.comments[record.moves.length], comment, name);
  }
});

test("an engine that cannot be started ends the match before any game and leaves no games folder", async () => {
  const cases = [
    ["cannot be started", ["/nonexistent/engine"],
      /^player 1 \(\/nonexistent\/engine\) could not be started: closed: the engine's pipe closed before its ABOUT reply: could not be started: .*ENOENT/],
    ["ends its lines in LF where CR LF is expected", ["--crlf", "--name", "fake", fake("good")],
      /^player 1 \(fake\) could not be started: malformed: ABOUT reply line "name=\\"fake-good\\"" does not end in CR LF$/],
    ["the second player cannot be started", [fake("good"), "/nonexistent/engine"], /^player 2 \(\/nonexistent\/engine\) could not be started: /],
  ];
  const base = fs.mkdtempSync(path.join(ROOT, "unmade-"));
  const runs = await Promise.all(cases.map(([, args], i) => {
    const child = spawn(process.execPath, [DRIVER, "--sgf-dir", path.join(base, "run" + i, "games"), "--games", "1", ...args],
      { env: { ...process.env, TMPDIR: path.join(base, "tmp" + i) } });
    fs.mkdirSync(path.join(base, "tmp" + i));
    return finished(child);
  }));
  for (const [i, [name, , fault]] of cases.entries()) {
    const { status, stderr, stdout } = runs[i];
    assert.equal(status, 1, name + ": " + stderr);
    assert.equal(stdout, "", name);
    assert.match(stderr.trim().replace(/^quorna_match: /, ""), fault, name);
    assert.deepEqual(fs.readdirSync(base).sort(), cases.map((_, k) => "tmp" + k).sort(), name + ": a folder left");
    assert.deepEqual(fs.readdirSync(path.join(base, "tmp" + i)), [], name + ": its temporary folder left");
  }
});

test("a fault is one game's: a new process plays the next game, and the summary names the games lost", async () => {
  const pids = path.join(ROOT, "second.pids");
  const { status, stdout, stderr, dir } = await run("--games", "3", "--name", "second", fake("crashsecond") + " --pid-file '" + pids + "'");
  assert.equal(status, 1, stderr);
  assert.equal(stderr, faultLine(2, "player 1 (second), white, stone 2",
    "closed: the engine's pipe closed before its move: exited with status 3") + "\n");
  const lines = stdout.trim().split("\n");
  assert.match(lines[1], new RegExp("^game 2: black random, white second: black wins by white's fault at stone 2 \\(closed\\), " +
    path.join(dir, "game002.sgf") + "$"));
  for (const k of [0, 2]) assert.match(lines[k], /^game [13]: black second, white random: black wins after \d+ stones, /);
  // The engine won games 1 and 3 (it plays the first empty cell, the random mover cannot stop it in time).
  assert.equal(lines[3], "3 games: player 1 (second) won 2, player 2 (random) won 1, 0 draws; 1 game lost by a fault (player 1 1, player 2 0)");
  assert.match(lines[4], /^player 1 \(second\) against player 2: 2 wins, 1 loss, 0 draws: score 66\.7% /);
  assert.match(lines[5], /^player 1 \(second\): \d+ moves, .*; 0 stray lines; 1 fault: game 2 \(closed\)$/);
  assert.equal(parseRecord(sgf(dir, 2)).result.code, "B+F");
  assert.equal(new Set(fs.readFileSync(pids, "utf8").trim().split("\n")).size, 2);
});

test("a fault after END is the engine's, the games' results stand", async () => {
  const { status, stdout, stderr } = await run("--games", "1", "--quiet", "--name", "four", `sh -c "${fake("good").replace(/'/g, "")}; exit 4"`);
  assert.equal(status, 1, stderr);
  assert.equal(stderr, "protocol fault: player 1 (four) after END: closed: exited with status 4 after END\n");
  assert.match(stdout, /^1 game: player 1 \(four\) won 1, player 2 \(random\) won 0, 0 draws; every move in time and on an empty cell$/m);
  assert.match(stdout, /^player 1 \(four\): .*; 1 fault: player 1 \(four\) after END: closed: exited with status 4 after END$/m);
});

test("a link planted at a game's file name is replaced, never written through", async () => {
  const dir = fs.mkdtempSync(path.join(ROOT, "planted-"));
  fs.writeFileSync(path.join(dir, "victim.txt"), "precious\n");
  fs.mkdirSync(path.join(dir, "games"));
  fs.symlinkSync("../victim.txt", path.join(dir, "games", "game001.sgf"));
  const { status, stderr } = await run("--games", "1", "--quiet", "--sgf-dir", path.join(dir, "games"), fake("good"));
  assert.equal(status, 0, stderr);
  assert.equal(fs.readFileSync(path.join(dir, "victim.txt"), "utf8"), "precious\n");
  assert.ok(fs.lstatSync(path.join(dir, "games", "game001.sgf")).isFile());
  assert.deepEqual(fs.readdirSync(path.join(dir, "games")), ["game001.sgf"]);
});

test("a clean match: one result line a game, the summary, and games the page's records read", async () => {
  const { status, stdout, stderr, dir } = await run("--games", "3", "--seed", "5", "--opening", "2", fake("good"));
  assert.equal(status, 0, stderr);
  const lines = stdout.trim().split("\n");
  assert.equal(lines.length, 6, stdout);
  const command = fake("good").replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  assert.match(lines[3], new RegExp("^3 games: player 1 \\(" + command + "\\) won (\\d), player 2 \\(random\\) won (\\d), " +
    "(\\d) draws?; every move in time and on an empty cell$"));
  assert.match(lines[4], /^player 1 \(.*\) against player 2: \d wins?, \d loss(es)?, \d draws?: score \d+\.\d% \+- /);
  assert.match(lines[5], /^player 1 \(.*good\): \d+ moves, \d+ ms a move on average, the slowest \d+ ms \(turn time 60000 ms, tolerance 1000 ms\); 0 stray lines; no fault$/);
  const [, won1, won2, draws] = /won (\d).*won (\d), (\d) draw/.exec(lines[3]).map(Number);
  assert.equal(won1 + won2 + draws, 3);
  for (let number = 1; number <= 3; number++) {
    const file = path.join(dir, "game00" + number + ".sgf");
    assert.match(lines[number - 1], new RegExp("^game " + number + ": black .*, white .*: (black|white) wins after \\d+ stones, " + file + "$"));
    const record = parseRecord(fs.readFileSync(file, "utf8"));
    // The opening's stones are setup, no player's moves; the rule is the default.
    assert.deepEqual([record.setup, record.rule], [2, "freestyle"]);
    // The players swap colours every game; a player without --name is named by its command.
    const [black, white] = number % 2 ? [fake("good"), "random"] : ["random", fake("good")];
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
    const [, moves, slowest, strays] = /^player 1 \(.*\): (\d+) moves, \d+ ms a move on average, the slowest (\d+) ms .*; (\d+) stray lines?; no fault$/m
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

// s = (W + D/2)/N, its standard error sqrt(mean squared deviation / N), the
// interval s -+ 1.96 se cut to 0..1, Elo = 400 log10(s / (1 - s)) at each end.
test("the score, its 95% interval and the Elo difference, unbounded at the ends", () => {
  const near = (a, b, name) => assert.ok(Math.abs(a - b) < 1e-3, name + ": " + a + " against " + b);
  const z = 1.959964;
  const elo = (s) => 400 * Math.log10(s / (1 - s));
  const cases = [
    // [wins, losses, draws, score, se, low, high, Elo, its low, its high]
    [50, 50, 0, 0.5, 0.05, 0.5 - z * 0.05, 0.5 + z * 0.05, 0, elo(0.5 - z * 0.05), elo(0.5 + z * 0.05)],
    [2, 0, 2, 0.75, 0.125, 0.75 - z * 0.125, 0.75 + z * 0.125, 400 * Math.log10(3), elo(0.75 - z * 0.125), elo(0.75 + z * 0.125)],
    // Every game alike: no spread, and the Elo of all wins or none is unbounded.
    [0, 0, 4, 0.5, 0, 0.5, 0.5, 0, 0, 0],
    [3, 0, 0, 1, 0, 1, 1, Infinity, Infinity, Infinity],
    [0, 2, 0, 0, 0, 0, 0, -Infinity, -Infinity, -Infinity],
    // An interval past 0 and 1 is cut there, its Elo unbounded.
    [1, 1, 0, 0.5, Math.sqrt(0.25 / 2), 0, 1, 0, -Infinity, Infinity],
  ];
  for (const [wins, losses, draws, ...expected] of cases) {
    const m = matchScore({ wins, losses, draws });
    const name = wins + "-" + losses + "-" + draws;
    const got = [m.score, m.se, m.low, m.high, m.elo, m.eloLow, m.eloHigh];
    for (const [k, value] of expected.entries()) {
      if (Number.isFinite(value)) near(got[k], value, name + " #" + k);
      else assert.equal(got[k], value, name + " #" + k);
    }
  }
  assert.equal(matchScore({ wins: 0, losses: 0, draws: 0 }), null);
  assert.equal(scoreText(matchScore({ wins: 2, losses: 0, draws: 2 })),
    "score 75.0% +- 24.5% (95%: 50.5% to 99.5%), Elo +191 (95%: +3 to +919)");
  assert.equal(scoreText(matchScore({ wins: 3, losses: 0, draws: 0 })),
    "score 100.0% +- 0.0% (95%: 100.0% to 100.0%), Elo unbounded above (every game won)");
  assert.equal(scoreText(matchScore({ wins: 1, losses: 1, draws: 0 })),
    "score 50.0% +- 69.3% (95%: 0.0% to 100.0%), Elo 0 (95%: unbounded below to unbounded above)");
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

test("the board's size and the rule: the engines' START and INFO rule, the referee's and the record's", async () => {
  // [arguments, the START line, INFO rule, SZ, RU]
  const cases = [
    [[], "START 20", "0", 20, "freestyle"],
    [["--rule", "standard"], "START 20", "1", 20, "standard"],
    [["--size", "15", "--rule", "renju", "--opening", "3"], "START 15", "4", 15, "renju"],
    [["--size", "5", "--opening", "2"], "START 5", "0", 5, "freestyle"],
  ];
  const runs = await Promise.all(cases.map(async ([args]) => {
    const heard = path.join(fs.mkdtempSync(path.join(ROOT, "heard-")), "lines");
    return { heard, ...await run("--games", "2", "--quiet", ...args, `sh -c "tee '${heard}' | ${fake("good")}"`) };
  }));
  for (const [i, [args, start, info, size, rule]] of cases.entries()) {
    const { status, stderr, heard, dir } = runs[i];
    const name = args.join(" ") || "the defaults";
    assert.equal(status, 0, name + ": " + stderr);
    const lines = fs.readFileSync(heard, "utf8").split("\n");
    assert.deepEqual(lines.filter((l) => l.startsWith("START")), [start, start], name);
    assert.deepEqual(lines.filter((l) => l.startsWith("INFO rule")), ["INFO rule " + info, "INFO rule " + info], name);
    for (const number of [1, 2]) {
      const text = sgf(dir, number);
      assert.match(text, new RegExp("SZ\\[" + size + "\\].*RU\\[" + rule + "\\]"), name);
      // Every stone, the random mover's and the opening's too, on the board.
      const cells = [...text.matchAll(/(?:AB|AW|B|W)((?:\[[a-z]{2}\])+)/g)].flatMap((m) => m[1].match(/[a-z]{2}/g));
      assert.ok(cells.length > 0 && cells.every((c) => c.charCodeAt(0) - 97 < size && c.charCodeAt(1) - 97 < size), name + ": " + text);
      if (size === 20) assert.equal(parseRecord(text).rule, rule, name);
    }
  }
});

// Black builds threes along y=9 (9,9 10,9) and x=11 (11,10 11,11) and plays
// 11,9, where they meet: a double three, which renju forbids Black. White
// plays far off on the first column and makes nothing.
test("under renju a foul of Black's, judged by quorna-analyse, ends the game for White; without the analyser no match", async () => {
  const { status, stderr, stdout, dir } = await run("--games", "1", "--rule", "renju", fake("renjufoul"), fake("renjufoul"));
  assert.equal(status, 0, stderr);
  assert.match(stdout, /game 1: .*white wins by black's foul at 11,9 \(double three\)/);
  const text = sgf(dir, 1);
  assert.match(text, /RE\[W\+\]/);
  assert.match(text, /;B\[lj\]C\[Black's 11,9 is a double-three, forbidden under renju: White wins\.\]\)/);
  const missing = await run("--games", "1", "--rule", "renju", "--analyse", "/nonexistent/quorna-analyse", fake("good"));
  assert.equal(missing.status, 1);
  assert.match(missing.stderr, /renju: Black's fouls are judged by \/nonexistent\/quorna-analyse, which could not answer/);
  assert.equal(fs.existsSync(missing.dir) && fs.readdirSync(missing.dir).length, 0);
});

// The manual page once lacked half the options: --help and its OPTIONS name the same ones.
test("--help says every player form and every option, as the manual page does", async () => {
  const { status, stdout } = await run("--help");
  assert.equal(status, 0);
  assert.match(stdout, /^A PLAYER is one of:\n  COMMAND .*\n(.*\n)*  random .*the random mover/m);
  const told = new Set([...stdout.matchAll(/^  (--[a-z-]+)/gm)].map((m) => m[1]));
  const page = fs.readFileSync(path.join(HERE, "..", "..", "man", "quorna-match.6"), "utf8");
  const options = page.slice(page.indexOf(".SH OPTIONS"), page.indexOf(".SH EXIT STATUS"));
  const listed = new Set([...options.matchAll(/^\.BI? (\\-\\-[a-z\\-]+)/gm)].map((m) => m[1].replaceAll("\\-", "-")));
  assert.ok(told.has("--concurrency") && told.has("--size"), [...told].join(" "));
  assert.deepEqual([...listed].sort(), [...told].sort());
});

test("usage errors: sizes, rules, names and concurrency out of range", async () => {
  const cases = [
    [["--size", "4"], /--size must be a whole number from 5 to 22/],
    [["--size", "23"], /--size must be a whole number from 5 to 22/],
    [["--rule", "caro"], /--rule must be freestyle, standard or renju/],
    [["--name", "a", "--name", "b", "--name", "c"], /--name is given once a player, at most twice/],
    [["--name", " "], /--name must not be empty/],
    [["--concurrency", "0"], /--concurrency must be a whole number from 1/],
    [["--folder", "/tmp/Program Files"], /--folder must be a path without blanks/],
  ];
  const runs = await Promise.all(cases.map(([args]) => run(...args, fake("good"))));
  for (const [i, [args, told]] of cases.entries()) {
    assert.equal(runs[i].status, 2, args.join(" "));
    assert.match(runs[i].stderr, told, args.join(" "));
  }
});

// What the driver judges on another board and under renju is rules.js's; the
// fives that end a recorded renju game are black's exactly five, white's five or more.
test("the referee on any size and under renju's fives", () => {
  const cases = [
    // [size, rule, black stones, white stones, the stone played, the result's winner or null]
    [15, "freestyle", [[10, 14], [11, 14], [12, 14], [13, 14], [14, 14]], [], [14, 14], 1],
    [15, "freestyle", [[0, 10], [1, 11], [2, 12], [3, 13], [4, 14]], [], [4, 14], 1],
    [15, "renju", [[2, 2], [3, 2], [4, 2], [5, 2], [6, 2]], [], [6, 2], 1],
    [15, "renju", [[2, 2], [3, 2], [4, 2], [5, 2], [6, 2], [7, 2]], [], [7, 2], null],
    [15, "renju", [], [[2, 2], [3, 2], [4, 2], [5, 2], [6, 2], [7, 2]], [7, 2], 2],
    [5, "standard", [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4]], [], [4, 4], 1],
  ];
  for (const [size, rule, black, white, [x, y], winner] of cases) {
    const board = emptyBoard(size);
    for (const [i, j] of black) board[i][j] = 1;
    for (const [i, j] of white) board[i][j] = 2;
    const result = outcome(board, x, y, black.length + white.length, rule);
    assert.equal(result ? result.winner : null, winner, size + " " + rule + " " + JSON.stringify([black, white]));
  }
  // A full board without a five is a draw at its own size: 25 stones on 5 by 5.
  const full = emptyBoard(5).map((column, i) => column.map((_, j) => ((i + 2 * j) % 4 < 2 ? 1 : 2)));
  assert.deepEqual(outcome(full, 4, 4, 25), { winner: 0, five: [] });
  assert.equal(outcome(full, 4, 4, 24), null);
});

// The strong engine's 15 by 15 games, played through the driver: each line
// replays under its size and rule, no stone before the last decides it, and
// the last makes five (or fills the board).
test("the 15 by 15 collection replays under its rules, each game decided by its last stone", () => {
  const file = path.join(HERE, "..", "..", "bench", "strong_games_15.txt");
  const lines = fs.readFileSync(file, "utf8").split("\n").filter((l) => l && !l.startsWith("#"));
  const rules = {};
  for (const [n, line] of lines.entries()) {
    const m = /^size=(\d+) rule=(\w+) opening=(\d+) (.*)$/.exec(line);
    assert.ok(m, "game " + (n + 1));
    const [size, rule, cells] = [Number(m[1]), m[2], m[4].split(" ").map((c) => c.split(",").map(Number))];
    rules[rule] = (rules[rule] || 0) + 1;
    const board = emptyBoard(size);
    let result = null;
    for (const [i, [x, y]] of cells.entries()) {
      assert.ok(result === null && x < size && y < size && board[x][y] === 0, "game " + (n + 1) + ", stone " + (i + 1));
      board[x][y] = i % 2 ? 2 : 1;
      result = outcome(board, x, y, i + 1, rule);
    }
    assert.ok(result !== null, "game " + (n + 1) + " is not decided");
    assert.ok(Number(m[3]) < cells.length);
  }
  assert.deepEqual(rules, { freestyle: 72, standard: 72, renju: 72 });
});

test("an engine answering ERROR to a board size loses each game by it, and the match is played out", async () => {
  const engine = process.env.QUORNA_ENGINE;
  const { status, stdout, stderr } = await run("--games", "2", "--size", "15", "--quiet", "--name", "quorna", engine);
  assert.equal(status, 1, stderr);
  assert.deepEqual(stderr.trim().split("\n"), [1, 2].map((game) => faultLine(game, "player 1 (quorna), " +
    (game === 1 ? "black" : "white") + ", stone 1", 'start: START reply "ERROR" is not OK')));
  assert.match(stdout, /^2 games: player 1 \(quorna\) won 0, player 2 \(random\) won 2, 0 draws; 2 games lost by a fault \(player 1 2, player 2 0\)$/m);
  assert.match(stdout, /^player 1 \(quorna\) against player 2: 0 wins, 2 losses, 0 draws: score 0\.0% .*Elo unbounded below/m);
});

test("--concurrency K: K games at once, each on its own engines, and the very games of one at a time", async () => {
  const pids = (name) => path.join(ROOT, "concurrent-" + name + ".pids");
  const engine = (name) => fake("good") + " --pid-file '" + pids(name) + "'";
  const common = ["--games", "7", "--opening", "3", "--seed", "9", "--name", "good"];
  const [one, three] = await Promise.all([
    run(...common, engine("one"), "random"),
    run(...common, "--concurrency", "3", "--log", path.join(ROOT, "concurrent.log"), engine("three"), "random"),
  ]);
  // Each line of the log says the game it belongs to: one START each.
  const starts = fs.readFileSync(path.join(ROOT, "concurrent.log"), "utf8").split("\n").filter((l) => / -> START /.test(l));
  assert.deepEqual(starts.map((l) => /^\[game (\d+), player 1\]/.exec(l)[1]).sort(), ["1", "2", "3", "4", "5", "6", "7"]);
  for (const { status, stderr } of [one, three]) assert.equal(status, 0, stderr);
  // The same results, in the order the games ended; the engine's times aside.
  const results = (out, dir) => out.replaceAll(dir, "DIR").split("\n").filter((l) => !l.startsWith("player 1 (good): ")).sort();
  assert.deepEqual(results(three.stdout, three.dir), results(one.stdout, one.dir));
  const files = fs.readdirSync(one.dir).sort();
  assert.equal(files.length, 7);
  assert.deepEqual(fs.readdirSync(three.dir).sort(), files);
  for (const file of files) assert.equal(fs.readFileSync(path.join(three.dir, file), "utf8"), fs.readFileSync(path.join(one.dir, file), "utf8"), file);
  assert.equal(new Set(fs.readFileSync(pids("one"), "utf8").trim().split("\n")).size, 1);
  assert.equal(new Set(fs.readFileSync(pids("three"), "utf8").trim().split("\n")).size, 3);
});

// An engine that plays the first empty cell and misbehaves as its mode says,
// appending its pid (and those of the children it leaves) to a pid file. A
// child it leaves is a grandchild of the driver that holds the engine's
// output open; a stubborn one, like a stubborn engine, ignores SIGTERM.
const LEAVER = path.join(ROOT, "leaver.py");
fs.writeFileSync(LEAVER, String.raw`import os, re, signal, subprocess, sys, time
mode, pid_file = sys.argv[1], sys.argv[2]
STUBBORN = "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); time.sleep(300)"

def note(*pids):
    with open(pid_file, "a") as f:
        f.write(" ".join(map(str, pids)) + "\n")

def leave_child(stubborn=False):
    child = subprocess.Popen([sys.executable, "-c", STUBBORN] if stubborn else ["sleep", "300"])
    note(os.getpid(), child.pid)

def write(text):
    sys.stdout.write(text.replace("\n", "\r\n") if mode.endswith("crlf") else text)
    sys.stdout.flush()

def stubborn_hang():
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    leave_child(stubborn=True)
    while True:
        time.sleep(1)

note(os.getpid())
taken = set()
asked = 0
for line in sys.stdin:
    words = line.split()
    word = words[0] if words else ""
    if word == "ABOUT":
        write('name="leaver"\n')
    elif word == "START":
        taken.clear()
        write("OK\n")
    elif re.match(r"^\d+,\d+,\d+$", word):
        taken.add(tuple(map(int, word.split(",")[:2])))
    elif word == "END":
        if mode == "exits on END, leaving a child":
            leave_child()
            sys.exit(0)
        if mode == "stays after END":
            stubborn_hang()
        sys.exit(0)
    elif word in ("BEGIN", "TURN", "DONE"):
        if word == "TURN":
            taken.add(tuple(map(int, words[1].split(","))))
        asked += 1
        if mode == "plays off the board, leaving a child":
            leave_child()
            write("20,20\n")
            continue
        if mode == "exits, leaving a child":
            leave_child()
            sys.exit(3)
        if mode == "hangs, with a child":
            stubborn_hang()
        if asked == 1 and mode.startswith("line "):
            _, size, end = mode.split()
            write("x" * int(size) + ("" if end == "exit" else "\n"))
            if end == "exit":
                sys.exit(0)
        if asked == 1 and mode == "a 32 MiB line":
            for _ in range(512):
                write("x" * 65536)
            write("\n")
        if mode == "endless output without a line end":
            while True:
                write("x" * 65536)
        x, y = next((x, y) for x in range(20) for y in range(20) if (x, y) not in taken)
        taken.add((x, y))
        write("%d,%d\n" % (x, y))
`);

let pidFiles = 0;
const leaver = (mode) => {
  const pids = path.join(ROOT, "leaver-" + ++pidFiles + ".pids");
  return { pids, command: `'${PYTHON}' '${LEAVER}' '${mode}' '${pids}'` };
};
const recorded = (pids) => (fs.existsSync(pids) ? fs.readFileSync(pids, "utf8").split(/\s+/).filter(Boolean).map(Number) : []);

// The processes that have not ended, with their process groups: a zombie has
// ended (an init that never reaps, as a container's may, keeps it listed).
function running() {
  const procs = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync("/proc/" + name + "/stat", "latin1");
    } catch {
      continue;   // gone meanwhile
    }
    const [state, , group] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (state !== "Z" && state !== "X") procs.push({ pid: Number(name), group: Number(group) });
  }
  return procs;
}

// The pids of a pid file still running, or leading a group with a process
// still running; a SIGKILL the driver sent as it exited is given a while.
async function strays(pids) {
  let left = [];
  for (let tries = 0; tries < 100; tries++) {
    const procs = running();
    left = recorded(pids).filter((pid) => procs.some((p) => p.pid === pid || p.group === pid));
    if (!left.length) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return left;
}

// Whatever a failing run left behind.
function killLeftovers() {
  for (const name of fs.readdirSync(ROOT).filter((n) => n.endsWith(".pids"))) {
    for (const pid of recorded(path.join(ROOT, name))) {
      for (const target of [pid, -pid]) {
        try { process.kill(target, "SIGKILL"); } catch { /* gone */ }
      }
    }
  }
}

// The fault of the leaver in the first game, as black.
const inGame = (text) => faultLine(1, "player 1 (leaver), black, stone 1", text);

// The driver used to wait for the output of an engine to close: a child the
// engine left holding it kept the driver for as long as the child lived, and
// an engine that had exited after END was "still running".
test("an engine's children never hold the match: the driver ends at once, the fault named, the engine's process group gone", async () => {
  const quick = ["--timeout", "0.5", "--tolerance", "0.2"];
  const cases = [
    ["plays off the board, leaving a child", 1, inGame('offboard: move "20,20" is off the board')],
    // Its end is its exit, whoever else holds its output.
    ["exits, leaving a child", 1, inGame("closed: the engine's pipe closed before its move: exited with status 3")],
    // It and its child ignore SIGTERM: SIGKILL after the grace.
    ["hangs, with a child", 1, inGame("timeout: no move within 0.5 s and 0.2 s of tolerance")],
    ["exits on END, leaving a child", 0, null],
    ["stays after END", 1, "protocol fault: player 1 (leaver) after END: timeout: still running 0.5 s after END"],
  ];
  const engines = cases.map(([mode]) => leaver(mode));
  const runs = await Promise.all(engines.map(({ command }) => run("--games", "1", "--quiet", "--name", "leaver", ...quick, command)));
  for (const [i, [mode, status, fault]] of cases.entries()) {
    const { late, stdout, stderr } = runs[i];
    assert.ok(!late, mode + ": the driver still ran " + BOUND_MS + " ms on");
    assert.equal(runs[i].status, status, mode + ": " + stderr + stdout);
    if (fault) assert.equal(stderr.trimEnd(), fault, mode);
    else assert.equal(stderr, "", mode);
    assert.ok(recorded(engines[i].pids).length >= 3, mode + ": the engine left its child");
    assert.deepEqual(await strays(engines[i].pids), [], mode + ": still running");
  }
});

// A line of an engine is held to 16 KiB, its line end not counted, as the
// board's relay holds it: beyond that the driver reads no further, however
// much the engine writes, and the engine is ended.
test("an engine's line is capped: a longer one, or endless output without a line end, is its fault, and no more of it is held", async () => {
  const over = inGame("closed: the engine's pipe closed before its move: a line over 16384 bytes");
  const cases = [
    // Within the cap the line is the engine's words: the match plays on, or a fault quotes it.
    ["line 16384 lf", 0, /^player 1 \(leaver\): .*; 1 stray line; no fault$/m],
    // A CR before the LF is the line's end, not the line.
    ["line 16384 crlf", 0, /^player 1 \(leaver\): .*; 1 stray line; no fault$/m],
    ["line 16384 exit", 1, inGame("closed: the engine's pipe closed before its move: exited with status 0; the engine's words " +
      'since START: "' + "x".repeat(80) + '"... (16304 more)')],
    ["line 16385 lf", 1, over],
    ["line 16385 exit", 1, over],
    ["endless output without a line end", 1, over],
    ["a 32 MiB line", 1, over],
  ];
  const engines = cases.map(([mode]) => leaver(mode));
  // The largest resident size of the driver (and of its engines, which are
  // small), against that of a match with nothing over the cap.
  const RSS = path.join(ROOT, "rss.py");
  fs.writeFileSync(RSS, "import resource, subprocess, sys\nsubprocess.run(sys.argv[1:])\n" +
    "sys.stderr.write('rss %d\\n' % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n");
  const measured = (mode) => {
    const { command } = engines[cases.findIndex(([m]) => m === mode)];
    return finished(driver(["--games", "1", "--quiet", "--name", "leaver", command], [PYTHON, RSS]));
  };
  const [runs, clean, huge] = await Promise.all([
    Promise.all(engines.map(({ command }, i) => run("--games", "1", "--quiet", "--name", "leaver", ...(cases[i][0].endsWith("crlf") ? ["--crlf"] : []), command))),
    measured("line 16384 lf"), measured("a 32 MiB line"),
  ]);
  for (const [i, [mode, status, told]] of cases.entries()) {
    const { late, stdout, stderr } = runs[i];
    assert.ok(!late, mode + ": the driver still ran " + BOUND_MS + " ms on");
    assert.equal(runs[i].status, status, mode + ": " + stderr + stdout);
    if (status) assert.equal(stderr.trimEnd(), told, mode);
    else assert.match(stdout, told, mode);
    if (!status) assert.equal(stderr, "", mode);
    assert.deepEqual(await strays(engines[i].pids), [], mode + ": still running");
  }
  const kb = (r) => Number(/^rss (\d+)$/m.exec(r.stderr)[1]);
  assert.equal(huge.stderr.split("\n")[0], over);
  assert.ok(kb(huge) < kb(clean) + 32 * 1024, "the driver held the line: " + kb(huge) + " kB against " + kb(clean) + " kB");
});

// Its engines are sessions of their own, out of reach of the terminal's
// Ctrl-C: the driver ends them (and their children) before it goes.
// The temporary folder it made for the engines goes too, and a games folder
// it made with no game in it; what the engines do as they are ended is no
// fault of theirs, and no game is scored or begun.
test("an interrupt ends the engines and their children, then the driver by the same signal, leaving no folder", async () => {
  const obeying = path.join(ROOT, "obeying.pids");
  // [signal, engine, its pid file, the pids it writes before it hangs, more arguments]
  const cases = [
    ...["SIGINT", "SIGTERM", "SIGHUP"].map((signal) => {
      const { command, pids } = leaver("hangs, with a child");
      return [signal, command, pids, 3, []];
    }),
    // Ended by SIGTERM at once, while another game waits to begin.
    ["SIGINT", fake("hang") + " --pid-file '" + obeying + "'", obeying, 4, ["--games", "3", "--concurrency", "2"]],
  ];
  const tmps = cases.map(() => fs.mkdtempSync(path.join(ROOT, "tmp-")));
  const runs = await Promise.all(cases.map(async ([, command, pids, written, more], i) => {
    const child = driver(["--games", "1", ...more, "--quiet", "--sgf-dir", path.join(tmps[i], "games", "new"), command], [], tmps[i]);
    const done = finished(child);
    // Interrupted once the engine hangs on its first move with its child.
    for (let tries = 0; recorded(pids).length < written && tries < 400; tries++) await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { child, done };
  }));
  for (const [i, [signal]] of cases.entries()) runs[i].child.kill(signal);
  for (const [i, [signal, , pids]] of cases.entries()) {
    const name = signal + " " + i;
    const result = await runs[i].done;
    assert.ok(!result.late, name + ": the driver still ran " + BOUND_MS + " ms on");
    assert.deepEqual([result.status, result.signal, result.stderr, result.stdout], [null, signal, "", ""], name);
    assert.ok(recorded(pids).length >= 3, name + ": the engine left its child");
    assert.deepEqual(await strays(pids), [], name + ": still running");
    assert.deepEqual(fs.readdirSync(tmps[i]), [], name + ": a folder left");
  }
});
