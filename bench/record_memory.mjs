// The memory the page's record reader (board/web/records.js, shared with the
// archive tool) takes per MB of SGF, for three kinds of file made here: one
// game with a comment of the whole size, a match of many short games, and
// games of long comments on every move. Each kind is read in a fresh node,
// which prints the growth of its heap and of its whole memory (RSS) kept by
// the records once read, and its peak while reading, from the file's text
// already in memory.
//
//   node bench/record_memory.mjs [MB]        (default 4, the most a record may be)
//
// QUORNA_RECORDS=PATH measures another copy of records.js (an earlier commit's,
// beside its rules.js) instead.
import { execFileSync } from "node:child_process";
import { fileURLToPath, pathToFileURL } from "node:url";

const KINDS = {
  // One game whose only comment is the whole file.
  comment: (bytes) => "(;GM[4]SZ[20]C[" + "a comment ".repeat(Math.ceil(bytes / 10)).slice(0, bytes - 40) + "];B[jj];W[kk])",
  // A tournament's file: games of 60 moves, one after another.
  games: (bytes) => {
    const moves = [];
    for (let i = 0; i < 60; i++) moves.push(";" + (i % 2 ? "W" : "B") + "[" + String.fromCharCode(97 + (i % 20)) + String.fromCharCode(97 + Math.floor(i / 20) * 3 + (i % 3)) + "]");
    const game = "(;GM[4]SZ[20]PB[black]PW[white]RE[B+R]" + moves.join("") + ")\n";
    return game.repeat(Math.floor(bytes / game.length));
  },
  // Games whose every move carries a comment of a few hundred characters.
  commented: (bytes) => {
    const moves = [];
    for (let i = 0; i < 60; i++) moves.push(";" + (i % 2 ? "W" : "B") + "[" + String.fromCharCode(97 + (i % 20)) + String.fromCharCode(97 + Math.floor(i / 20) * 3 + (i % 3)) + "]C[" + "why this move: ".repeat(20) + "]");
    const game = "(;GM[4]SZ[20]" + moves.join("") + ")\n";
    return game.repeat(Math.floor(bytes / game.length));
  },
};

async function one(kind, mb) {
  const { parseGames } = await import(process.env.QUORNA_RECORDS ? pathToFileURL(process.env.QUORNA_RECORDS).href : "../board/web/records.js");
  // Flat, as a file read into a string is.
  const text = Buffer.from(KINDS[kind](mb * 1024 * 1024)).toString("utf8");
  globalThis.gc();
  const before = process.memoryUsage();
  const started = process.hrtime.bigint();
  let games;
  let error = null;
  try {
    games = parseGames(text);
  } catch (e) {
    error = e.message;
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  // The most the process took while reading, above what it held before.
  const peak = Math.max(0, process.resourceUsage().maxRSS * 1024 - before.rss);
  globalThis.gc();
  const after = process.memoryUsage();
  const perMb = (key) => ((after[key] - before[key]) / 1024 / 1024 / mb).toFixed(1);
  console.log(JSON.stringify({ kind, mb, games: games ? games.length : 0, error, ms: Math.round(ms),
    heap_mb_per_mb: perMb("heapUsed"), rss_mb_per_mb: perMb("rss"), peak_rss_mb_per_mb: (peak / 1024 / 1024 / mb).toFixed(1) }));
}

if (process.argv[2] === "--one") {
  await one(process.argv[3], Number(process.argv[4]));
} else {
  const mb = Number(process.argv[2] || 4);
  const self = fileURLToPath(import.meta.url);
  for (const kind of Object.keys(KINDS)) {
    process.stdout.write(execFileSync(process.execPath, ["--expose-gc", "--max-old-space-size=8192", self, "--one", kind, String(mb)], { encoding: "utf8" }));
  }
}
