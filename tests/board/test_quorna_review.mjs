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

// The summary's rows by player: {name: [games, moves, ...]}.
function rowsOf(stdout) {
  return Object.fromEntries(stdout.trim().split("\n").slice(1).map((l) => {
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
  // (19,0 gave the win), Cy 4 (19,0 gave it again, 19,19 left the four).
  // No column averages anything: counts, and the moves that were Quorna's choice.
  const rows = rowsOf(result.stdout);
  assert.match(result.stdout, /^player +games +moves +as Quorna +missed fives +missed wins +wins given +fours unanswered\n/);
  assert.deepEqual(Object.keys(rows), ["Ann", "Bo", "Cy"]);
  assert.deepEqual([rows.Ann[0], rows.Ann[1], rows.Ann[4]], ["2", "9", "1"]);
  assert.deepEqual([rows.Bo[0], rows.Bo[1], rows.Bo[5]], ["1", "3", "1"]);
  assert.deepEqual(rows.Cy.slice(3), ["0", "0", "1", "1"]);
  for (const row of Object.values(rows)) {
    const [, agreed, share] = row[2].match(/^(\d+) \((\d+)%\)$/);
    assert.equal(Number(share), Math.round((100 * Number(agreed)) / Number(row[1])));
  }
  // The exercises: the position before each of those moves, in the order
  // the files were read. The missed win's position is its first six moves.
  // Cy's 19,19 is none: Black's four on 5..8,10 is open at both ends, no
  // move saved the game there, which 19,0 had lost.
  const exercises = exercisesFromText(fs.readFileSync(exercisesFile, "utf8"));
  const missedFile = path.join(root, "in", "missed.psq");
  const fiveFile = path.join(root, "in", "round2", "five.sgf");
  assert.deepEqual(exercises.map((e) => [e.player, e.kind, e.to_move, e.moves.length, e.length, e.source]), [
    ["Bo", "gave_win", 2, 5, 2, { file: missedFile, game: 1, move: 6 }],
    ["Ann", "missed_win", 1, 6, 2, { file: missedFile, game: 1, move: 7 }],
    ["Cy", "gave_win", 2, 5, 2, { file: fiveFile, game: 1, move: 6 }],
  ]);
  assert.deepEqual(exercises[1].moves, [[5, 10], [0, 0], [6, 10], [0, 19], [7, 10], [19, 0]]);
  assert.deepEqual([exercises[1].setup, exercises[1].rule, exercises[1].by, exercises[1].played], [0, "freestyle", "fours", [1, 1]]);
  assert.deepEqual(exercises[1].line, [[4, 10], [3, 10], [8, 10]]);
  const written = fs.readdirSync(path.join(root, "out"), { recursive: true }).sort();
  assert.deepEqual(written, ["missed.review.sgf", "round2", path.join("round2", "five.review.sgf")]);
  // The five keeps its comment and its variation; each move carries its value.
  const five = fs.readFileSync(path.join(root, "out", "round2", "five.review.sgf"), "utf8");
  const record = parseRecord(five);
  assert.match(record.comments[1], /^Mine\.\n\nQuorna's review: Black played 5,10/);
  assert.equal(record.sgf.tree.children.length, 2);
  assert.deepEqual(record.sgf.tree.children[0].nodes[0].TE, ["1"]);
  const missed = parseRecord(fs.readFileSync(path.join(root, "out", "missed.review.sgf"), "utf8"));
  assert.equal(missed.sgf.tree.nodes[7].BM[0], "2");
  assert.match(missed.comments[7], /let it go\. The forced line: 4,10 3,10 8,10\./);
  fs.rmSync(root, { recursive: true });
});

test("beside the files by default; no progress when standard error is no terminal; usage errors", { skip: !ANALYSE && "set QUORNA_ANALYSE" }, () => {
  const root = archive();
  const file = path.join(root, "in", "missed.psq");
  const result = run([file]);
  assert.equal(result.status, 0, result.stderr);
  assert.ok(fs.existsSync(path.join(root, "in", "missed.review.sgf")));
  assert.ok(!result.stderr.includes("\r"), "no progress line into a pipe");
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
