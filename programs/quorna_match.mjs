#!/usr/bin/env node
// Plays whole games of Gomoku (20x20, five in a row) between two engines, or an
// engine and a random mover, with the page's own game manager modules: its
// conversation with an engine, its rules and its records. Each engine is one
// child process for the whole match, driven the way tournament managers do:
//
//   ABOUT once when the engine starts, then for each game START 20 (never
//   RESTART) and the INFO lines, INFO time_left (what is left of the match
//   time) before every move request, BEGIN on an empty board, else the first
//   request of a game as a BOARD block holding every stone so far, later ones
//   as TURN x,y; END after the last game.
//
// Every reply is checked: OK for START, name="..." for ABOUT, a move "x,y" on
// an empty cell of the board within the turn time and the tolerance (lines
// before it that are no move are the engine's words, counted and kept for a
// fault's message), and after END nothing more and the exit status 0. Each
// game is written as an SGF file and reported by one result line. The first
// fault ends the match with "protocol fault: " naming the engine, its colour,
// the stone it was asked for and the fault's kind, and the exit status 1.
//
//   node programs/quorna_match.mjs [options] PLAYER [PLAYER]
//
// A PLAYER is a shell-style command line (one argument, quoted) or the word
// "random"; a missing second player is the random mover. The players swap
// colours after every game. With --fresh each game has new engine processes,
// as tournament managers run them.
//
// The rule (--rule) goes to the engines as INFO rule (0 freestyle, 1
// standard), the referee judges by it (a six wins under freestyle, not under
// standard) and the SGF keeps it; a random opening's stones are the game's
// setup stones, no player's moves.
//
// Each engine runs in a process group of its own: at the end of the match and
// at a fault the group is sent SIGTERM, what is left of it SIGKILL a second
// later, so that whatever an engine started goes with it and the driver never
// waits on it. An engine's line is capped as the board caps it.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { BLACK, WHITE, EMPTY, FREESTYLE, RENJU, RULES, SIZE, emptyBoard } from "../board/web/rules.js";
import { board, newGame, place, result } from "../board/web/game.js";
import { exportRecord } from "../board/web/records.js";
import { Conversation, EngineFault, TOLERANCE_SECONDS } from "../board/web/conversation.js";
import { ChildPipe, commandWords, endEngine, stopChildren } from "./child_pipe.mjs";
import { seeded, sample, randomCell, emptyCells } from "./random_mover.mjs";

// An engine's line is a move or a short message: the board's relay
// (python/quorna/board/pipes.py) holds an engine to the same, so that an
// engine the driver passes plays on the board as well. It also bounds what
// the driver holds of an engine that writes without end.
const ENGINE_LINE_BYTES = 16 * 1024;

const USAGE = `usage: node programs/quorna_match.mjs [options] PLAYER [PLAYER]

  --games N        games to play (default 2)
  --seed N         for the random mover and the openings (default 1)
  --opening N      start each game from N random stones (varies engine-engine games),
                   kept as setup stones in the SGF, no player's moves
  --rule R         freestyle (five or more in a row win; the default) or
                   standard (exactly five; a six is no win), sent as INFO rule 0 or 1
  --sgf-dir DIR    where the SGF files go (default quorna-games)
  --timeout S      seconds allowed for each reply, a manager's turn time (default 60)
  --tolerance S    seconds a move may come after the turn time (default ${TOLERANCE_SECONDS})
  --match-time S   each engine's time for all its moves in a game, announced as
                   timeout_match and time_left, not enforced (default 180)
  --folder DIR     the folder announced to the engines for their own files, a
                   path without blanks (default a new folder in the system's
                   temporary folder, removed after the match)
  --crlf           expect CR LF line ends, as a Windows build writes them
  --log FILE       write every line sent and received, and the notes on them, to FILE
  --fresh          each game on new engine processes (the old ones sent END), as
                   tournament managers run games; else one process a match
  --quiet          print only the summary: the result and each engine's figures

An engine's line may be at most ${ENGINE_LINE_BYTES} bytes (16 KiB, its line end not
counted), as the board allows an engine: a longer line, or as much output
without a line end, is the engine's fault ("a line over ${ENGINE_LINE_BYTES} bytes"),
and no more of its output is read. Each engine runs in a process group of its
own, sent SIGTERM at the end of the match and at a fault, and what is left of
it SIGKILL a second later.`;

// What a Gomocup manager announces after START beyond the turn time, the
// match time, the rule and the folder.
const GAME_INFO = ["max_memory 367001600", "game_type 1"];
const WORDS = { [BLACK]: "black wins", [WHITE]: "white wins", [EMPTY]: "draw" };

class UsageError extends Error {}

// A fault with where it happened in front of its message.
class MatchFault extends Error {}

function options(argv) {
  const { values, positionals } = parseArgs({
    args: argv,
    allowPositionals: true,
    options: {
      games: { type: "string", default: "2" },
      seed: { type: "string", default: "1" },
      opening: { type: "string", default: "0" },
      rule: { type: "string", default: FREESTYLE },
      "sgf-dir": { type: "string", default: "quorna-games" },
      timeout: { type: "string", default: "60" },
      tolerance: { type: "string", default: String(TOLERANCE_SECONDS) },
      "match-time": { type: "string", default: "180" },
      folder: { type: "string" },
      crlf: { type: "boolean", default: false },
      log: { type: "string" },
      fresh: { type: "boolean", default: false },
      quiet: { type: "boolean", default: false },
      help: { type: "boolean", short: "h", default: false },
    },
  });
  const count = (name, least) => {
    const n = Number(values[name]);
    if (!Number.isInteger(n) || n < least) throw new UsageError("--" + name + " must be a whole number from " + least);
    return n;
  };
  const timeout = Number(values.timeout);
  if (!(timeout > 0) || timeout > 86400) throw new UsageError("--timeout must be seconds above 0, at most a day");
  const seconds = (name) => {
    const n = Number(values[name]);
    if (!(n >= 0) || n > 86400) throw new UsageError("--" + name + " must be seconds from 0, at most a day");
    return n;
  };
  // Engines read INFO's value as words: a folder with blanks reaches them as a
  // folder and unknown commands.
  if (values.folder !== undefined && (!values.folder || /\s/.test(values.folder))) {
    throw new UsageError("--folder must be a path without blanks");
  }
  if (!values.help && (positionals.length < 1 || positionals.length > 2)) throw new UsageError("one or two players");
  // Renju's fouls are quorna-analyse's to find, which the driver does not ask.
  const played = RULES.filter((rule) => rule !== RENJU);
  if (!played.includes(values.rule)) throw new UsageError("--rule must be " + played.join(" or "));
  return {
    help: values.help, games: count("games", 0), seed: count("seed", 0), opening: count("opening", 0),
    sgfDir: values["sgf-dir"], timeout, tolerance: seconds("tolerance"), matchTime: seconds("match-time"),
    folder: values.folder, crlf: values.crlf, quiet: values.quiet, log: values.log, fresh: values.fresh,
    commands: [...positionals, "random", "random"].slice(0, 2),
    rule: values.rule,
  };
}

// A player: an engine process behind a conversation, or the random mover.
async function startPlayer(command, args, next, label) {
  if (command === "random") return { command, name: "random", move: (game) => randomCell(board(game), next) };
  let talk = null;
  try {
    talk = new Conversation(new ChildPipe(commandWords(command), { lineBytes: ENGINE_LINE_BYTES }), {
      // START and ABOUT keep the conversation's own floor: a program under wine may take a while to start.
      log: args.logLine ? (dir, line, ms) => args.logLine(label, dir, line, ms) : undefined,
      moveSeconds: args.timeout, toleranceSeconds: args.tolerance, matchSeconds: args.matchTime, crlf: args.crlf,
      info: ["timeout_match " + Math.round(args.matchTime * 1000), ...GAME_INFO, "folder " + args.folder],
    });
    const name = await talk.about();
    return { command, label, name, talk, moves: 0, ms: 0, slowest: 0, strays: 0 };
  } catch (fault) {
    if (talk) talk.pipe.stop();
    throw new MatchFault(command + ": " + described(fault));
  }
}

function described(fault) {
  return fault instanceof EngineFault ? fault.kind + ": " + fault.message : fault.message;
}

// The opening: count random cells, taken by black and white in turn.
function randomOpening(next, count) {
  return sample(emptyCells(emptyBoard()), Math.min(count, SIZE * SIZE), next);
}

// Plays one game to its end under rule from the opening's stones; seats: {1:
// black's player, 2: white's}.
async function playGame(seats, opening, rule, next) {
  const game = newGame("watch", {
    black: seats[BLACK].name, white: seats[WHITE].name, moves: opening, setup: opening.length, rule,
  });
  const asked = async (colour, work) => {
    try {
      return await work();
    } catch (fault) {
      if (!(fault instanceof EngineFault)) throw fault;
      throw new MatchFault(seats[colour].name + " (" + (colour === BLACK ? "black" : "white") + ", stone " +
        (game.moves.length + 1) + "): " + described(fault));
    }
  };
  for (const colour of [BLACK, WHITE]) if (seats[colour].talk) await asked(colour, () => seats[colour].talk.start({ rule }));
  const told = { [BLACK]: false, [WHITE]: false };
  while (game.result === null) {
    const colour = game.to_move;
    const player = seats[colour];
    if (!player.talk) {
      const [x, y] = player.move(game, next);
      place(game, x, y, null);
      continue;
    }
    const { move: [x, y], ms } = await asked(colour, () => player.talk.ask(game.moves, board(game), !told[colour]));
    told[colour] = true;
    player.moves++;
    player.ms += ms;
    player.slowest = Math.max(player.slowest, ms);
    place(game, x, y, ms);
  }
  return game;
}

// The end of a player's engine as a manager checks it, its stray lines kept.
async function endPlayer(player, args) {
  try {
    await endEngine(player.talk, args.timeout);
  } catch (fault) {
    throw new MatchFault(player.command + " after END: " + described(fault));
  }
  player.strays += player.talk.strays;
  player.talk = null;
}

async function match(args) {
  const next = seeded(args.seed);
  const players = [];
  let madeFolder = null;
  try {
    fs.mkdirSync(args.sgfDir, { recursive: true });
    if (args.log) {
      const fd = fs.openSync(args.log, "w");
      const arrows = { send: "->", recv: "<-", note: "  " };
      args.logLine = (label, dir, line, ms) => fs.writeSync(fd, "[" + label + "] " + arrows[dir] + " " + line +
        (ms === null ? "" : "   (" + ms + " ms)") + "\n");
    }
    if (args.folder === undefined) {
      madeFolder = args.folder = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-match-"));
      if (/\s/.test(madeFolder)) throw new Error("the temporary folder " + madeFolder + " has blanks: give --folder");
    }
    for (const [i, command] of args.commands.entries()) players.push(await startPlayer(command, args, next, "player " + (i + 1)));
    const wins = [0, 0];
    let draws = 0;
    for (let number = 1; number <= args.games; number++) {
      const first = (number - 1) % 2;   // the players swap colours every game
      if (args.fresh && number > 1) {
        for (const player of players) {
          if (!player.talk) continue;
          await endPlayer(player, args);
          player.talk = (await startPlayer(player.command, args, next, player.label)).talk;
        }
      }
      const seats = { [BLACK]: players[first], [WHITE]: players[1 - first] };
      const game = await playGame(seats, randomOpening(next, args.opening), args.rule, next);
      const winner = game.result.winner;
      if (winner === EMPTY) draws++;
      else wins[winner === BLACK ? first : 1 - first]++;
      const file = path.join(args.sgfDir, "game" + String(number).padStart(3, "0") + ".sgf");
      fs.writeFileSync(file, exportRecord("sgf", {
        moves: game.moves, setup: game.setup, rule: game.rule, black: seats[BLACK].name, white: seats[WHITE].name,
        result: result(game),
      }));
      if (!args.quiet) {
        console.log("game " + number + ": black " + args.commands[first] + ", white " + args.commands[1 - first] + ": " +
          WORDS[winner] + " after " + game.moves.length + " stones, " + file);
      }
    }
    for (const player of players) if (player.talk) await endPlayer(player, args);
    console.log(args.games + " games: player 1 (" + args.commands[0] + ") won " + wins[0] + ", player 2 (" +
      args.commands[1] + ") won " + wins[1] + ", draws " + draws + "; every move in time and on an empty cell");
    for (const [i, player] of players.entries()) {
      if (player.command === "random") continue;
      console.log("player " + (i + 1) + ": " + player.moves + " moves, " + Math.round(player.ms / Math.max(1, player.moves)) +
        " ms a move on average, the slowest " + player.slowest + " ms (turn time " + Math.round(args.timeout * 1000) +
        " ms, tolerance " + Math.round(args.tolerance * 1000) + " ms); " + player.strays + " stray lines");
    }
    return 0;
  } catch (fault) {
    // An opening that already holds a five, say, or a folder that cannot be written.
    console.error(fault instanceof MatchFault ? "protocol fault: " + fault.message : "quorna_match: " +
      (fault instanceof TypeError || fault instanceof ReferenceError ? fault.stack : fault.message));
    return 1;
  } finally {
    // The engines, and whatever they started, before their folder goes.
    await stopChildren();
    if (madeFolder) fs.rmSync(madeFolder, { recursive: true, force: true });
  }
}

async function main() {
  let args;
  try {
    args = options(process.argv.slice(2));
  } catch (error) {
    console.error(USAGE + "\n\nquorna_match: " + error.message);
    return 2;
  }
  if (args.help) {
    console.log(USAGE);
    return 0;
  }
  return match(args);
}

process.exitCode = await main();
