// programs/quorna_review.mjs over a small archive: a folder with a subfolder, a
// .psq and an SGF game worked out by hand, a record that is no game, one that
// cannot be read, and a tournament's collection of games with an opening.
// node --test with QUORNA_ANALYSE set.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseGames, parseRecord } from "../../board/web/records.js";
import { exercisesFromText } from "../../board/web/review.js";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const TOOL = path.join(REPO, "programs", "quorna_review.mjs");
const ANALYSE = process.env.QUORNA_ANALYSE;

// Black's open three on 5..7,10, left open by White's 19,0; Black's quiet
// 1,1 lets the win by one four go (tests/analyse_transcripts/README.md).
const MISSED_WIN = "Piskvorky 20x20, 11:11, 0\n6,11,0\n1,1,0\n7,11,0\n1,20,0\n8,11,0\n20,1,0\n2,2,0\nAnn\nBo\n-1\n";
// The same row made five by Ann, with a comment of her own and a variation.
const FIVE = "(;GM[4]SZ[20]PB[Ann]PW[Cy]\n;B[fk]C[Mine.];W[aa];B[gk];W[at];B[hk];W[ta];B[ik];W[tt](;B[jk])(;B[ek]))";

// A match as a tournament manager writes it, one file: the five of FIVE with
// its first two stones an opening (Ann then plays 4 moves, Cy 3), a game
// that cannot be read (on the file's line 5, White plays on a stone), and
// Bo's and Ann's one move each.
const MATCH = FIVE.replace("B[fk]C[Mine.];W[aa]", "B[fk]C[opening move];W[aa]C[opening move]") +
  "\n(;GM[4]SZ[20]PB[Cy]PW[Ann]\n;B[kk]\n;W[kk])\n(;GM[4]SZ[20]PB[Bo]PW[Ann];B[aa];W[bb])\n";

// The summary's table, its moments per game aside.
const tableOf = (stdout) => stdout.split("\n\n")[0];

// The summary's rows by player: {name: [games, moves, ...]}.
function rowsOf(stdout) {
  return Object.fromEntries(tableOf(stdout).trim().split("\n").slice(1).map((l) => {
    const cells = l.split(/\s{2,}/);
    return [cells[0], cells.slice(1)];
  }));
}

function archive() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-review-"));
  fs.mkdirSync(path.join(root, "in", "round2"), { recursive: true });
  fs.writeFileSync(path.join(root, "in", "missed.psq"), MISSED_WIN);
  fs.writeFileSync(path.join(root, "in", "round2", "five.sgf"), FIVE);
  fs.writeFileSync(path.join(root, "in", "round2", "broken.sgf"), "(;GM[4]SZ[20]\n;B[kk]\n;W[kk])");
  fs.writeFileSync(path.join(root, "in", "notes.txt"), "not a record: not looked at");
  return root;
}

function run(args) {
  return spawnSync(process.execPath, [TOOL, ...args], { encoding: "utf8", env: { ...process.env, QUORNA_ANALYSE: ANALYSE } });
}

test("an archive reviewed into a folder: annotated SGF, a summary per player, a bad file named and skipped", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = archive();
  const missing = path.join(root, "gone.psq");
  const exercisesFile = path.join(root, "exercises.json");
  const result = run(["--out", path.join(root, "out"), "--exercises", exercisesFile, path.join(root, "in"), missing]);
  assert.equal(result.status, 1, result.stderr);
  const errors = result.stderr.split("\n").filter((l) => l.endsWith("; skipped"));
  assert.deepEqual(errors, [
    path.join(root, "in", "round2", "broken.sgf") + ": SGF line 3: 10,10 is on an occupied cell; skipped",
    missing + ": cannot be read (ENOENT); skipped",
  ]);
  assert.match(result.stderr, /\/broken\.sgf: 1 game, 0 reviewed\n/);
  assert.match(result.stderr, /\/five\.sgf: 1 game, 1 reviewed\n/);
  assert.match(result.stderr, /: 2 games reviewed from 3 files, 1 file and 1 game skipped, in /);
  // Ann: 4 moves of the missed win (one missed), 5 of the five; Bo 3 moves
  // (19,0 gave the win), Cy 4 (19,0 gave it again; 19,19 left an open four,
  // two fives no move stops, which is no mistake of that move's).
  // No column averages anything: counts, and the moves that were Quorna's choice.
  const rows = rowsOf(result.stdout);
  assert.match(result.stdout, /^player +games +moves +as Quorna +missed fives +missed wins +wins given +fours unanswered +not settled\n/);
  assert.deepEqual(Object.keys(rows), ["Ann", "Bo", "Cy"]);
  assert.deepEqual([rows.Ann[0], rows.Ann[1], rows.Ann[4]], ["2", "9", "1"]);
  assert.deepEqual([rows.Bo[0], rows.Bo[1], rows.Bo[5]], ["1", "3", "1"]);
  assert.deepEqual(rows.Cy.slice(3), ["0", "0", "1", "0", "0"]);
  for (const row of Object.values(rows)) {
    const [, agreed, share] = row[2].match(/^(\d+) \((\d+)%\)$/);
    assert.equal(Number(share), Math.round((100 * Number(agreed)) / Number(row[1])));
  }
  // For a teacher, each game's moments as they were counted.
  const missedFile = path.join(root, "in", "missed.psq");
  const fiveFile = path.join(root, "in", "round2", "five.sgf");
  assert.equal(result.stdout.split("\n\n")[1], "Moments counted, per game:\n" +
    missedFile + " (Ann against Bo): move 6 Bo forced win given; move 7 Ann missed forced win\n" +
    fiveFile + " (Ann against Cy): move 6 Cy forced win given\n");
  // The exercises: the position before each of those moves, in the order
  // the files were read. The missed win's position is its first six moves.
  // Cy's 19,19 is none: Black's four on 5..8,10 is open at both ends, no
  // move saved the game there, which 19,0 had lost. Bo's 19,0 and Cy's
  // came after the same five moves: one exercise with both sources.
  const exercises = exercisesFromText(fs.readFileSync(exercisesFile, "utf8"));
  assert.deepEqual(exercises.map((e) => [e.player, e.kind, e.to_move, e.moves.length, e.length, e.sources]), [
    ["Bo", "gave_win", 2, 5, 2, [{ file: missedFile, game: 1, move: 6, player: "Bo" }, { file: fiveFile, game: 1, move: 6, player: "Cy" }]],
    ["Ann", "missed_win", 1, 6, 2, [{ file: missedFile, game: 1, move: 7, player: "Ann" }]],
  ]);
  // Each with its proved answers: the block that kept the game, the win's first move.
  assert.ok(exercises.every((e) => e.answers.length >= 1), JSON.stringify(exercises.map((e) => e.answers)));
  assert.deepEqual(exercises[1].moves, [[5, 10], [0, 0], [6, 10], [0, 19], [7, 10], [19, 0]]);
  assert.deepEqual([exercises[1].setup, exercises[1].rule, exercises[1].by, exercises[1].played], [0, "freestyle", "fours", [1, 1]]);
  assert.deepEqual(exercises[1].line, [[4, 10], [3, 10], [8, 10]]);
  const written = fs.readdirSync(path.join(root, "out"), { recursive: true }).sort();
  assert.deepEqual(written.filter((f) => !f.startsWith(".quorna-review")), ["missed.review.sgf", "round2", path.join("round2", "five.review.sgf")]);
  // Beside them, each game's review kept on its own, for --resume.
  assert.equal(fs.readdirSync(path.join(root, "out", ".quorna-review")).filter((f) => f.endsWith(".json")).length, 2);
  // The five keeps its comment and its variation; each move carries its value.
  const five = fs.readFileSync(path.join(root, "out", "round2", "five.review.sgf"), "utf8");
  const record = parseRecord(five);
  assert.match(record.comments[1], /^Mine\.\n\nQuorna's review: Black played 5,10/);
  assert.equal(record.sgf.tree.children.length, 2);
  assert.deepEqual(record.sgf.tree.children[0].nodes[0].TE, ["1"]);
  const missed = parseRecord(fs.readFileSync(path.join(root, "out", "missed.review.sgf"), "utf8"));
  assert.equal(missed.sgf.tree.nodes[7].BM[0], "2");
  assert.match(missed.comments[7], /let it go: after it White can stop every forced win within 12 moves\. The forced line: 4,10 3,10 8,10\./);
  fs.rmSync(root, { recursive: true });
});

test("beside the files by default; no line redrawn when standard error is no terminal; usage errors", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = archive();
  const file = path.join(root, "in", "missed.psq");
  const result = run([file]);
  assert.equal(result.status, 0, result.stderr);
  assert.ok(fs.existsSync(path.join(root, "in", "missed.review.sgf")));
  assert.ok(!result.stderr.includes("\r"), "no line redrawn into a pipe");
  // A second run does not review its own output.
  assert.equal(run([path.join(root, "in")]).stderr.match(/(\d+) games reviewed/)[1], "2");
  assert.match(run([file]).stderr, /: 1 game reviewed from 1 file, none skipped, in /);
  assert.equal(run([]).status, 2);
  assert.equal(run(["--bogus", file]).status, 2);
  assert.equal(run(["--exercises", file]).status, 2);   // no file left to review
  // An exercises file that cannot be written: said, and status 2.
  const unwritable = run(["--exercises", path.join(root, "no", "such", "folder", "x.json"), file]);
  assert.equal(unwritable.status, 2);
  assert.match(unwritable.stderr, /x\.json: cannot be written \(ENOENT\)/);
  assert.throws(() => exercisesFromText("{}"), /not an exercises file/);
  assert.throws(() => exercisesFromText("[1"), /not JSON/);
  fs.rmSync(root, { recursive: true });
});

test("every game of a collection reviewed, counted, and written back as one collection; an opening charged to nobody", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-review-"));
  const file = path.join(root, "match.sgf");
  fs.writeFileSync(file, MATCH);
  const result = run([file]);
  assert.equal(result.status, 1, result.stderr);
  const lines = result.stderr.trim().split("\n");
  assert.deepEqual(lines.slice(0, 2), [
    file + ": game 2: SGF line 5: 10,10 is on an occupied cell; skipped",
    file + ": 3 games, 2 reviewed",
  ]);
  assert.match(lines[2], /^quorna_review: 2 games reviewed from 1 file, 1 game skipped, in /);
  const rows = rowsOf(result.stdout);
  assert.deepEqual(Object.keys(rows), ["Ann", "Bo", "Cy"]);
  assert.deepEqual([rows.Ann.slice(0, 2), rows.Bo.slice(0, 2), rows.Cy.slice(0, 2)], [["2", "5"], ["1", "1"], ["1", "3"]]);
  // The exercises of a game with an opening keep its stones as setup and count the moves after them
  // (the open four left at move 6 is none: the game was lost already).
  const exercisesFile = path.join(root, "exercises.json");
  assert.equal(run(["--exercises", exercisesFile, file]).status, 1);
  const exercises = exercisesFromText(fs.readFileSync(exercisesFile, "utf8"));
  assert.deepEqual(exercises.map((e) => [e.kind, e.setup, e.moves.length, e.source.game, e.source.move]),
    [["gave_win", 2, 5, 1, 4]]);
  const games = parseGames(fs.readFileSync(path.join(root, "match.review.sgf"), "utf8"));
  assert.equal(games.length, 2);
  const [five, short] = games.map((g) => g.record);
  assert.deepEqual([five.setup, five.moves.length, short.black, short.moves.length], [2, 9, "Bo", 2]);
  // The opening's stones keep their mark and carry no review; the moves after them do.
  const [, first, second, third] = five.sgf.tree.nodes;
  assert.deepEqual([first.C, second.C, first.V, second.V], [["opening move"], ["opening move"], undefined, undefined]);
  assert.ok(third.V && third.C[0].startsWith("Quorna's review: "), JSON.stringify(third));
  fs.rmSync(root, { recursive: true });
});

test("a game from a set-up position moves in turn cannot reach keeps its stones and side to move, and only its moves are reviewed", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-review-"));
  const file = path.join(root, "puzzle.sgf");
  // Three black stones and one white, White to move: Bo plays twice, Ann once.
  const puzzle = "(;GM[4]SZ[20]PB[Ann]PW[Bo]AB[kk][lk][mk]AW[kl]PL[W];W[jk];B[nk];W[ok])";
  fs.writeFileSync(file, puzzle);
  const result = run([file]);
  assert.equal(result.status, 0, result.stderr);
  const rows = rowsOf(result.stdout);
  assert.deepEqual([rows.Ann.slice(0, 2), rows.Bo.slice(0, 2)], [["1", "1"], ["1", "2"]]);
  const back = parseRecord(fs.readFileSync(path.join(root, "puzzle.review.sgf"), "utf8"));
  const read = parseRecord(puzzle);
  assert.deepEqual([back.moves, back.setup, back.first], [read.moves, 4, 2]);
  const [setup, ...moves] = back.sgf.tree.nodes;
  assert.deepEqual([setup.AB, setup.AW, setup.PL, setup.V], [["kk", "lk", "mk"], ["kl"], ["W"], undefined]);
  assert.deepEqual(moves.map((n) => [n.W || n.B, n.C[0].startsWith("Quorna's review: " + (n.W ? "White" : "Black"))]),
    [[["jk"], true], [["nk"], true], [["ok"], true]]);
  fs.rmSync(root, { recursive: true });
});

// What an archive from anyone may hold: a record file is read only when it is
// a regular file of at most 4 MB (4194304 bytes), a review is written afresh
// and renamed into place, and a name is printed with its control characters
// escaped. The timeout of runWith is a guard against a hang, not a measure.
const CAP = 4 * 1024 * 1024;

function runWith(args, options = {}) {
  return spawnSync(process.execPath, [TOOL, ...args],
    { encoding: "utf8", timeout: 30000, env: { ...process.env, QUORNA_ANALYSE: ANALYSE }, ...options });
}

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "quorna-review-"));
}

// Standard error's lines that say a file was skipped or its review not written.
function refusals(stderr) {
  return stderr.split("\n").filter((l) => l.endsWith("; skipped") || l.includes(": review not written: "));
}

test("a symbolic link planted at a review's name, or at the exercises file's, is replaced, never written through; a folder there is left alone", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const folder = path.join(root, "archive");
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(root, "victim.txt"), "precious\n");
  fs.writeFileSync(path.join(folder, "ok1.sgf"), FIVE);
  fs.symlinkSync("../victim.txt", path.join(folder, "ok1.review.sgf"));
  fs.writeFileSync(path.join(folder, "ok2.sgf"), FIVE);
  fs.mkdirSync(path.join(folder, "ok2.review.sgf"));
  fs.symlinkSync("victim.txt", path.join(root, "exercises.json"));
  const result = runWith(["--exercises", path.join(root, "exercises.json"), folder]);
  assert.equal(result.status, 1, result.stderr);
  assert.equal(fs.readFileSync(path.join(root, "victim.txt"), "utf8"), "precious\n");
  assert.ok(fs.lstatSync(path.join(root, "exercises.json")).isFile(), "the exercises' link itself replaced");
  const review = path.join(folder, "ok1.review.sgf");
  assert.ok(fs.lstatSync(review).isFile(), "the link itself replaced by the review");
  assert.match(parseRecord(fs.readFileSync(review, "utf8")).comments[1], /Quorna's review: /);
  assert.deepEqual(refusals(result.stderr), [
    path.join(folder, "ok2.sgf") + ": review not written: " + path.join(folder, "ok2.review.sgf") + " is a folder, not a file; left alone",
  ]);
  assert.deepEqual(fs.readdirSync(path.join(folder, "ok2.review.sgf")), []);
  assert.match(result.stderr, /: 2 games reviewed from 2 files, none skipped, 1 review not written, in /);
  // No temporary file is left behind, the one of the review not written included.
  assert.deepEqual(fs.readdirSync(folder).sort(), ["ok1.review.sgf", "ok1.sgf", "ok2.review.sgf", "ok2.sgf"]);
  fs.rmSync(root, { recursive: true });
});

test("a review that cannot be written is said and the run goes on: a linked or blocked subfolder of --out, a name too long", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const input = path.join(root, "in");
  const out = path.join(root, "out");
  for (const round of ["r1", "r2", "r3"]) {
    fs.mkdirSync(path.join(input, round), { recursive: true });
    fs.writeFileSync(path.join(input, round, "game.sgf"), FIVE);
  }
  // 246 characters and ".sgf" are a name the file system takes; the review's
  // ".review.sgf" makes it 257, over the 255 a name may have.
  const long = "x".repeat(246);
  fs.writeFileSync(path.join(input, "r3", long + ".sgf"), FIVE);
  fs.mkdirSync(path.join(root, "elsewhere"));
  fs.mkdirSync(out);
  fs.symlinkSync("../elsewhere", path.join(out, "r1"));
  fs.writeFileSync(path.join(out, "r2"), "");
  // Where each game's review is kept for --resume: not followed either.
  fs.symlinkSync("../elsewhere", path.join(out, ".quorna-review"));
  const result = runWith(["--out", out, input]);
  assert.equal(result.status, 1, result.stderr);
  assert.deepEqual(refusals(result.stderr), [
    path.join(input, "r1", "game.sgf") + ": review not written: " + path.join(out, "r1") + " is a symbolic link, not followed",
    path.join(input, "r2", "game.sgf") + ": review not written: " + path.join(out, "r2") + " is a file, not a folder",
    path.join(input, "r3", long + ".sgf") + ": review not written: " + path.join(out, "r3", long + ".review.sgf") + " cannot be written (ENAMETOOLONG)",
  ]);
  assert.match(result.stderr, /: 4 games reviewed from 4 files, none skipped, 3 reviews not written, in /);
  assert.ok(result.stderr.includes("\nquorna_review: not kept for --resume: " + path.join(out, ".quorna-review") + " is a symbolic link, not followed\n"), result.stderr);
  assert.deepEqual(fs.readdirSync(path.join(root, "elsewhere")), []);
  assert.equal(fs.readFileSync(path.join(out, "r2"), "utf8"), "");
  assert.deepEqual(fs.readdirSync(path.join(out, "r3")), ["game.review.sgf"]);
  // The summary is whole all the same: Ann's four games.
  assert.equal(rowsOf(result.stdout).Ann[0], "4");
  fs.rmSync(root, { recursive: true });
});

test("only regular files are read: FIFOs, devices, sockets and links to them are skipped, each with its reason", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const folder = path.join(root, "archive");
  fs.mkdirSync(folder);
  const make = {
    "fifo.sgf": (file) => spawnSync("mkfifo", [file]),
    "socket.psq": (file) => spawnSync("/usr/bin/python3", ["-c", "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])", file]),
    "to-fifo.sgf": (file) => fs.symlinkSync("fifo.sgf", file),
    "zero.sgf": (file) => fs.symlinkSync("/dev/zero", file),
    "to-folder.sgf": (file) => fs.symlinkSync(os.tmpdir(), file),
    "to-game.sgf": (file) => fs.symlinkSync(path.join(root, "game.sgf"), file),
  };
  fs.writeFileSync(path.join(root, "game.sgf"), FIVE);
  for (const [name, making] of Object.entries(make)) making(path.join(folder, name));
  fs.writeFileSync(path.join(root, "named.sgf"), FIVE);
  const fifo = path.join(folder, "fifo.sgf");
  // The folder, and a FIFO named on the command line as well as found in it.
  const result = runWith([folder, fifo]);
  assert.equal(result.status, 1, result.stderr);
  const skipped = (name, why) => path.join(folder, name) + ": " + why + ", not a regular file; skipped";
  assert.deepEqual(refusals(result.stderr), [
    skipped("fifo.sgf", "is a FIFO"),
    skipped("socket.psq", "is a socket"),
    skipped("to-fifo.sgf", "is a symbolic link to a FIFO"),
    skipped("to-folder.sgf", "is a symbolic link to a folder"),
    skipped("zero.sgf", "is a symbolic link to a character device"),
    skipped("fifo.sgf", "is a FIFO"),
  ]);
  // A link to a record is read as the record, its review written beside the link.
  assert.match(result.stderr, /\/to-game\.sgf: 1 game, 1 reviewed\n/);
  assert.ok(fs.lstatSync(path.join(folder, "to-game.review.sgf")).isFile());
  assert.match(result.stderr, /: 1 game reviewed from 1 file, 6 files skipped, in /);
  assert.ok(fs.lstatSync(fifo).isFIFO());
  fs.rmSync(root, { recursive: true });
});

test("a record file over 4 MB is refused by its size, unread; one of 4 MB is read", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  // Sparse files of zeros: the one at the cap is read, and found no text.
  fs.writeFileSync(path.join(root, "at-cap.sgf"), "");
  fs.truncateSync(path.join(root, "at-cap.sgf"), CAP);
  fs.writeFileSync(path.join(root, "over.sgf"), "");
  fs.truncateSync(path.join(root, "over.sgf"), CAP + 1);
  fs.writeFileSync(path.join(root, "huge.psq"), "");
  fs.truncateSync(path.join(root, "huge.psq"), 400 * 1024 * 1024);
  const result = runWith([root]);
  assert.equal(result.status, 1, result.stderr);
  const over = (name, size) => path.join(root, name) + ": is " + size + " bytes, over the 4 MB (4194304 bytes) a record file may have; skipped";
  const [atCap, ...others] = refusals(result.stderr);
  assert.ok(atCap.startsWith(path.join(root, "at-cap.sgf") + ": ") && atCap.endsWith(" (it is not text); skipped"), atCap);
  assert.deepEqual(others, [over("huge.psq", 400 * 1024 * 1024), over("over.sgf", CAP + 1)]);
  fs.rmSync(root, { recursive: true });
});

test("--out that is no folder is a usage error before any game", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const game = path.join(root, "game.sgf");
  fs.writeFileSync(game, FIVE);
  const file = path.join(root, "file");
  fs.writeFileSync(file, "mine\n");
  const fifo = path.join(root, "fifo");
  spawnSync("mkfifo", [fifo]);
  for (const [out, why] of [
    [file, " is a file, not a folder"],
    [fifo, " is a FIFO, not a folder"],
    [path.join(file, "reviews"), ": the folder cannot be made (ENOTDIR)"],
  ]) {
    // No analyser to start: a game tried would be skipped, status 1.
    const result = runWith(["--out", out, "--analyse", path.join(root, "no-analyser"), game]);
    assert.equal(result.status, 2, result.stderr);
    assert.equal(result.stdout, "");
    const [said, usage] = result.stderr.split(/\n(?=usage: )/);
    assert.equal(said, "quorna_review: --out " + out + why);
    assert.match(usage, /^usage: .*\n$/s);
  }
  assert.equal(fs.readFileSync(file, "utf8"), "mine\n");
  assert.deepEqual(fs.readdirSync(root).sort(), ["fifo", "file", "game.sgf"]);
  fs.rmSync(root, { recursive: true });
});

test("names with control characters are printed escaped: no file or player forges a line", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const forged = "quorna_review: 9 games reviewed from 9 files, none skipped, in 0.1 s";
  const name = "a\n" + forged + "\n\x1b[2Jb\\n.sgf";
  const escaped = "a\\n" + forged + "\\n\\u001b[2Jb\\\\n.sgf";
  // Its game's Black has a name of two lines, the second a row of the table.
  fs.writeFileSync(path.join(root, name), FIVE.replace("PB[Ann]", "PB[Ann\nEve  1  1  1 (100%)  0  0  0  0]"));
  spawnSync("mkfifo", [path.join(root, "\r" + forged + ".psq")]);
  const result = runWith([root]);
  assert.equal(result.status, 1, result.stderr);
  assert.deepEqual(result.stderr.split("\n"), [
    path.join(root, "\\r" + forged + ".psq") + ": is a FIFO, not a regular file; skipped",
    path.join(root, escaped) + ": 1 game, 1 reviewed",
    result.stderr.split("\n")[2],
    "",
  ]);
  assert.match(result.stderr.split("\n")[2], /^quorna_review: 1 game reviewed from 1 file, 1 file skipped, in /);
  const lines = tableOf(result.stdout).trim().split("\n");
  assert.equal(lines.length, 3);
  assert.deepEqual(lines.slice(1).map((l) => l.split(/\s{2,}/)[0]).sort(), ["Ann\\nEve", "Cy"]);
  // The file itself, with its name as it is, is the one written beside it.
  assert.ok(fs.existsSync(path.join(root, name.replace(/\.sgf$/, ".review.sgf"))));
  fs.rmSync(root, { recursive: true });
});

test("the progress line on a terminal escapes names too", { skip: (!ANALYSE && "set QUORNA_ANALYSE") || (!fs.existsSync("/usr/bin/script") && "needs script(1)") }, () => {
  const root = scratch();
  fs.writeFileSync(path.join(root, "a\nb.sgf"), FIVE);
  // script(1) gives the tool a terminal, whose output it copies to ours.
  const command = [process.execPath, TOOL, root].map((a) => "'" + a.replace(/'/g, "'\\''") + "'").join(" ");
  const result = spawnSync("/usr/bin/script", ["-qec", command, "/dev/null"],
    { encoding: "utf8", timeout: 30000, env: { ...process.env, QUORNA_ANALYSE: ANALYSE } });
  assert.equal(result.status, 0, result.stdout + result.stderr);
  assert.ok(result.stdout.includes("[1/1] " + path.join(root, "a\\nb.sgf")), JSON.stringify(result.stdout));
  assert.ok(!/a\r?\nb/.test(result.stdout), JSON.stringify(result.stdout));
  fs.rmSync(root, { recursive: true });
});

// Many jobs, shares and a resumed run: each writes what one run with one job
// writes, byte for byte. The archive: ten files of FIVE and MISSED_WIN under
// other names, MATCH (a collection with a game that cannot be read), a file
// that is no record and a missing one, so that every kind of line is said.
function bigArchive() {
  const root = scratch();
  const input = path.join(root, "in");
  for (let k = 0; k < 10; k++) {
    fs.mkdirSync(path.join(input, "r" + (k % 3)), { recursive: true });
    const text = k % 2 ? FIVE.replace("PW[Cy]", "PW[Dee" + k + "]") : MISSED_WIN.replace("Bo\n", "Bo" + k + "\n");
    fs.writeFileSync(path.join(input, "r" + (k % 3), "game" + k + (k % 2 ? ".sgf" : ".psq")), text);
  }
  fs.writeFileSync(path.join(input, "match.sgf"), MATCH);
  fs.writeFileSync(path.join(input, "r1", "broken.sgf"), "(;GM[4]SZ[20]\n;B[kk]\n;W[kk])");
  return { root, input, missing: path.join(root, "gone.psq") };
}

// Every file below folder, its own kept reviews aside: {relative path: content}.
function treeOf(folder) {
  const files = {};
  for (const f of fs.readdirSync(folder, { recursive: true }).sort()) {
    if (f.split(path.sep)[0] === ".quorna-review" || !fs.statSync(path.join(folder, f)).isFile()) continue;
    files[f] = fs.readFileSync(path.join(folder, f), "utf8");
  }
  return files;
}

// What a run wrote: its files, its exercises, its summary, and its lines on
// standard error but the last, whose time differs from run to run.
function written(result, out, exercises) {
  assert.match(result.stderr, /\nquorna_review: [^\n]* in [0-9.]+ s\n$/);
  return { status: result.status, files: treeOf(out), exercises: fs.readFileSync(exercises, "utf8"),
    stdout: result.stdout, stderr: result.stderr.replace(/[^\n]*\n$/, "") };
}

// An analyser that writes each game it is asked for to log before it answers,
// after a pause of pause seconds (a shell word: "0.0$(( ${#line} % 7 ))" makes
// games finish out of their order).
function loggingAnalyser(root, log, pause = 0) {
  const script = path.join(root, "analyser-" + path.basename(log) + ".sh");
  fs.writeFileSync(script, "#!/bin/sh\nwhile IFS= read -r line; do sleep " + pause + "; printf '%s\\n' \"$line\" >> '" + log +
    "'; printf '%s\\n' \"$line\"; done | exec '" + ANALYSE + "' \"$@\"\n");
  fs.chmodSync(script, 0o755);
  return script;
}

const oneRun = (a, out, exercises, extra = []) =>
  runWith(["--out", out, "--exercises", exercises, ...extra, a.input, a.missing], { timeout: 60000 });

test("any number of jobs, two shards and their merge, a resumed run: the same files, summary and lines as one job", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const a = bigArchive();
  const at = (name) => path.join(a.root, name);
  const one = written(oneRun(a, at("one"), at("one.json"), ["--jobs", "1"]), at("one"), at("one.json"));
  assert.equal(one.status, 1);
  assert.equal(Object.keys(one.files).length, 11);
  assert.match(one.stderr, /gone\.psq: cannot be read \(ENOENT\); skipped\n/);
  assert.match(one.stderr, /match\.sgf: game 2: SGF line 5: 10,10 is on an occupied cell; skipped\n/);
  const jumbled = loggingAnalyser(a.root, at("four.log"), "0.0$(( ${#line} % 7 ))");
  assert.deepEqual(written(oneRun(a, at("four"), at("four.json"), ["--jobs", "4", "--analyse", jumbled]), at("four"), at("four.json")), one);

  // Two shards, each with its own log of the games it reviewed: no game twice,
  // none left out (the 12 that can be read), and each shard with some.
  const logs = [1, 2].map((k) => at("shard" + k + ".log"));
  const shards = [1, 2].map((k) => runWith(["--out", at("shared"), "--jobs", "2", "--shard", k + "/2",
    "--analyse", loggingAnalyser(a.root, logs[k - 1]), a.input, a.missing]));
  const asked = logs.map((log) => fs.readFileSync(log, "utf8").trim().split("\n"));
  assert.ok(asked[0].length > 0 && asked[1].length > 0, JSON.stringify(asked));
  assert.equal(asked[0].length + asked[1].length, 12);
  for (const [k, shard] of shards.entries()) {
    assert.equal(shard.stdout, "", "a shard writes no summary");
    assert.match(shard.stderr, new RegExp("\\nquorna_review: shard " + (k + 1) + "/2: " + asked[k].length + " games? reviewed from 12 files, "));
    assert.ok(!/: \d+ games?, \d+ reviewed\n/.test(shard.stderr), shard.stderr);
  }
  // Each problem is said by one shard alone, and the shard that says it fails.
  const said = shards.map((s) => s.stderr.split("\n").filter((l) => l.endsWith("; skipped")));
  assert.equal(said[0].length + said[1].length, 3);
  assert.deepEqual(shards.map((s) => s.status), said.map((lines) => (lines.length ? 1 : 0)));
  assert.deepEqual(treeOf(at("shared")), {}, "no review file before the merge");
  const merged = runWith(["--out", at("shared"), "--merge", "--exercises", at("merged.json"), a.input, a.missing]);
  assert.deepEqual(written(merged, at("shared"), at("merged.json")), one);
  assert.match(merged.stderr, /: 12 games reviewed \(from the reviews in [^)]*\) from 12 files, 1 file and 2 games skipped, in /);

  // A run cut short: the reviews of some games gone, and one file edited
  // since (its kept review is of the game as it was). --resume reviews those
  // and no other, and ends as one run does.
  const kept = path.join(at("four"), ".quorna-review");
  const reviews = fs.readdirSync(kept).filter((f) => f.endsWith(".json")).sort();
  assert.equal(reviews.length, 12);
  for (const f of reviews.slice(0, 4)) fs.rmSync(path.join(kept, f));
  fs.rmSync(path.join(at("four"), "r0"), { recursive: true });
  const edited = path.join(a.input, "r2", "game5.sgf");
  fs.writeFileSync(edited, fs.readFileSync(edited, "utf8").replace("PB[Ann]", "PB[Anne]"));
  const again = written(oneRun(a, at("again"), at("again.json")), at("again"), at("again.json"));
  const resumedLog = at("resumed.log");
  const resumed = oneRun(a, at("four"), at("four.json"), ["--resume", "--analyse", loggingAnalyser(a.root, resumedLog)]);
  assert.deepEqual(written(resumed, at("four"), at("four.json")), again);
  const redone = fs.readFileSync(resumedLog, "utf8").trim().split("\n");
  assert.ok(redone.length >= 1 && redone.length <= 5, redone.join("\n"));
  assert.match(resumed.stderr, new RegExp(": 12 games reviewed \\(" + (12 - redone.length) + " of them already in "));
  fs.rmSync(a.root, { recursive: true });
});

test("a merge without one shard's reviews says which games it lacks and why", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const a = bigArchive();
  const out = path.join(a.root, "out");
  const first = runWith(["--out", out, "--shard", "1/2", a.input]);
  const done = Number(first.stderr.match(/shard 1\/2: (\d+) games? reviewed/)[1]);
  const merged = runWith(["--out", out, "--merge", a.input]);
  assert.equal(merged.status, 1);
  const lacking = merged.stderr.split("\n").filter((l) => l.includes(": no review of it in " + out + "; skipped"));
  assert.equal(lacking.length, 12 - done);
  assert.match(merged.stderr, new RegExp("\\nquorna_review: " + (12 - done) + " games? without a review in " + out + ": shard 2/2 has not finished there\\n"));
  // The shard's games are in the summary all the same.
  assert.match(merged.stderr, new RegExp(": " + done + " games? reviewed \\(from the reviews in "));
  fs.rmSync(a.root, { recursive: true });
});

const PARALLEL = spawnSync("parallel", ["--version"]).status === 0;

test("GNU parallel runs two shards on this machine, and the merge is one run", { skip: (!ANALYSE && "set QUORNA_ANALYSE") || (!PARALLEL && "needs GNU parallel (apt-get install parallel)") }, () => {
  const a = bigArchive();
  const at = (name) => path.join(a.root, name);
  const one = written(oneRun(a, at("one"), at("one.json")), at("one"), at("one.json"));
  // As docs/analyse.md runs it across hosts, less --sshlogin.
  const shards = spawnSync("parallel", ["--will-cite", process.execPath, TOOL, "--out", at("shared"), "--shard", "{}/2",
    a.input, a.missing, ":::", "1", "2"], { encoding: "utf8", timeout: 60000, env: { ...process.env, QUORNA_ANALYSE: ANALYSE } });
  // Its status: how many shards failed, each that met a problem of its share.
  const failed = shards.stderr.match(/^quorna_review: shard \d\/2: (?!.*, none skipped, ).*$/gm) || [];
  assert.equal(shards.status, failed.length, shards.stderr);
  assert.equal(shards.stdout, "");
  const merged = runWith(["--out", at("shared"), "--merge", "--exercises", at("merged.json"), a.input, a.missing]);
  assert.deepEqual(written(merged, at("shared"), at("merged.json")), one);
  fs.rmSync(a.root, { recursive: true });
});

test("a failed review is kept as failed and tried again by --resume; progress lines in a log, never a redrawn line", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const input = path.join(root, "in");
  fs.mkdirSync(input);
  fs.writeFileSync(path.join(input, "match.sgf"), MATCH);
  fs.writeFileSync(path.join(input, "missed.psq"), MISSED_WIN);
  const out = path.join(root, "out");
  const failing = runWith(["--out", out, "--analyse", path.join(root, "no-analyser"), input]);
  assert.equal(failing.status, 1);
  assert.equal((failing.stderr.match(/quorna-analyse failed: .*; skipped\n/g) || []).length, 3);
  // A merge says the failures as the run did.
  const merged = runWith(["--out", out, "--merge", input]);
  assert.equal(merged.stderr.replace(/[^\n]*\n$/, ""), failing.stderr.replace(/[^\n]*\n$/, ""));
  assert.equal(merged.stdout, failing.stdout);
  // Three games a third of a second each, one job: lines every 0.1 s.
  const log = path.join(root, "asked.log");
  const resumed = runWith(["--out", out, "--resume", "--jobs", "1", "--progress", "0.1", "--analyse", loggingAnalyser(root, log, 0.35), input]);
  assert.equal(resumed.status, 1, resumed.stderr);   // MATCH's game 2 cannot be read
  assert.equal(fs.readFileSync(log, "utf8").trim().split("\n").length, 3);
  assert.ok(!resumed.stderr.includes("\r"), JSON.stringify(resumed.stderr));
  const lines = resumed.stderr.split("\n").filter((l) => / of 3 games reviewed/.test(l));
  assert.ok(lines.length >= 3, resumed.stderr);
  let before = 0;
  for (const line of lines) {
    const m = line.match(/^quorna_review: (\d) of 3 games reviewed(, [0-9.]+ a (second|minute)(, about \d+ s left)?)?$/);
    assert.ok(m, line);
    assert.ok(Number(m[1]) >= before && (m[2] !== undefined) === (m[1] !== "0"), line);
    before = Number(m[1]);
  }
  assert.match(resumed.stderr, /: 3 games reviewed from 2 files, 1 game skipped, in /);
  // With --progress 0, none.
  assert.ok(!/ of \d+ games reviewed/.test(runWith(["--progress", "0", "--analyse", loggingAnalyser(root, log, 0.35), input]).stderr));
  fs.rmSync(root, { recursive: true });
});

test("usage errors of the jobs, shards and merge: status 2 before any game", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const game = path.join(root, "game.sgf");
  fs.writeFileSync(game, FIVE);
  const out = path.join(root, "out");
  for (const [args, why] of [
    [["--jobs", "0"], "--jobs must be a whole number, 1 or more"],
    [["--jobs", "two"], "--jobs must be a whole number, 1 or more"],
    [["--out", out, "--shard", "3/2"], "--shard must be K/N with K from 1 to N (1/4 is the first share of four)"],
    [["--out", out, "--shard", "0/2"], "--shard must be K/N with K from 1 to N (1/4 is the first share of four)"],
    [["--out", out, "--shard", "1"], "--shard must be K/N with K from 1 to N (1/4 is the first share of four)"],
    [["--shard", "1/2"], "--shard, --merge and --resume need --out, the folder that keeps each game's review"],
    [["--resume"], "--shard, --merge and --resume need --out, the folder that keeps each game's review"],
    [["--merge"], "--shard, --merge and --resume need --out, the folder that keeps each game's review"],
    [["--out", out, "--merge", "--shard", "1/2"], "--merge reviews nothing: it takes no --shard or --resume"],
    [["--out", out, "--shard", "1/2", "--exercises", path.join(root, "x.json")], "--exercises goes with --merge when the games are shared"],
    [["--progress", "-1"], "--progress must be a number of seconds, 0 for none"],
  ]) {
    const result = runWith([...args, game]);
    assert.equal(result.status, 2, args.join(" "));
    assert.equal(result.stderr.split("\n")[0], "quorna_review: " + why);
  }
  assert.deepEqual(fs.readdirSync(root), ["game.sgf"]);
  fs.rmSync(root, { recursive: true });
});

test("a review kept by another version of the tool is not taken: --resume reviews its game again", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = scratch();
  const tool = path.join(root, "tool");
  fs.cpSync(path.join(REPO, "programs"), path.join(tool, "programs"), { recursive: true });
  fs.cpSync(path.join(REPO, "board", "web"), path.join(tool, "board", "web"), { recursive: true });
  const input = path.join(root, "in");
  fs.mkdirSync(input);
  fs.writeFileSync(path.join(input, "match.sgf"), MATCH);
  fs.writeFileSync(path.join(input, "missed.psq"), MISSED_WIN);
  const out = path.join(root, "out");
  const copy = (args) => spawnSync(process.execPath, [path.join(tool, "programs", "quorna_review.mjs"), "--out", out, ...args, input],
    { encoding: "utf8", timeout: 30000, env: { ...process.env, QUORNA_ANALYSE: ANALYSE } });
  copy([]);
  assert.match(copy(["--resume"]).stderr, /: 3 games reviewed \(3 of them already in /);
  // The review's words changed: a newer tool.
  fs.appendFileSync(path.join(tool, "board", "web", "review.js"), "\n// another version\n");
  const newer = copy(["--resume"]);
  assert.match(newer.stderr, /: 3 games reviewed from 2 files, 1 game skipped, in /);
  fs.rmSync(root, { recursive: true });
});
