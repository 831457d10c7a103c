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
// with its line, skipped. Exit status 0 when every game was reviewed and
// written, 1 when some were skipped or a review could not be written, 2 on a
// usage error or when the exercises cannot be written. COMMAND (default
// $QUORNA_ANALYSE, else quorna-analyse) is run once, as a child kept open, one
// game a line.
//
// An archive may come from anyone, so the tool reads regular files only (a
// FIFO would block it, a device never end), none over MAX_RECORD_BYTES (the
// reader needs some 80 times a file's size in memory), and writes each review
// as a new file renamed into place: a symbolic link at an output's name is
// replaced, never written through. File names are printed escaped, so that
// none can forge a line of the output.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { parseGames, exportRecord } from "../board/web/records.js";
import { RULES } from "../board/web/rules.js";
import { addTally, agreementOf, annotationsOf, emptyTally, exerciseSet, exercisesOf, reviewOf, tallyGame } from "../board/web/review.js";
import { Analyser, REVIEW_SECONDS } from "../board/web/analyser.js";
import { ChildPipe } from "./child_pipe.mjs";

const USAGE = "usage: quorna_review.mjs [--out DIR] [--analyse COMMAND] [--rule freestyle|standard|renju] [--exercises FILE] FILE_OR_FOLDER...";
const RECORD = /\.(sgf|psq)$/i;
const OUTPUT = /\.review\.sgf$/i;
// A game record is a few KB and a match of a thousand games well under a MB;
// a file of 4 MB already takes some 330 MB to read.
const MAX_RECORD_BYTES = 4 * 1024 * 1024;
const CAP_WORDS = "4 MB (" + MAX_RECORD_BYTES + " bytes)";

const HELP = USAGE + `

Reviews every game of every SGF and .psq file named, folders searched through
(symbolic links to folders are not followed), with quorna-analyse --review.
Each file's games are written again as SGF with the review in them, as
NAME.review.sgf beside the file, or with --out into DIR (a folder's files under
their path within it). A table per player goes to standard output; what each
file held, and each file or game skipped with the reason, to standard error.

  --out DIR          write the reviews into DIR (made when missing; a file of
                     that name is a usage error)
  --analyse COMMAND  the analyser (default $QUORNA_ANALYSE, else quorna-analyse)
  --rule RULE        review every game under RULE, freestyle, standard or renju
  --exercises FILE   write an exercise for each mistake to FILE, as JSON

Only regular files are read, or symbolic links to them: a FIFO, a device, a
socket or a link to one is skipped, and so is a file over ${CAP_WORDS};
split a bigger collection. A review is written as a new file and renamed into
place: a file of its name is replaced, and so is a symbolic link (the link
itself, never the file it points to); a folder or other special file of its
name is left alone and the review not written. Under --out, a symbolic link in
place of a subfolder is not followed. Control characters in file and player
names are printed escaped (\\n, \\u001b; a backslash as \\\\).

Exit status: 0 when every game was reviewed and written; 1 when some file or
game was skipped or some review could not be written (the others are done all
the same); 2 on a usage error, before any game, or when the exercises file
cannot be written.
`;

function parseArguments(argv) {
  const options = { out: null, analyse: process.env.QUORNA_ANALYSE || "quorna-analyse", rule: null, exercises: null, inputs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--out" || a === "--analyse" || a === "--rule" || a === "--exercises") {
      if (i + 1 >= argv.length) throw new Error(a + " needs a value");
      options[a.slice(2)] = argv[++i];
    } else if (a === "-h" || a === "--help") {
      process.stdout.write(HELP);
      process.exit(0);
    } else if (a.startsWith("--")) throw new Error("unknown option " + shown(a));
    else options.inputs.push(a);
  }
  if (!options.inputs.length) throw new Error("no files or folders to review");
  if (options.rule !== null && !RULES.includes(options.rule)) throw new Error("--rule must be " + RULES.join(" or "));
  return options;
}

// [{file, under}]: every record named or found in a folder, in name order; under is
// its path within the folder named (its own name for a file named). A folder
// that cannot be listed is an entry with its error, to be told in its turn.
// Whatever is named like a record is an entry, regular file or not, so that
// what is skipped is said; a symbolic link is not a folder here, which keeps
// the walk inside the folders named and out of loops.
function recordsIn(inputs) {
  const found = [];
  const walk = (folder, base) => {
    let entries;
    try {
      entries = fs.readdirSync(folder, { withFileTypes: true });
    } catch (e) {
      found.push({ file: folder, under: path.relative(base, folder), error: "the folder cannot be read (" + (e.code || e.message) + ")" });
      return;
    }
    for (const entry of entries.sort((a, b) => (a.name < b.name ? -1 : 1))) {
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

// Why a file is not read, or null: it is a regular file (or a link to one)
// of at most MAX_RECORD_BYTES.
function refusal(own, stats) {
  const link = own.isSymbolicLink() ? "a symbolic link to " : "";
  if (!stats.isFile()) return "is " + link + kindOf(stats) + ", not a regular file";
  if (stats.size > MAX_RECORD_BYTES) return "is " + stats.size + " bytes, over the " + CAP_WORDS + " a record file may have";
  return null;
}

function kindOf(stats) {
  if (stats.isDirectory()) return "a folder";
  if (stats.isFIFO()) return "a FIFO";
  if (stats.isSocket()) return "a socket";
  if (stats.isCharacterDevice()) return "a character device";
  if (stats.isBlockDevice()) return "a block device";
  return "a special file";
}

// What the tool declines to read or write, said in words.
class Refused extends Error {}

// A record file's text. Looked at before it is opened, since opening a FIFO
// waits for a writer; opened without waiting all the same, and looked at
// again through the open file, in case it was swapped in between; read no
// further than the cap, whatever size it claims (a /proc file says 0).
function readRecordFile(file) {
  const own = fs.lstatSync(file);
  const why = refusal(own, own.isSymbolicLink() ? fs.statSync(file) : own);
  if (why) throw new Refused(why);
  const fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  try {
    const now = refusal(own, fs.fstatSync(fd));
    if (now) throw new Refused(now);
    // Room for the size it claims and a byte more, to see it end; grown when it lies.
    let buffer = Buffer.alloc(Math.min(fs.fstatSync(fd).size, MAX_RECORD_BYTES) + 1);
    let length = 0;
    for (let n; (n = fs.readSync(fd, buffer, length, buffer.length - length, null)) > 0;) {
      length += n;
      if (length > MAX_RECORD_BYTES) throw new Refused("is over the " + CAP_WORDS + " a record file may have");
      if (length === buffer.length) {
        const more = Buffer.alloc(Math.min(2 * buffer.length + 4096, MAX_RECORD_BYTES + 1));
        buffer.copy(more);
        buffer = more;
      }
    }
    return buffer.toString("utf8", 0, length);
  } finally {
    fs.closeSync(fd);
  }
}

// Writes text at place as a new file: into a temporary file of place's folder,
// made by this call alone (an exclusive create follows no link), then renamed
// over place. A file or a symbolic link of that name is replaced itself (a
// link's target is never touched, so nothing outside the folder is written);
// anything else there (a folder, a FIFO...) is left alone and said.
function writeFresh(place, text) {
  let there = null;
  try {
    there = fs.lstatSync(place);
  } catch (e) {
    if (e.code !== "ENOENT") throw e;
  }
  if (there && !there.isFile() && !there.isSymbolicLink()) throw new Refused(shown(place) + " is " + kindOf(there) + ", not a file; left alone");
  // Its own short name, so that a long name's review fails at the rename, not
  // here; .tmp, so that no later run takes it for a record.
  const temporary = path.join(path.dirname(place), ".quorna_review-" + process.pid + "-" + crypto.randomBytes(6).toString("hex") + ".tmp");
  const fd = fs.openSync(temporary, "wx");
  try {
    try {
      fs.writeSync(fd, text);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, place);
  } catch (e) {
    fs.rmSync(temporary, { force: true });
    throw e;
  }
}

// Makes folder's subfolders below out as needed, each a real folder: a
// symbolic link there (planted, or left by someone) would take the review
// outside out, so it is refused rather than followed.
function folderWithin(out, folder) {
  let here = out;
  for (const part of path.relative(out, folder).split(path.sep).filter(Boolean)) {
    here = path.join(here, part);
    let stats;
    try {
      stats = fs.lstatSync(here);
    } catch (e) {
      if (e.code !== "ENOENT") throw e;
      fs.mkdirSync(here);
      stats = fs.lstatSync(here);
    }
    if (stats.isSymbolicLink()) throw new Refused(shown(here) + " is a symbolic link, not followed");
    if (!stats.isDirectory()) throw new Refused(shown(here) + " is " + (stats.isFile() ? "a file" : kindOf(stats)) + ", not a folder");
  }
}

// A file name (or a player's) as printed: control characters, which could end
// a line and forge the next or drive the terminal, and those that reorder
// text, as JSON writes them; a backslash doubled, so that no name reads as
// another's escape.
function shown(name) {
  return String(name).replace(/[\\\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g, (c) => {
    const named = { "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t" }[c];
    return named || "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0");
  });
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
  // Quorna has no opinion off 20 by 20: a player of such games only is not judged.
  const share = agreementOf(t);
  return share === null ? (t.moves ? "-" : "0 (0%)") : t.agreed + " (" + Math.round(share * 100) + "%)";
}

function summary(players) {
  const head = ["player", "games", "moves", "as Quorna", "missed fives", "missed wins", "wins given", "fours unanswered"];
  const rows = [...players.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([name, t]) => [
    shown(name), t.games, t.moves, agreed(t), t.missed_five, t.missed_win, t.gave_win, t.unanswered_four,
  ].map(String));
  const widths = head.map((h, k) => Math.max(h.length, ...rows.map((r) => r[k].length)));
  const line = (cells) => cells.map((c, k) => (k ? c.padStart(widths[k]) : c.padEnd(widths[k]))).join("  ").trimEnd();
  return [line(head), ...rows.map(line)].join("\n") + "\n";
}

// The folder --out names, made when missing, before any game: naming a file
// there is a usage error, not a failure at the first review.
function outFolder(out) {
  try {
    fs.mkdirSync(out, { recursive: true });
  } catch (e) {
    // said below from what is there, when something is
  }
  let stats;
  try {
    stats = fs.statSync(out);
  } catch (e) {
    throw new Error("--out " + shown(out) + ": the folder cannot be made (" + (e.code || e.message) + ")");
  }
  if (!stats.isDirectory()) throw new Error("--out " + shown(out) + " is " + (stats.isFile() ? "a file" : kindOf(stats)) + ", not a folder");
}

async function main() {
  let options;
  try {
    options = parseArguments(process.argv.slice(2));
    if (options.out !== null) outFolder(options.out);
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
  let unwritten = 0;
  const started = Date.now();
  for (const [k, entry] of entries.entries()) {
    const name = shown(entry.file);
    progress("[" + (k + 1) + "/" + entries.length + "] " + name);
    let read;
    try {
      if (entry.error) throw new Refused(entry.error);
      read = parseGames(readRecordFile(entry.file), { rule: options.rule });
    } catch (e) {
      told(name + ": " + (e instanceof Refused ? e.message : e.code ? "cannot be read (" + e.code + ")" : e.message) + "; skipped");
      skipped.files++;
      continue;
    }
    files++;
    // A game's place in a collection, for its messages; none for a file of one game.
    const which = (j) => (read.length > 1 ? "game " + (j + 1) + ": " : "");
    const written = [];
    for (const [j, { record, error }] of read.entries()) {
      if (error) {
        told(name + ": " + which(j) + error.message + "; skipped");
        skipped.games++;
        continue;
      }
      if (read.length > 1) progress("[" + (k + 1) + "/" + entries.length + "] " + name + ", game " + (j + 1) + "/" + read.length);
      let answer;
      try {
        answer = await reviewer.review(record.moves, { setup: record.setup, rule: record.rule, size: record.size });
      } catch (e) {
        told(name + ": " + which(j) + e.message + "; skipped");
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
    told(name + ": " + counted(read.length, "game") + ", " + written.length + " reviewed");
    if (!written.length) continue;
    const place = outputPlace(entry, options.out, taken);
    // A review that cannot be written is said and the run goes on: the
    // others, and the summary, are worth having all the same.
    try {
      if (options.out !== null) folderWithin(options.out, path.dirname(place));
      writeFresh(place, written.join(""));
    } catch (e) {
      told(name + ": review not written: " + (e instanceof Refused ? e.message : shown(place) + " cannot be written (" + (e.code || e.message) + ")"));
      unwritten++;
    }
  }
  reviewer.close();
  progress("");
  if (options.exercises !== null) {
    const text = JSON.stringify(exerciseSet(exercises), null, 1) + "\n";
    try {
      fs.writeFileSync(options.exercises, text);
    } catch (e) {
      told("quorna_review: " + shown(options.exercises) + ": cannot be written (" + (e.code || e.message) + ")");
      return 2;
    }
  }
  process.stdout.write(summary(players));
  const lost = [skipped.files && counted(skipped.files, "file"), skipped.games && counted(skipped.games, "game")].filter(Boolean);
  process.stderr.write("quorna_review: " + counted(games, "game") + " reviewed from " + counted(files, "file") + ", " +
    (lost.length ? lost.join(" and ") : "none") + " skipped, " + (unwritten ? counted(unwritten, "review") + " not written, " : "") +
    "in " + ((Date.now() - started) / 1000).toFixed(1) + " s\n");
  return skipped.files || skipped.games || unwritten ? 1 : 0;
}

main().then((status) => { process.exitCode = status; });
