#!/usr/bin/env node
// Soak run: one engine process plays many whole games in a row against a
// random mover, and its memory must stay flat.
//
// Games open in turn with START + BEGIN, RESTART + the mover's TURN, START + a
// BOARD block of a few random stones, and RESTART + an empty BOARD block. Every
// reply must be one line "x,y" on an empty cell of the board as the driver keeps
// it; a game ends at five in a row or a full board. After each game the driver
// reads VmRSS and VmHWM from /proc/PID/status; the run fails when the peak over
// the last WINDOW games is more than MARGIN above the peak over the first WINDOW
// games. Nothing is timed.
//
//   node tools/soak.mjs --games 10000 build/pbrain-quorna
import fs from "node:fs";
import { parseArgs } from "node:util";
import { BLACK, SIZE, emptyBoard, fiveThrough, opponent } from "../board/web/rules.js";
import { Conversation, EngineFault, parseMove } from "../board/web/conversation.js";
import { ChildPipe, endEngine } from "../programs/child_pipe.mjs";
import { seeded, pick, sample, randomCell, emptyCells } from "../programs/random_mover.mjs";

const USAGE = `usage: node tools/soak.mjs [options] ENGINE [ARG...]

  --games N          games to play, at least 3 (default 10000)
  --seed N           for the random mover and the openings (default 1)
  --window N         games at each end whose peaks are compared, at most a third of the run (default 1000)
  --margin-kb N      allowed growth of the peak from the first window to the last (default 256)
  --no-memory-check  report memory but do not fail on it (for sanitizer builds)`;

// Nothing is timed, but a reply still needs a deadline that a timer can hold.
const NO_LIMIT_SECONDS = 86400;

// The board as the driver sees it. Colours follow the engine's rule: every
// stone takes the colour to move, which flips, and no game resets it.
class Game {
  constructor(colour) {
    this.board = emptyBoard();
    this.colour = colour;
    this.count = 0;
    this.over = false;
  }

  put([x, y]) {
    this.board[x][y] = this.colour;
    this.count++;
    this.over = fiveThrough(this.board, x, y).length > 0 || this.count >= SIZE * SIZE;
    this.colour = opponent(this.colour);
  }
}

// Plays one game to its end: the moves by the engine and the colour to move after.
async function play(talk, next, number, colour) {
  const game = new Game(colour);
  const opening = number % 4;
  await talk.start({ restart: opening % 2 === 1 });
  if (opening === 0) {
    talk.send("BEGIN");
  } else if (opening === 1) {
    const cell = randomCell(game.board, next);
    game.put(cell);
    talk.send("TURN " + cell.join(","));
  } else {
    // Up to six stones alternate in colour, so no five stands on the board yet;
    // the engine takes them in turn whatever their third number says.
    const stones = sample(emptyCells(game.board), opening === 2 ? 1 + Math.floor(next() * 6) : 0, next);
    for (const cell of stones) game.put(cell);
    talk.send("BOARD", ...stones.map(([x, y]) => x + "," + y + "," + pick([1, 2], next)), "DONE");
  }
  let moves = 0;
  for (;;) {
    game.put(parseMove(await talk.reply("move", NO_LIMIT_SECONDS), game.board));
    moves++;
    if (game.over) return { moves, colour: game.colour };
    const cell = randomCell(game.board, next);
    game.put(cell);
    if (game.over) return { moves, colour: game.colour };
    talk.send("TURN " + cell.join(","));
  }
}

// VmRSS and VmHWM in kB.
function memoryKb(pid) {
  const status = fs.readFileSync("/proc/" + pid + "/status", "utf8");
  const value = (key) => Number(new RegExp("^" + key + ":\\s*(\\d+)", "m").exec(status)[1]);
  return { rss: value("VmRSS"), hwm: value("VmHWM") };
}

function options(argv) {
  const { values, positionals } = parseArgs({
    args: argv,
    allowPositionals: true,
    options: {
      games: { type: "string", default: "10000" },
      seed: { type: "string", default: "1" },
      window: { type: "string", default: "1000" },
      "margin-kb": { type: "string", default: "256" },
      "no-memory-check": { type: "boolean", default: false },
    },
  });
  const count = (name, least) => {
    const n = Number(values[name]);
    if (!Number.isInteger(n) || n < least) throw new Error("--" + name + " must be a whole number from " + least);
    return n;
  };
  if (!positionals.length) throw new Error("the engine's command is missing");
  const games = count("games", 3);
  return {
    engine: positionals, games, seed: count("seed", 0), window: Math.max(1, Math.min(count("window", 1), Math.floor(games / 3))),
    marginKb: count("margin-kb", 0), memoryCheck: !values["no-memory-check"],
  };
}

async function soak(args) {
  const next = seeded(args.seed);
  const pipe = new ChildPipe(args.engine);
  const talk = new Conversation(pipe, { moveSeconds: NO_LIMIT_SECONDS, startSeconds: NO_LIMIT_SECONDS });
  let colour = BLACK;
  let moves = 0;
  let firstRss = 0;
  let lastRss = 0;
  let hwmAfterFirst = 0;
  let hwm = 0;
  const started = performance.now();
  let number = 0;
  try {
    for (number = 1; number <= args.games; number++) {
      const played = await play(talk, next, number, colour);
      moves += played.moves;
      colour = played.colour;
      const memory = memoryKb(pipe.pid);
      hwm = memory.hwm;
      if (number <= args.window) {
        firstRss = Math.max(firstRss, memory.rss);
        hwmAfterFirst = hwm;
      }
      if (number > args.games - args.window) lastRss = Math.max(lastRss, memory.rss);
    }
    number = args.games;
    await endEngine(talk, 60);
  } catch (fault) {
    pipe.kill();
    if (!(fault instanceof EngineFault) && !fault.code) throw fault;   // not the engine's, nor a file's
    console.error("soak: game " + number + ": " + (fault.kind ? fault.kind + ": " : "") + fault.message);
    return 1;
  }
  const seconds = (performance.now() - started) / 1000;
  console.log("soak: " + args.games + " games, " + moves + " engine moves, " + seconds.toFixed(1) + " s");
  console.log("soak: peak resident memory over the first " + args.window + " games " + firstRss + " kB (VmHWM " +
    hwmAfterFirst + " kB), over the last " + args.window + " games " + lastRss + " kB (VmHWM " + hwm + " kB)");
  const growth = Math.max(lastRss - firstRss, hwm - hwmAfterFirst);
  if (growth > args.marginKb) {
    console.error("soak: memory grew by " + growth + " kB, more than " + args.marginKb + " kB");
    return args.memoryCheck ? 1 : 0;
  }
  return 0;
}

let args;
try {
  args = options(process.argv.slice(2));
} catch (error) {
  console.error(USAGE + "\n\nsoak: " + error.message);
  process.exit(2);
}
process.exitCode = await soak(args);
