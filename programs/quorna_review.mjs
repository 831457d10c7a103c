#!/usr/bin/env node
// Reviews an archive of games with quorna-analyse --review: every game of every
// SGF and .psq file named (folders searched through; an SGF collection, as a
// tournament manager writes a match, holds many), each file written again as
// SGF with the review in its comments and move annotations, and a summary per
// player: the moves each made, how many of them were Quorna's own choice, and
// the mistakes proved against them (one per episode), with each game's
// moments as counted; with --exercises, the position before each of those
// moves that has a proved answer as an exercise (one per position, with
// every game it came from), all in one JSON file.
//
//   node programs/quorna_review.mjs [--out DIR] [--analyse COMMAND] [--rule RULE] [--exercises FILE]
//     [--jobs N] [--shard K/N | --merge] [--resume] [--progress SECONDS] FILE_OR_FOLDER...
//
// The annotated SGF goes beside each file as NAME.review.sgf, or with --out
// into DIR (a folder's files under their path within it); a collection's games
// go into one collection. Each game is reviewed under the rule its record
// names (freestyle when it names none), or under RULE (freestyle, standard or renju)
// when given. The summary goes to standard output; to standard error, how
// many games each file held and how many of them were reviewed, progress, and
// each file or game that cannot be read or reviewed, with its line, skipped.
// Exit status 0 when every game was reviewed and written, 1 when some were
// skipped or a review could not be written, 2 on a usage error or when the
// exercises cannot be written. COMMAND (default $QUORNA_ANALYSE, else
// quorna-analyse) is run as N children kept open (N the machine's cores by
// default), one game a line; the games' order alone orders what is written.
//
// Under --out each game's review is also kept on its own in DIR/.quorna-review
// (named by the game's key: its review's place within DIR and its number in
// the file), so that --resume takes the games reviewed already, --shard K/N
// reviews the Kth of N shares of the games (a share by a hash of the key, the
// same on every machine) and --merge writes the reviews and the summary from
// the shares, exactly as one run would.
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
import { fileURLToPath } from "node:url";
import { parseGames, exportRecord, MAX_RECORD_BYTES, RECORD_CAP_WORDS } from "../board/web/records.js";
import { RULES } from "../board/web/rules.js";
import { addTally, agreementOf, annotationsOf, askReview, emptyTally, exerciseSet, exercisesOf, mistakeOf, reviewOf, tallyGame,
  uniqueExercises } from "../board/web/review.js";
import { FACT_KINDS, MISTAKE_KINDS, kindWords } from "../board/web/fact_words.js";
import { Analyser, REVIEW_SECONDS } from "../board/web/analyser.js";
import { ChildPipe } from "./child_pipe.mjs";
import { defaultJobs, parseShard, Pool, Progress, shardOf, wholeNumber } from "./review_jobs.mjs";

const USAGE = "usage: quorna_review.mjs [--out DIR] [--analyse COMMAND] [--rule freestyle|standard|renju] [--exercises FILE]\n" +
  "         [--jobs N] [--shard K/N | --merge] [--resume] [--progress SECONDS] FILE_OR_FOLDER...";
const RECORD = /\.(sgf|psq)$/i;
const OUTPUT = /\.review\.sgf$/i;
const CAP_WORDS = RECORD_CAP_WORDS;
// Under --out: each game's review kept on its own, and each shard's account.
const KEPT = ".quorna-review";
const GAME_FORMAT = "quorna-review-game";
const SHARD_FORMAT = "quorna-review-shard";
// 2: a kept review holds the game's moments as counted.
const KEPT_VERSION = 2;
// A line of progress every this many seconds when standard error is no terminal.
const PROGRESS_SECONDS = 5;
// Games started ahead of the one whose file is written next, per job: enough
// to keep every analyser busy behind a long game.
const AHEAD_PER_JOB = 8;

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
  --exercises FILE   write an exercise for each mistake with a proved answer
                     to FILE, as JSON (a position met twice is one exercise)
  --jobs N           review N games at once, each with its own analyser
                     (default: the machine's cores, here ${defaultJobs()}); what is
                     written is the same whatever N
  --shard K/N        review only the Kth of N shares of the games (1/4 is the
                     first of four), into --out, for N machines or jobs of a
                     scheduler; the share of a game is fixed by its file's
                     path within the archive and its place in the file
  --merge            write the reviews, the summary and the exercises from
                     what the shards left in --out, reviewing nothing: the
                     same files and summary as one run over the archive
  --resume           review only the games that --out has no review of yet
                     (those of a run cut short, or another share's)
  --progress SECONDS when standard error is no terminal, a line of progress
                     every SECONDS while the run lasts (default ${PROGRESS_SECONDS}; 0 for
                     none): the games done of all, the rate and the time
                     left; on a terminal, one line redrawn in place

Only regular files are read, or symbolic links to them: a FIFO, a device, a
socket or a link to one is skipped, and so is a file over ${CAP_WORDS};
split a bigger collection. A review is written as a new file and renamed into
place: a file of its name is replaced, and so is a symbolic link (the link
itself, never the file it points to); a folder or other special file of its
name is left alone and the review not written. Under --out, a symbolic link in
place of a subfolder is not followed. Control characters in file and player
names are printed escaped (\\n, \\u001b; a backslash as \\\\).

--shard, --merge and --resume need --out: the folder keeps each game's review
in DIR/${KEPT}, written when the game is done, and a shard's account of
its run. A shard writes no review file and no summary; --merge does, given the
same files or folders (and --rule) as the shards.

Exit status: 0 when every game was reviewed and written; 1 when some file or
game was skipped or some review could not be written (the others are done all
the same); 2 on a usage error, before any game, or when the exercises file
cannot be written.
`;

const VALUED = ["--out", "--analyse", "--rule", "--exercises", "--jobs", "--shard", "--progress"];
const FLAGS = ["--merge", "--resume"];

function parseArguments(argv) {
  const options = { out: null, analyse: process.env.QUORNA_ANALYSE || "quorna-analyse", rule: null, exercises: null,
    jobs: null, shard: null, merge: false, resume: false, progress: null, inputs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (VALUED.includes(a)) {
      if (i + 1 >= argv.length) throw new Error(a + " needs a value");
      options[a.slice(2)] = argv[++i];
    } else if (FLAGS.includes(a)) {
      options[a.slice(2)] = true;
    } else if (a === "-h" || a === "--help") {
      process.stdout.write(HELP);
      process.exit(0);
    } else if (a.startsWith("--")) throw new Error("unknown option " + shown(a));
    else options.inputs.push(a);
  }
  if (!options.inputs.length) throw new Error("no files or folders to review");
  if (options.rule !== null && !RULES.includes(options.rule)) throw new Error("--rule must be " + RULES.join(" or "));
  if (options.jobs === null) options.jobs = defaultJobs();
  else if ((options.jobs = wholeNumber(options.jobs)) === null) throw new Error("--jobs must be a whole number, 1 or more");
  if (options.shard !== null && (options.shard = parseShard(options.shard)) === null) {
    throw new Error("--shard must be K/N with K from 1 to N (1/4 is the first share of four)");
  }
  if (options.progress === null) options.progress = PROGRESS_SECONDS;
  else if (!/^[0-9]+(\.[0-9]+)?$/.test(options.progress)) throw new Error("--progress must be a number of seconds, 0 for none");
  else options.progress = Number(options.progress);
  if (options.out === null && (options.shard || options.merge || options.resume)) {
    throw new Error("--shard, --merge and --resume need --out, the folder that keeps each game's review");
  }
  if (options.merge && (options.shard || options.resume)) throw new Error("--merge reviews nothing: it takes no --shard or --resume");
  // A shard holds only its share's exercises; --merge writes them all.
  if (options.exercises !== null && options.shard && options.shard.count > 1) throw new Error("--exercises goes with --merge when the games are shared");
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

// The table per player, then, for a teacher, each game's moments as they
// were counted: the move, its player and its mistakes (those a search's
// bound left unsettled said so, and counted apart).
function summary(players, games) {
  const head = ["player", "games", "moves", "as Quorna", ...MISTAKE_KINDS.map((k) => FACT_KINDS[k].column), "not settled"];
  const rows = [...players.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([name, t]) => [
    shown(name), t.games, t.moves, agreed(t), ...MISTAKE_KINDS.map((k) => t[k]), t.unsettled,
  ].map(String));
  const widths = head.map((h, k) => Math.max(h.length, ...rows.map((r) => r[k].length)));
  const line = (cells) => cells.map((c, k) => (k ? c.padStart(widths[k]) : c.padEnd(widths[k]))).join("  ").trimEnd();
  const table = [line(head), ...rows.map(line)].join("\n") + "\n";
  if (!games.length) return table;
  return table + "\nMoments counted, per game:\n" + games.map((g) => g.where + " (" + shown(g.names[0]) + " against " +
    shown(g.names[1]) + "): " + (g.moments.length ? g.moments.map((m) => "move " + m.move + " " + shown(g.names[m.colour - 1]) +
    " " + m.kinds.map(kindWords).join(", ") + (m.sure ? "" : " (not settled)")).join("; ") : "no mistake proved")).join("\n") + "\n";
}

// The moments of a review as the tally counts them, numbered as the page numbers moves.
function momentsCounted(review) {
  const setup = review.plies.filter((p) => p.setup).length;
  return review.moments.map((m) => ({ move: m.index + 1 - setup, colour: review.plies[m.index].colour,
    kinds: mistakeOf(review.plies[m.index], review.plies).kinds, sure: m.sure !== false }));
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

// A file's problem said in words: a refusal as it stands, a system error by its code.
function readProblem(e) {
  return e instanceof Refused ? e.message : e.code ? "cannot be read (" + e.code + ")" : e.message;
}

const sha256 = (text) => crypto.createHash("sha256").update(text).digest("hex");

// The tool's own modules (its folder's and the page's it is built on), hashed:
// a review kept by another version of the tool, worded or tallied otherwise,
// is not taken for this one's.
function toolDigest() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const hash = crypto.createHash("sha256");
  for (const folder of [here, path.join(here, "..", "board", "web")]) {
    for (const name of fs.readdirSync(folder).filter((n) => /\.m?js$/.test(n)).sort()) {
      hash.update(name + "\n").update(fs.readFileSync(path.join(folder, name)));
    }
  }
  return hash.digest("hex");
}

// The archive as every run over it sees it, before any game is reviewed: each
// record file found, in order, with its text, its review's place, and for each
// of its games its key, a digest of the game as read, or why it cannot be read.
// A game's key is its review's place within --out and its number in the file
// ("round2/five.review.sgf#1"): the same on every machine that names the same
// folders, and never another game's, so that the shards and a merge agree on
// each game's share and on where its review goes. A place is taken by every
// file with a game to review, in order, whatever its reviews come to.
function catalogue(entries, options) {
  const taken = new Set();
  const tool = toolDigest();
  const within = (place) => (options.out !== null ? path.relative(options.out, place).split(path.sep).join("/") : place);
  return entries.map((entry) => {
    const item = { entry, name: shown(entry.file), error: null, key: entry.under + "#0", text: null, place: null, games: [] };
    let read;
    try {
      if (entry.error) throw new Refused(entry.error);
      item.text = readRecordFile(entry.file);
      read = parseGames(item.text, { rule: options.rule });
    } catch (e) {
      item.error = readProblem(e);
      item.text = null;
      return item;
    }
    if (read.some((g) => g.record)) item.place = outputPlace(entry, options.out, taken);
    const base = item.place !== null ? within(item.place) : entry.under;
    item.games = read.map(({ record, error }, j) => ({
      key: base + "#" + (j + 1),
      digest: record ? sha256(tool + "\n" + JSON.stringify(record)) : null,
      error: error ? error.message : null,
    }));
    return item;
  });
}

// Where a game's review is kept under --out: named by its key's hash, which
// any file system takes whatever the key holds.
function keptPlace(out, key) {
  return path.join(out, KEPT, sha256(key).slice(0, 40) + ".json");
}

const isCount = (n) => Number.isInteger(n) && n >= 0;
const isTally = (t) => t !== null && typeof t === "object" && Object.keys(emptyTally()).every((k) => isCount(t[k]));

// The review kept of a game with this key and digest, or null when there is
// none, it is of another game (or of this one as it read before), or it is
// not one this tool wrote. Only a regular file is read, never through a link.
function keptReview(out, key, digest) {
  const place = keptPlace(out, key);
  let kept;
  try {
    if (!fs.lstatSync(place).isFile()) return null;
    kept = JSON.parse(readRecordFile(place));
  } catch (e) {
    return null;
  }
  if (!kept || kept.format !== GAME_FORMAT || kept.version !== KEPT_VERSION || kept.key !== key || kept.digest !== digest) return null;
  if (typeof kept.error === "string") return kept;
  const named = typeof kept.black === "string" && typeof kept.white === "string";
  const tallied = Array.isArray(kept.tally) && kept.tally.length === 2 && kept.tally.every(isTally);
  const exercised = Array.isArray(kept.exercises) && kept.exercises.every((e) => e && typeof e === "object" && e.source && isCount(e.source.move));
  const counted = Array.isArray(kept.moments) && kept.moments.every((m) => m && isCount(m.move) && (m.colour === 1 || m.colour === 2) &&
    Array.isArray(m.kinds) && m.kinds.every((k) => typeof k === "string") && typeof m.sure === "boolean");
  return named && typeof kept.sgf === "string" && tallied && exercised && counted ? kept : null;
}

// Keeps a game's review under --out, as every output is written: afresh, then
// renamed into place, so that a review kept is a review whole.
function keep(out, review) {
  folderWithin(out, path.join(out, KEPT));
  writeFresh(keptPlace(out, review.key), JSON.stringify({ format: GAME_FORMAT, version: KEPT_VERSION, ...review }) + "\n");
}

// A game's review as the run writes it, and as it is kept: the game as SGF with
// the review in it, its players, their tallies and the exercises of its
// mistakes (their source's file is added by whoever names the file); or the
// reason it could not be reviewed.
async function reviewGame(analyser, record, game) {
  const { key, digest } = game;
  let answer;
  try {
    answer = await askReview(analyser, record.moves, { setup: record.setup, first: record.first, rule: record.rule, size: record.size });
  } catch (e) {
    return { key, digest, error: e.message };
  }
  const review = reviewOf(answer, record.setup);
  const tally = tallyGame(review);
  const names = [record.black || "(Black, unnamed)", record.white || "(White, unnamed)"];
  // A program playing itself played one game, not two.
  if (names[0] === names[1]) tally[2].games = 0;
  return {
    key, digest, black: names[0], white: names[1],
    sgf: exportRecord("sgf", { ...record, annotations: annotationsOf(review) }),
    tally: [tally[1], tally[2]],
    exercises: exercisesOf(review, record).map((exercise) => ({ ...exercise, player: names[exercise.to_move - 1] })),
    moments: momentsCounted(review),
  };
}

// The accounts the shards left in --out: [{index, count, archive}], by shard.
function shardAccounts(out) {
  let names;
  try {
    names = fs.readdirSync(path.join(out, KEPT));
  } catch (e) {
    return [];
  }
  const accounts = [];
  for (const name of names.filter((n) => /^shard-[0-9]+-of-[0-9]+\.json$/.test(n)).sort()) {
    try {
      const place = path.join(out, KEPT, name);
      if (!fs.lstatSync(place).isFile()) continue;
      const account = JSON.parse(readRecordFile(place));
      if (account && account.format === SHARD_FORMAT && account.version === KEPT_VERSION) accounts.push(account);
    } catch (e) {
      // not an account of ours: nothing to say of it
    }
  }
  return accounts.sort((a, b) => a.count - b.count || a.index - b.index);
}

// Why some games have no review in --out, from the shards' accounts.
function missingWhy(accounts, archive) {
  if (!accounts.length) return "no shard has finished there";
  const words = [];
  const counts = new Set(accounts.map((a) => a.count));
  for (const count of counts) {
    const done = new Set(accounts.filter((a) => a.count === count).map((a) => a.index));
    const absent = Array.from({ length: count }, (_, i) => i + 1).filter((k) => !done.has(k));
    if (absent.length) words.push("shard " + absent.map((k) => k + "/" + count).join(", ") + " has not finished there");
  }
  const other = accounts.filter((a) => a.archive !== archive);
  if (other.length) words.push("shard " + other.map((a) => a.index + "/" + a.count).join(", ") + " reviewed other games, under another rule or with another version of this tool");
  return words.join("; ") || "their reviews were cut short";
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
  const begun = Date.now();
  const items = catalogue(recordsIn(options.inputs), options);
  const { out, shard } = options;
  // A shard of several reviews its share and keeps it; the merge, or a run
  // of one, writes the files and the summary.
  const sharded = shard !== null && shard.count > 1;
  const mine = (key) => !sharded || shardOf(key, shard.count) === shard.index;
  const archive = sha256(items.map((item) => item.games.map((g) => g.key + " " + g.digest).join("\n")).join("\n"));
  const total = items.reduce((n, item) => n + item.games.filter((g) => !g.error && mine(g.key)).length, 0);
  const progress = new Progress({ stream: process.stderr, total, every: options.merge ? 0 : options.progress,
    label: "quorna_review" + (sharded ? ": shard " + shard.index + "/" + shard.count : "") });
  const told = (text) => progress.told(text);
  const pool = new Pool(options.jobs, () => new Analyser(async () => new ChildPipe([...options.analyse.split(" ").filter(Boolean), "--review"]), REVIEW_SECONDS));
  const players = new Map();
  const skipped = { files: 0, games: 0 };
  const exercises = [];
  const reviewed = [];
  let games = 0;
  let files = 0;
  let unwritten = 0;
  let kept = 0;
  let missing = 0;
  let unkept = null;

  // A game's review, from --out when it is there to take, else from an analyser
  // of the pool; null for another shard's game.
  const reviewFor = async (record, game) => {
    if (!mine(game.key)) return null;
    if (game.error) return { error: game.error };
    if (options.merge || options.resume) {
      const found = keptReview(out, game.key, game.digest);
      // A review that failed is tried again by a run that reviews.
      if (found && (options.merge || found.error === undefined)) {
        progress.finished(false);
        return { ...found, kept: true };
      }
      if (options.merge) {
        progress.finished(false);
        return { missing: true };
      }
    }
    const review = await pool.run((analyser) => reviewGame(analyser, record, game));
    if (out !== null) {
      try {
        keep(out, review);
      } catch (e) {
        review.unkept = e instanceof Refused ? e.message : shown(keptPlace(out, review.key)) + " cannot be written (" + (e.code || e.message) + ")";
      }
    }
    progress.finished(true);
    return review;
  };
  // A file's games set going: its reviews, in the file's order.
  const start = (item) => {
    if (item.error) return { item, reviews: [] };
    const read = item.games.some((g) => !g.error && mine(g.key)) ? parseGames(item.text, { rule: options.rule }) : [];
    return { item, reviews: item.games.map((game, j) => reviewFor(read[j] && read[j].record, game)) };
  };
  // A file's reviews, in the order of the files, whatever the order they came in.
  const finish = ({ item, reviews }) => {
    const { entry, name } = item;
    if (item.error) {
      if (!mine(item.key)) return;
      told(name + ": " + item.error + "; skipped");
      skipped.files++;
      return;
    }
    files++;
    // A game's place in a collection, for its messages; none for a file of one game.
    const which = (j) => (item.games.length > 1 ? "game " + (j + 1) + ": " : "");
    const written = [];
    for (const [j, review] of reviews.entries()) {
      if (review === null) continue;
      if (review.missing || review.error !== undefined) {
        told(name + ": " + which(j) + (review.missing ? "no review of it in " + shown(out) : review.error) + "; skipped");
        skipped.games++;
        if (review.missing) missing++;
        continue;
      }
      if (review.unkept) {
        // Its shard's review lost is a review not written; a run that writes
        // the files has it all the same, and only --resume would miss it.
        if (sharded) {
          told(name + ": " + which(j) + "review not written: " + review.unkept);
          unwritten++;
        } else unkept ??= review.unkept;
      }
      if (review.kept) kept++;
      written.push(review.sgf);
      reviewed.push({ where: name + (item.games.length > 1 ? ", game " + (j + 1) : ""), names: [review.black, review.white],
        moments: review.moments });
      for (const exercise of review.exercises) {
        exercises.push({ ...exercise, source: { file: entry.file, game: j + 1, move: exercise.source.move, player: exercise.player } });
      }
      [review.black, review.white].forEach((player, c) => {
        if (!players.has(player)) players.set(player, emptyTally());
        addTally(players.get(player), review.tally[c]);
      });
      games++;
    }
    if (sharded) return;
    told(name + ": " + counted(item.games.length, "game") + ", " + written.length + " reviewed");
    if (!written.length) return;
    // A review that cannot be written is said and the run goes on: the
    // others, and the summary, are worth having all the same.
    try {
      if (out !== null) folderWithin(out, path.dirname(item.place));
      writeFresh(item.place, written.join(""));
    } catch (e) {
      told(name + ": review not written: " + (e instanceof Refused ? e.message : shown(item.place) + " cannot be written (" + (e.code || e.message) + ")"));
      unwritten++;
    }
  };

  // Files are set going ahead of the one written next, up to a number of
  // games, so that a long game holds up the writing, never the analysers.
  const ahead = options.jobs * AHEAD_PER_JOB;
  const going = [];
  let next = 0;
  let pending = 0;
  const fill = () => {
    while (next < items.length && (pending < ahead || !going.length)) {
      const started = start(items[next++]);
      pending += started.reviews.length;
      going.push(started);
    }
  };
  for (let k = 0; fill(), going.length; k++) {
    const started = going.shift();
    progress.at("[" + (k + 1) + "/" + items.length + "] " + started.item.name);
    started.reviews = await Promise.all(started.reviews);
    pending -= started.reviews.length;
    finish(started);
  }
  for (const analyser of pool.all()) analyser.close();
  progress.end();
  const seconds = ((Date.now() - begun) / 1000).toFixed(1);
  const lost = [skipped.files && counted(skipped.files, "file"), skipped.games && counted(skipped.games, "game")].filter(Boolean);
  const losses = (lost.length ? lost.join(" and ") : "none") + " skipped, " + (unwritten ? counted(unwritten, "review") + " not written, " : "");
  const status = skipped.files || skipped.games || unwritten ? 1 : 0;
  if (unkept !== null) told("quorna_review: not kept for --resume: " + unkept);
  if (sharded) {
    const account = { format: SHARD_FORMAT, version: KEPT_VERSION, index: shard.index, count: shard.count, archive,
      games: total, reviewed: games - kept, kept, skipped: skipped.games, unwritten };
    try {
      folderWithin(out, path.join(out, KEPT));
      writeFresh(path.join(out, KEPT, "shard-" + shard.index + "-of-" + shard.count + ".json"), JSON.stringify(account) + "\n");
    } catch (e) {
      told("quorna_review: shard " + shard.index + "/" + shard.count + ": its account cannot be written (" + (e.code || e.message) + ")");
    }
    process.stderr.write("quorna_review: shard " + shard.index + "/" + shard.count + ": " + counted(games, "game") + " reviewed" +
      (kept ? " (" + kept + " of them already in " + shown(out) + ")" : "") + " from " + counted(files, "file") + ", " + losses +
      "in " + seconds + " s; --merge writes the reviews and the summary\n");
    return status;
  }
  if (missing) told("quorna_review: " + counted(missing, "game") + " without a review in " + shown(out) + ": " + missingWhy(shardAccounts(out), archive));
  if (options.exercises !== null) {
    // The same position met in several games is one exercise, with each of its sources.
    const text = JSON.stringify(exerciseSet(uniqueExercises(exercises)), null, 1) + "\n";
    try {
      writeFresh(options.exercises, text);
    } catch (e) {
      told("quorna_review: " + (e instanceof Refused ? e.message : shown(options.exercises) + ": cannot be written (" + (e.code || e.message) + ")"));
      return 2;
    }
  }
  process.stdout.write(summary(players, reviewed));
  const from = options.merge ? " (from the reviews in " + shown(out) + ")" : kept ? " (" + kept + " of them already in " + shown(out) + ")" : "";
  process.stderr.write("quorna_review: " + counted(games, "game") + " reviewed" + from + " from " + counted(files, "file") + ", " + losses + "in " + seconds + " s\n");
  return status;
}

main().then((status) => { process.exitCode = status; });
