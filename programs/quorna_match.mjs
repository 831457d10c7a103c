#!/usr/bin/env node
// Plays whole games of Gomoku (20x20, five in a row) between two engines, or an
// engine and a random mover, with the page's own game manager modules: its
// conversation with an engine, its rules and its records. Each engine is one
// child process for the whole match, driven the way tournament managers do:
//
//   ABOUT once when the engine starts, then for each game START 20 (never
//   RESTART) and the INFO lines, INFO time_left before every move request,
//   BEGIN on an empty board, else the first request of a game as a BOARD block
//   holding every stone so far, later ones as TURN x,y; END after the last game.
//
// Every reply is checked: OK for START, name="..." for ABOUT, exactly "x,y" on
// an empty cell of the board for a move, and after END nothing more and the
// exit status 0. Each game is written as an SGF file and reported by one result
// line. The first fault ends the match with "protocol fault: " naming the
// engine, its colour, the stone it was asked for and the fault's kind, and the
// exit status 1.
//
//   node programs/quorna_match.mjs [options] PLAYER [PLAYER]
//
// A PLAYER is a shell-style command line (one argument, quoted) or the word
// "random"; a missing second player is the random mover. The players swap
// colours after every game.
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { BLACK, WHITE, EMPTY, SIZE, emptyBoard } from "../board/web/rules.js";
import { board, newGame, place, result } from "../board/web/game.js";
import { exportRecord } from "../board/web/records.js";
import { Conversation, EngineFault } from "../board/web/conversation.js";
import { ChildPipe, commandWords, endEngine } from "./child_pipe.mjs";
import { seeded, sample, randomCell, emptyCells } from "./random_mover.mjs";

const USAGE = `usage: node programs/quorna_match.mjs [options] PLAYER [PLAYER]

  --games N        games to play (default 2)
  --seed N         for the random mover and the openings (default 1)
  --opening N      start each game from N random stones (varies engine-engine games)
  --sgf-dir DIR    where the SGF files go (default quorna-games)
  --timeout S      seconds allowed for each reply, a manager's turn time (default 60)
  --crlf           expect CR LF line ends, as a Windows build writes them
  --quiet          print only the summary line`;

// What a Gomocup manager announces after START beyond the turn time and the
// rule; the folder carries blanks, as Windows paths often do.
const GAME_INFO = ["timeout_match 180000", "max_memory 367001600", "game_type 1",
  "folder C:\\Program Files\\Gomoku Manager\\tmp"];
const TIME_LEFT = 2147483647;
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
      "sgf-dir": { type: "string", default: "quorna-games" },
      timeout: { type: "string", default: "60" },
      crlf: { type: "boolean", default: false },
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
  if (!values.help && (positionals.length < 1 || positionals.length > 2)) throw new UsageError("one or two players");
  return {
    help: values.help, games: count("games", 0), seed: count("seed", 0), opening: count("opening", 0),
    sgfDir: values["sgf-dir"], timeout, crlf: values.crlf, quiet: values.quiet,
    commands: [...positionals, "random", "random"].slice(0, 2),
  };
}

// A player: an engine process behind a conversation, or the random mover.
async function startPlayer(command, args, next) {
  if (command === "random") return { command, name: "random", move: (game) => randomCell(board(game), next) };
  let talk = null;
  try {
    talk = new Conversation(new ChildPipe(commandWords(command)), {
      // START and ABOUT keep the conversation's own floor: a program under wine may take a while to start.
      moveSeconds: args.timeout, info: GAME_INFO, timeLeft: TIME_LEFT, crlf: args.crlf,
    });
    const name = await talk.about();
    return { command, name, talk };
  } catch (fault) {
    if (talk) talk.pipe.kill();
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

// Plays one game to its end; seats: {1: black's player, 2: white's}.
async function playGame(seats, opening, next) {
  const game = newGame("watch", { black: seats[BLACK].name, white: seats[WHITE].name, moves: opening });
  const asked = async (colour, work) => {
    try {
      return await work();
    } catch (fault) {
      if (!(fault instanceof EngineFault)) throw fault;
      throw new MatchFault(seats[colour].name + " (" + (colour === BLACK ? "black" : "white") + ", stone " +
        (game.moves.length + 1) + "): " + described(fault));
    }
  };
  for (const colour of [BLACK, WHITE]) if (seats[colour].talk) await asked(colour, () => seats[colour].talk.start());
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
    place(game, x, y, ms);
  }
  return game;
}

async function match(args) {
  const next = seeded(args.seed);
  fs.mkdirSync(args.sgfDir, { recursive: true });
  const players = [];
  try {
    for (const command of args.commands) players.push(await startPlayer(command, args, next));
    const wins = [0, 0];
    let draws = 0;
    for (let number = 1; number <= args.games; number++) {
      const first = (number - 1) % 2;   // the players swap colours every game
      const seats = { [BLACK]: players[first], [WHITE]: players[1 - first] };
      const game = await playGame(seats, randomOpening(next, args.opening), next);
      const winner = game.result.winner;
      if (winner === EMPTY) draws++;
      else wins[winner === BLACK ? first : 1 - first]++;
      const file = path.join(args.sgfDir, "game" + String(number).padStart(3, "0") + ".sgf");
      fs.writeFileSync(file, exportRecord("sgf", {
        moves: game.moves, setup: 0, black: seats[BLACK].name, white: seats[WHITE].name, result: result(game),
      }));
      if (!args.quiet) {
        console.log("game " + number + ": black " + args.commands[first] + ", white " + args.commands[1 - first] + ": " +
          WORDS[winner] + " after " + game.moves.length + " stones, " + file);
      }
    }
    for (const player of players) {
      if (!player.talk) continue;
      try {
        await endEngine(player.talk, args.timeout);
      } catch (fault) {
        throw new MatchFault(player.command + " after END: " + described(fault));
      }
    }
    console.log(args.games + " games: player 1 (" + args.commands[0] + ") won " + wins[0] + ", player 2 (" +
      args.commands[1] + ") won " + wins[1] + ", draws " + draws + "; every reply well-formed");
    return 0;
  } catch (fault) {
    for (const player of players) if (player.talk) player.talk.pipe.kill();
    // An opening that already holds a five, say, or a folder that cannot be written.
    console.error(fault instanceof MatchFault ? "protocol fault: " + fault.message : "quorna_match: " +
      (fault instanceof TypeError || fault instanceof ReferenceError ? fault.stack : fault.message));
    return 1;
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
