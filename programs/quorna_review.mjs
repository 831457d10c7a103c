#!/usr/bin/env node
// Reviews an archive of games with quorna-analyse --review: every game of every
// SGF and .psq file named (folders searched through; an SGF collection, as a
// tournament manager writes a match, holds many), each file written again as
// SGF with the review in its comments and move annotations, and a summary per
// player: the moves each made, how many of them were Quorna's own choice, and
// the facts against them (one per episode); with --exercises, the position
// before each of those moves as an exercise, all in one JSON file.
//
//   node programs/quorna_review.mjs [--out DIR] [--analyse COMMAND] [--rule RULE] [--exercises FILE] FILE_OR_FOLDER...
//
// The annotated SGF goes beside each file as NAME.review.sgf, or with --out
// into DIR (a folder's files under their path within it); a collection's games
// go into one collection. Each game is reviewed under the rule its record
// names (freestyle when it names none), or under RULE (freestyle or standard)
// when given. The summary goes to standard output; to standard error, how
// many games each file held and how many of them were reviewed, progress when
// that is a terminal, and each file or game that cannot be read or reviewed,
// with its line, skipped. Exit status 0 when every game was reviewed, 1 when
// some were skipped, 2 on a usage error or when the exercises cannot be written.
// COMMAND (default $QUORNA_ANALYSE, else quorna-analyse) is run once, as a
// child kept open, one game a line.
import fs from "node:fs";
import path from "node:path";
import { parseGames, exportRecord } from "../board/web/records.js";
import { RULES } from "../board/web/rules.js";
import { addTally, agreementOf, annotationsOf, emptyTally, exerciseSet, exercisesOf, reviewOf, tallyGame } from "../board/web/review.js";
import { Analyser, REVIEW_SECONDS } from "../board/web/analyser.js";
import { ChildPipe } from "./child_pipe.mjs";

const USAGE = "usage: quorna_review.mjs [--out DIR] [--analyse COMMAND] [--rule freestyle|standard] [--exercises FILE] FILE_OR_FOLDER...";
const RECORD = /\.(sgf|psq)$/i;
const OUTPUT = /\.review\.sgf$/i;

function parseArguments(argv) {
  const options = { out: null, analyse: process.env.QUORNA_ANALYSE || "quorna-analyse", rule: null, exercises: null, inputs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--out" || a === "--analyse" || a === "--rule" || a === "--exercises") {
      if (i + 1 >= argv.length) throw new Error(a + " needs a value");
      options[a.slice(2)] = argv[++i];
    } else if (a === "-h" || a === "--help") {
      process.stdout.write(USAGE + "\n");
      process.exit(0);
    } else if (a.startsWith("--")) throw new Error("unknown option " + a);
    else options.inputs.push(a);
  }
  if (!options.inputs.length) throw new Error("no files or folders to review");
  if (options.rule !== null && !RULES.includes(options.rule)) throw new Error("--rule must be " + RULES.join(" or "));
  return options;
}

// [{file, under}]: every record named or found in a folder, in name order; under is
// its path within the folder named (its own name for a file named).
function recordsIn(inputs) {
  const found = [];
  const walk = (folder, base) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full, base);
      else if (RECORD.test(entry.name) && !OUTPUT.test(entry.name)) found.push({ file: full, under: path.relative(base, full) });
    }
  };
  for (const input of inputs) {
    let folder = false;
    try {
      folder = fs.statSync(input).isDirectory();
    } catch (e) {
      // named as a file, and reported as one that cannot be read
    }
    if (folder) walk(input, input);
    else found.push({ file: input, under: path.basename(input) });
  }
  return found;
}

// Where a file's review goes, never twice to the same place in one run.
function outputPlace(entry, out, taken) {
  const stem = entry.under.replace(RECORD, "");
  const dir = out || path.dirname(entry.file);
  const base = out ? stem : path.basename(stem);
  let place = path.join(dir, base + ".review.sgf");
  for (let n = 2; taken.has(place); n++) place = path.join(dir, base + "-" + n + ".review.sgf");
  taken.add(place);
  return place;
}

function progress(text) {
  if (process.stderr.isTTY) process.stderr.write("\r\x1b[K" + text);
}

// A line of standard error, the progress line cleared first.
function told(text) {
  progress("");
  process.stderr.write(text + "\n");
}

// "1 game", "70 games".
function counted(n, what, plural = what + "s") {
  return n + " " + (n === 1 ? what : plural);
}

// "12 (30%)": the moves that were Quorna's own choice, and their share.
function agreed(t) {
  return t.agreed + " (" + (t.moves ? Math.round(agreementOf(t) * 100) : 0) + "%)";
}

function summary(players) {
  const head = ["player", "games", "moves", "as Quorna", "missed fives", "missed wins", "wins given", "fours unanswered"];
  const rows = [...players.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([name, t]) => [
    name, t.games, t.moves, agreed(t), t.missed_five, t.missed_win, t.gave_win, t.unanswered_four,
  ].map(String));
  const widths = head.map((h, k) => Math.max(h.length, ...rows.map((r) => r[k].length)));
  const line = (cells) => cells.map((c, k) => (k ? c.padStart(widths[k]) : c.padEnd(widths[k]))).join("  ").trimEnd();
  return [line(head), ...rows.map(line)].join("\n") + "\n";
}

async function main() {
  let options;
  try {
    options = parseArguments(process.argv.slice(2));
  } catch (e) {
    process.stderr.write("quorna_review: " + e.message + "\n" + USAGE + "\n");
    return 2;
  }
  const entries = recordsIn(options.inputs);
  const reviewer = new Analyser(async () => new ChildPipe([...options.analyse.split(" ").filter(Boolean), "--review"]), REVIEW_SECONDS);
  const players = new Map();
  const taken = new Set();
  const skipped = { files: 0, games: 0 };
  const exercises = [];
  let games = 0;
  let files = 0;
  const started = Date.now();
  for (const [k, entry] of entries.entries()) {
    progress("[" + (k + 1) + "/" + entries.length + "] " + entry.file);
    let read;
    try {
      read = parseGames(fs.readFileSync(entry.file, "utf8"), { rule: options.rule });
    } catch (e) {
      told(entry.file + ": " + (e.code ? "cannot be read (" + e.code + ")" : e.message) + "; skipped");
      skipped.files++;
      continue;
    }
    files++;
    // A game's place in a collection, for its messages; none for a file of one game.
    const which = (j) => (read.length > 1 ? "game " + (j + 1) + ": " : "");
    const written = [];
    for (const [j, { record, error }] of read.entries()) {
      if (error) {
        told(entry.file + ": " + which(j) + error.message + "; skipped");
        skipped.games++;
        continue;
      }
      if (read.length > 1) progress("[" + (k + 1) + "/" + entries.length + "] " + entry.file + ", game " + (j + 1) + "/" + read.length);
      let answer;
      try {
        answer = await reviewer.review(record.moves, { setup: record.setup, rule: record.rule });
      } catch (e) {
        told(entry.file + ": " + which(j) + e.message + "; skipped");
        skipped.games++;
        continue;
      }
      const review = reviewOf(answer, record.setup);
      written.push(exportRecord("sgf", { ...record, annotations: annotationsOf(review) }));
      const tally = tallyGame(review);
      const names = [record.black || "(Black, unnamed)", record.white || "(White, unnamed)"];
      for (const exercise of exercisesOf(review, record)) {
        exercises.push({ ...exercise, player: names[exercise.to_move - 1],
          source: { file: entry.file, game: j + 1, move: exercise.source.move } });
      }
      // A program playing itself played one game, not two.
      if (names[0] === names[1]) tally[2].games = 0;
      names.forEach((name, c) => {
        if (!players.has(name)) players.set(name, emptyTally());
        addTally(players.get(name), tally[c + 1]);
      });
      games++;
    }
    told(entry.file + ": " + counted(read.length, "game") + ", " + written.length + " reviewed");
    if (!written.length) continue;
    const place = outputPlace(entry, options.out, taken);
    fs.mkdirSync(path.dirname(place), { recursive: true });
    fs.writeFileSync(place, written.join(""));
  }
  reviewer.close();
  progress("");
  if (options.exercises !== null) {
    const text = JSON.stringify(exerciseSet(exercises), null, 1) + "\n";
    try {
      fs.writeFileSync(options.exercises, text);
    } catch (e) {
      told("quorna_review: " + options.exercises + ": cannot be written (" + (e.code || e.message) + ")");
      return 2;
    }
  }
  process.stdout.write(summary(players));
  const lost = [skipped.files && counted(skipped.files, "file"), skipped.games && counted(skipped.games, "game")].filter(Boolean);
  process.stderr.write("quorna_review: " + counted(games, "game") + " reviewed from " + counted(files, "file") + ", " +
    (lost.length ? lost.join(" and ") : "none") + " skipped, in " + ((Date.now() - started) / 1000).toFixed(1) + " s\n");
  return skipped.files || skipped.games ? 1 : 0;
}

main().then((status) => { process.exitCode = status; });
