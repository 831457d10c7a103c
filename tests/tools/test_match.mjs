// The match driver (programs/quorna_match.mjs) as a person runs it: against
// engines that misbehave (tests/board/fake_engine.py) each fault is named with
// the engine, its colour, the stone asked for and the fault's kind, and the
// exit status is 1; a clean match writes games that the page's records read.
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
import { replay, fiveThrough } from "../../board/web/rules.js";
import { commandWords } from "../../programs/child_pipe.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DRIVER = path.join(HERE, "..", "..", "programs", "quorna_match.mjs");
const PYTHON = process.env.QUORNA_PYTHON || "python3";
const fake = (mode) => `'${PYTHON}' '${path.join(HERE, "..", "board", "fake_engine.py")}' ${mode}`;

const ROOT = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-match-"));
after(() => {
  killLeftovers();
  fs.rmSync(ROOT, { recursive: true, force: true });
});

// Far longer than any run here takes, far shorter than the children the
// engines below leave behind live.
const BOUND_MS = 30000;

// The driver started (behind the command `before`, when given).
function driver(args, before = []) {
  const dir = fs.mkdtempSync(path.join(ROOT, "games-"));
  const argv = [...before, process.execPath, DRIVER, "--sgf-dir", dir, ...args];
  const child = spawn(argv[0], argv.slice(1));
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
    // 3 MB without a line end is over an engine's cap of 16 KiB.
    ["floods its output without a line end", [fake("flood")], "fake-flood (black, stone 1): closed: the engine's pipe " +
      "closed before its move: a line over 16384 bytes"],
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

// The driver used to wait for the output of an engine to close: a child the
// engine left holding it kept the driver for as long as the child lived, and
// an engine that had exited after END was "still running".
test("an engine's children never hold the match: the driver ends at once, the fault named, the engine's process group gone", async () => {
  const quick = ["--timeout", "0.5", "--tolerance", "0.2"];
  const cases = [
    ["plays off the board, leaving a child", 1, /^leaver \(black, stone 1\): offboard: move "20,20" is off the board$/],
    // Its end is its exit, whoever else holds its output.
    ["exits, leaving a child", 1,
      /^leaver \(black, stone 1\): closed: the engine's pipe closed before its move: exited with status 3$/],
    // It and its child ignore SIGTERM: SIGKILL after the grace.
    ["hangs, with a child", 1, /^leaver \(black, stone 1\): timeout: no move within 0.5 s and 0.2 s of tolerance$/],
    ["exits on END, leaving a child", 0, null],
    ["stays after END", 1, /^'.*' 'stays after END' '.*' after END: timeout: still running 0.5 s after END$/],
  ];
  const engines = cases.map(([mode]) => leaver(mode));
  const runs = await Promise.all(engines.map(({ command }) => run("--games", "1", "--quiet", ...quick, command)));
  for (const [i, [mode, status, fault]] of cases.entries()) {
    const { late, stdout, stderr } = runs[i];
    assert.ok(!late, mode + ": the driver still ran " + BOUND_MS + " ms on");
    assert.equal(runs[i].status, status, mode + ": " + stderr + stdout);
    if (fault) assert.match(stderr.trimEnd(), new RegExp(fault.source.replace("^", "^protocol fault: ")), mode);
    else assert.equal(stderr, "", mode);
    assert.ok(recorded(engines[i].pids).length >= 3, mode + ": the engine left its child");
    assert.deepEqual(await strays(engines[i].pids), [], mode + ": still running");
  }
});

// A line of an engine is held to 16 KiB, its line end not counted, as the
// board's relay holds it: beyond that the driver reads no further, however
// much the engine writes, and the engine is ended.
test("an engine's line is capped: a longer one, or endless output without a line end, is its fault, and no more of it is held", async () => {
  const over = /^protocol fault: leaver \(black, stone 1\): closed: the engine's pipe closed before its move: a line over 16384 bytes$/;
  const cases = [
    // Within the cap the line is the engine's words: the match plays on, or a fault quotes it.
    ["line 16384 lf", 0, /^player 1: .*; 1 stray lines$/m],
    // A CR before the LF is the line's end, not the line.
    ["line 16384 crlf", 0, /^player 1: .*; 1 stray lines$/m],
    ["line 16384 exit", 1, new RegExp("^protocol fault: leaver \\(black, stone 1\\): closed: the engine's pipe closed " +
      `before its move: exited with status 0; the engine's words since START: "x{80}"\\.\\.\\. \\(16304 more\\)$`)],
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
    return finished(driver(["--games", "1", "--quiet", command], [PYTHON, RSS]));
  };
  const [runs, clean, huge] = await Promise.all([
    Promise.all(engines.map(({ command }, i) => run("--games", "1", "--quiet", ...(cases[i][0].endsWith("crlf") ? ["--crlf"] : []), command))),
    measured("line 16384 lf"), measured("a 32 MiB line"),
  ]);
  for (const [i, [mode, status, told]] of cases.entries()) {
    const { late, stdout, stderr } = runs[i];
    assert.ok(!late, mode + ": the driver still ran " + BOUND_MS + " ms on");
    assert.equal(runs[i].status, status, mode + ": " + stderr + stdout);
    assert.match(status ? stderr.trimEnd() : stdout, told, mode);
    if (!status) assert.equal(stderr, "", mode);
    assert.deepEqual(await strays(engines[i].pids), [], mode + ": still running");
  }
  const kb = (r) => Number(/^rss (\d+)$/m.exec(r.stderr)[1]);
  assert.match(huge.stderr.split("\n")[0], over);
  assert.ok(kb(huge) < kb(clean) + 32 * 1024, "the driver held the line: " + kb(huge) + " kB against " + kb(clean) + " kB");
});

// Its engines are sessions of their own, out of reach of the terminal's
// Ctrl-C: the driver ends them (and their children) before it goes.
test("an interrupt ends the engines and their children, then the driver by the same signal", async () => {
  const signals = ["SIGINT", "SIGTERM", "SIGHUP"];
  const engines = signals.map(() => leaver("hangs, with a child"));
  const runs = await Promise.all(engines.map(async ({ command, pids }) => {
    const child = driver(["--games", "1", "--quiet", command]);
    const done = finished(child);
    // Interrupted once the engine hangs on its first move with its child.
    for (let tries = 0; recorded(pids).length < 3 && tries < 400; tries++) await new Promise((resolve) => setTimeout(resolve, 50));
    return { child, done };
  }));
  for (const [i, signal] of signals.entries()) runs[i].child.kill(signal);
  for (const [i, signal] of signals.entries()) {
    const result = await runs[i].done;
    assert.ok(!result.late, signal + ": the driver still ran " + BOUND_MS + " ms on");
    assert.deepEqual([result.status, result.signal, result.stderr], [null, signal, ""], signal);
    assert.ok(recorded(engines[i].pids).length >= 3, signal + ": the engine left its child");
    assert.deepEqual(await strays(engines[i].pids), [], signal + ": still running");
  }
});
