#!/usr/bin/env node
// Plays a match of Gomoku games between two engines, or an engine and a
// random mover, and scores it as tournament managers do, with the page's own
// game manager modules: its conversation with an engine, its rules and its
// records. Each engine is a child process driven the way tournament managers
// drive one:
//
//   ABOUT once when the engine starts, then for each game START N (never
//   RESTART) and the INFO lines, INFO time_left (what is left of the match
//   time) before every move request, BEGIN on an empty board, else the first
//   request of a game as a BOARD block holding every stone so far, later ones
//   as TURN x,y; END after the last game.
//
// Every reply is checked: OK for START, name="..." for ABOUT, a move "x,y" on
// an empty cell of the board within the turn time and the tolerance (lines
// before it that are no move are the engine's words, counted and kept for a
// fault's message), and after END nothing more and the exit status 0. A
// crash, a late move or an illegal one loses the game for that engine; the
// fault is said on stderr and kept in the game's SGF (its result and a
// comment), the engine is ended, and the match goes on with a new process.
// Each game is written as an SGF file and reported by one result line; the
// summary scores the match (match_score.mjs).
//
//   node programs/quorna_match.mjs [options] PLAYER [PLAYER]
//
// A PLAYER is a shell-style command line (one argument, quoted) or the word
// "random"; a missing second player is the random mover. A player is named by
// its --name, else by its command: two engines may give the same ABOUT name.
// The players swap colours after every game. --concurrency K plays K games
// at once, each on engine processes of its own; game n's opening and random
// moves come from the seed and n alone, so the games are the same whatever K.
// With --fresh each game has new engine processes, as tournament managers
// run them.
//
// The rule (--rule) goes to the engines as INFO rule (0 freestyle, 1
// standard, 4 renju), the referee judges by it and the SGF keeps it; a random
// opening's stones are the game's setup stones, no player's moves.
//
// Each engine runs in a process group of its own: at the end of the match and
// at a fault the group is sent SIGTERM, what is left of it SIGKILL a second
// later, so that whatever an engine started goes with it and the driver never
// waits on it. An engine's line is capped as the board caps it.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { BLACK, WHITE, EMPTY, FREESTYLE, RENJU, RULES, SIZE, COLOUR, emptyBoard, foulOf, foulResult, foulText, opponent, outcome }
  from "../board/web/rules.js";
import { Analyser } from "../board/web/analyser.js";
import { exportRecord } from "../board/web/records.js";
import { Conversation, EngineFault, TOLERANCE_SECONDS } from "../board/web/conversation.js";
import { ChildPipe, atExit, commandWords, endEngine, stopChildren, wasInterrupted } from "./child_pipe.mjs";
import { seeded, sample, randomCell, emptyCells } from "./random_mover.mjs";
import { matchScore, scoreText } from "./match_score.mjs";

// An engine's line is a move or a short message: the board's relay
// (python/quorna/board/pipes.py) holds an engine to the same, so that an
// engine the driver passes plays on the board as well. It also bounds what
// the driver holds of an engine that writes without end.
const ENGINE_LINE_BYTES = 16 * 1024;
// The sizes Gomocup's managers offer.
const SIZES = [5, 22];

const USAGE = `usage: node programs/quorna_match.mjs [options] PLAYER [PLAYER]

A PLAYER is one of:
  COMMAND          an engine that speaks the Gomocup protocol on its standard
                   input and output: its command line as one argument, split as
                   a shell splits it ("/path/to/pbrain-x --its-option", quoted)
  random           the random mover: each move a random empty cell, from --seed
A missing second PLAYER is random. Player 1 is black in odd games, white in
even ones.

  --games N        games to play (default 2)
  --concurrency K  games played at once, each on engine processes of its own,
                   1 to 256 (default 1); the games are the same whatever K
  --name NAME      a player's name in the results, the faults, the summary and
                   the SGF; once for player 1, twice for both (default: the
                   player's command, or random)
  --seed N         for the random mover and the openings (default 1)
  --opening N      start each game from N random stones (varies engine-engine games),
                   kept as setup stones in the SGF, no player's moves
  --size N         the board, N by N, ${SIZES[0]} to ${SIZES[1]}, sent as START N (default ${SIZE})
  --rule R         freestyle (five or more in a row win; the default), standard
                   (exactly five; a six is no win) or renju (black exactly five,
                   white five or more; a foul of black's, judged by
                   quorna-analyse, loses), sent as INFO rule 0, 1 or 4
  --analyse COMMAND  the analyser that judges black's fouls under renju
                   (default $QUORNA_ANALYSE, else quorna-analyse)
  --sgf-dir DIR    where the SGF files go (default quorna-games)
  --timeout S      seconds allowed for each reply, a manager's turn time (default 60)
  --tolerance S    seconds a move may come after the turn time (default ${TOLERANCE_SECONDS})
  --match-time S   each engine's time for all its moves in a game, announced as
                   timeout_match and time_left; a move later than what is left
                   of it and the tolerance is a timeout; 0: no limit (default 180)
  --folder DIR     the folder announced to the engines for their own files, a
                   path without blanks (default a new folder in the system's
                   temporary folder, removed after the match)
  --crlf           expect CR LF line ends, as a Windows build writes them
  --log FILE       write every line sent and received, and the notes on them, to FILE
  --fresh          each game on new engine processes (the old ones sent END), as
                   tournament managers run games; else one process a match (one
                   for each of the --concurrency games at once)
  --quiet          print only the faults and the summary

A crash, a move later than the turn time and the tolerance, a move off the
board or on a stone, a refused START (ERROR to a board size, say) or a bad
reply loses that game for the engine at fault: the fault is said on stderr and
in the game's SGF (RE B+T or W+T on time, B+F or W+F by forfeit, and a
comment), the engine is ended and the match goes on with a new process. The
summary gives player 1's wins, losses and draws, its score s = (W + D/2)/N
with a 95% interval from the games' own spread, and the Elo difference
-400 log10(1/s - 1) with the interval's ends mapped alike.

Exit status: 0 when every game was played without a fault, 1 when an engine
was at fault (in a game or after END) or the match could not be played (an
engine that cannot be started at all), 2 for a usage error.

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

// The match cannot go on: said as it is, exit status 1.
class MatchError extends Error {}

// "1 game", "2 games".
const counted = (n, one, many = one + "s") => n + " " + (n === 1 ? one : many);

function options(argv) {
  const { values, positionals } = parseArgs({
    args: argv,
    allowPositionals: true,
    options: {
      games: { type: "string", default: "2" },
      concurrency: { type: "string", default: "1" },
      name: { type: "string", multiple: true, default: [] },
      seed: { type: "string", default: "1" },
      opening: { type: "string", default: "0" },
      size: { type: "string", default: String(SIZE) },
      rule: { type: "string", default: FREESTYLE },
      analyse: { type: "string", default: process.env.QUORNA_ANALYSE || "quorna-analyse" },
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
  const count = (name, least, most = Infinity) => {
    const n = Number(values[name]);
    if (!Number.isInteger(n) || n < least || n > most) {
      throw new UsageError("--" + name + " must be a whole number from " + least + (most < Infinity ? " to " + most : ""));
    }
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
  if (!RULES.includes(values.rule)) throw new UsageError("--rule must be " + RULES.join(", ").replace(/, (?!.*, )/, " or "));
  if (values.name.length > 2) throw new UsageError("--name is given once a player, at most twice");
  if (values.name.some((name) => !name.trim())) throw new UsageError("--name must not be empty");
  const commands = [...positionals, "random", "random"].slice(0, 2);
  for (const command of commands) {
    try {
      if (command !== "random" && !commandWords(command).length) throw new UsageError("a player's command is empty");
    } catch (error) {
      throw new UsageError(error.message);
    }
  }
  return {
    help: values.help, games: count("games", 0), concurrency: count("concurrency", 1, 256), seed: count("seed", 0),
    opening: count("opening", 0), size: count("size", SIZES[0], SIZES[1]), sgfDir: values["sgf-dir"], timeout,
    tolerance: seconds("tolerance"), matchTime: seconds("match-time"), folder: values.folder, crlf: values.crlf,
    quiet: values.quiet, log: values.log, fresh: values.fresh, rule: values.rule, analyse: values.analyse,
    players: commands.map((command, i) => ({
      number: i + 1, command, name: values.name[i] || command, moves: 0, ms: 0, slowest: 0, strays: 0, faults: [],
    })),
  };
}

const described = (fault) => (fault instanceof EngineFault ? fault.kind + ": " + fault.message : fault.message);
const playerText = (player) => "player " + player.number + " (" + player.name + ")";

// A new engine process for player, its ABOUT answered; label() names the
// game it plays in the log.
async function openEngine(player, args, label) {
  const talk = new Conversation(new ChildPipe(commandWords(player.command), { lineBytes: ENGINE_LINE_BYTES }), {
    // START and ABOUT keep the conversation's own floor: a program under wine may take a while to start.
    log: args.logLine ? (dir, line, ms) => args.logLine(label(), dir, line, ms) : undefined,
    moveSeconds: args.timeout, toleranceSeconds: args.tolerance, matchSeconds: args.matchTime, crlf: args.crlf,
    info: [...GAME_INFO, "folder " + args.folder],
  });
  await talk.about();
  return talk;
}

// The chance of game number: its own sequence from the seed, so that a game
// is the same whichever games are played beside it.
const gameChance = (seed, number) => seeded((Math.imul(seed, 0x9e3779b1) + number) | 0);

// A game in play: its setup stones, its moves so far and the referee's board.
function openingGame(args, next, number) {
  const cells = sample(emptyCells(emptyBoard(args.size)), Math.min(args.opening, args.size * args.size), next);
  const game = { moves: [], setup: cells.length, board: emptyBoard(args.size), result: null, fault: null };
  for (const [x, y] of cells) {
    put(game, x, y, args.rule);
    if (game.result) throw new MatchError("game " + number + ": its random opening of " + counted(args.opening, "stone") +
      " is decided already (" + (game.result.winner ? "a five" : "a full board") + "): give fewer opening stones");
  }
  return game;
}

const toMove = (game) => (game.moves.length % 2 === 0 ? BLACK : WHITE);

function put(game, x, y, rule) {
  game.board[x][y] = toMove(game);
  game.moves.push([x, y]);
  game.result = outcome(game.board, x, y, game.moves.length, rule);
}

// Black's fouls are exact facts of quorna-analyse's: one analyser a slot,
// asked before each Black move under renju.
function newReferee(args) {
  return new Analyser(async () => new ChildPipe([...commandWords(args.analyse), "--explain"]));
}

// put, with a Black move under renju judged first: a foul (no five) ends the
// game, White winning. A referee that cannot answer ends the match.
async function putJudged(slot, args, game, x, y) {
  let foul = null;
  if (args.rule === RENJU && toMove(game) === BLACK) {
    slot.referee ??= newReferee(args);
    let forbidden;
    try {
      forbidden = await slot.referee.forbidden(game.moves, args.size);
    } catch (e) {
      throw new MatchError("Black's fouls could not be judged by " + args.analyse + ": " + e.message);
    }
    foul = foulOf(game.board, x, y, forbidden, RENJU);
  }
  put(game, x, y, args.rule);
  if (foul) game.result = foulResult([x, y], foul.reason || "foul");
}

// The engine playing colour lost game by fault: kept with where it happened.
function forfeit(game, seats, colour, fault) {
  const player = seats[colour];
  game.fault = { player, colour, stone: game.moves.length + 1, kind: fault.kind, message: described(fault) };
  game.result = { winner: opponent(colour), five: [] };
}

// Where a line of the log belongs: the game the slot plays (none yet before the first) and the player.
const logLabel = (slot, player) => () => (slot.number ? "game " + slot.number : "before the games") + ", player " + player.number;

// A slot plays one game at a time on engine processes of its own, kept from
// game to game (unless --fresh): talks[i] is player i's conversation or null.
function newSlot(args) {
  return { talks: args.players.map(() => null), number: 0, referee: null };
}

// Plays game number to its end in slot under the players' seats.
async function playGame(args, slot, number, seats) {
  const next = gameChance(args.seed, number);
  const game = openingGame(args, next, number);
  const indexOf = (colour) => args.players.indexOf(seats[colour]);
  slot.number = number;
  // Each engine faults alone: its conversation is over, and the slot starts a new one next game.
  const asked = async (colour, work) => {
    const i = indexOf(colour);
    try {
      return await work(slot.talks[i]);
    } catch (fault) {
      if (!(fault instanceof EngineFault)) throw fault;
      if (slot.talks[i]) seats[colour].strays += slot.talks[i].strays;
      slot.talks[i] = null;
      forfeit(game, seats, colour, fault);
      return null;
    }
  };
  for (const colour of [BLACK, WHITE]) {
    const player = seats[colour];
    if (player.command === "random" || game.result) continue;
    const i = indexOf(colour);
    if (!slot.talks[i]) {
      await asked(colour, async () => {
        slot.talks[i] = await openEngine(player, args, logLabel(slot, player));
      });
    }
    if (!game.result) await asked(colour, (talk) => talk.start({ rule: args.rule, size: args.size }));
  }
  const told = { [BLACK]: false, [WHITE]: false };
  while (game.result === null) {
    const colour = toMove(game);
    const player = seats[colour];
    if (player.command === "random") {
      const [x, y] = randomCell(game.board, next);
      await putJudged(slot, args, game, x, y);
      continue;
    }
    const answer = await asked(colour, (talk) => talk.ask(game.moves, game.board, !told[colour]));
    if (!answer) break;
    const { move: [x, y], ms } = answer;
    told[colour] = true;
    player.moves++;
    player.ms += ms;
    player.slowest = Math.max(player.slowest, ms);
    await putJudged(slot, args, game, x, y);
  }
  return game;
}

// The end of a player's engine as a manager checks it, its stray lines kept;
// a fault after END is the engine's, the game's result stands.
async function endPlayer(player, talk, args) {
  try {
    await endEngine(talk, args.timeout);
  } catch (fault) {
    if (!(fault instanceof EngineFault)) throw fault;
    const text = playerText(player) + " after END: " + described(fault);
    player.faults.push(text);
    console.error("protocol fault: " + text);
  } finally {
    player.strays += talk.strays;
  }
}

async function endSlot(slot, args) {
  if (slot.referee) slot.referee.close();
  slot.referee = null;
  for (const [i, talk] of slot.talks.entries()) {
    slot.talks[i] = null;
    if (talk) await endPlayer(args.players[i], talk, args);
  }
}

// The result's words, its SGF code and a comment, from a five, a full board or a fault.
function told(game, seats) {
  const { winner } = game.result;
  const fault = game.fault;
  if (game.result.foul) {
    const { x, y, reason } = game.result.foul;
    return { code: "W+", words: WORDS[WHITE] + " by black's foul at " + x + "," + y + " (" + reason.replace("_", " ") + ")",
      comment: foulText(game.result.foul) + ": White wins." };
  }
  if (!fault) {
    return { code: winner === BLACK ? "B+" : winner === WHITE ? "W+" : "0", words: WORDS[winner] + " after " +
      counted(game.moves.length, "stone"), comment: "" };
  }
  const side = COLOUR[fault.colour].toLowerCase();
  const why = side + "'s fault at stone " + fault.stone + " (" + fault.kind + ")";
  return {
    code: (winner === BLACK ? "B+" : "W+") + (fault.kind === "timeout" ? "T" : "F"),
    words: WORDS[winner] + " by " + why,
    comment: COLOUR[fault.colour] + " (" + seats[fault.colour].name + ") loses by a fault at stone " + fault.stone + ": " +
      fault.message,
  };
}

// The SGF file of game number, written as a new file and renamed into place,
// so that a link planted at its name is replaced, never written through.
function writeGame(args, number, game, seats, result) {
  const file = path.join(args.sgfDir, "game" + String(number).padStart(3, "0") + ".sgf");
  const temporary = path.join(args.sgfDir, ".game" + String(number).padStart(3, "0") + "-" + process.pid + ".tmp");
  fs.writeFileSync(temporary, exportRecord("sgf", {
    moves: game.moves, setup: game.setup, rule: args.rule, size: args.size,
    black: seats[BLACK].name, white: seats[WHITE].name, result: { code: result.code },
    comments: result.comment ? { [game.moves.length]: result.comment } : {},
  }), { flag: "wx" });
  fs.renameSync(temporary, file);
  return file;
}

function summary(args, tally) {
  const [one, two] = args.players;
  const lost = one.lostByFault + two.lostByFault;
  console.log(counted(args.games, "game") + ": " + playerText(one) + " won " + tally.wins + ", " + playerText(two) +
    " won " + tally.losses + ", " + counted(tally.draws, "draw") + "; " + (lost ? counted(lost, "game") + " lost by a fault" +
    " (" + args.players.map((p) => "player " + p.number + " " + p.lostByFault).join(", ") + ")" :
    "every move in time and on an empty cell"));
  const m = matchScore(tally);
  if (m) {
    console.log(playerText(one) + " against player 2: " + counted(tally.wins, "win") + ", " + counted(tally.losses, "loss", "losses") +
      ", " + counted(tally.draws, "draw") + ": " + scoreText(m));
  }
  for (const player of args.players) {
    if (player.command === "random") continue;
    console.log(playerText(player) + ": " + counted(player.moves, "move") + ", " +
      Math.round(player.ms / Math.max(1, player.moves)) + " ms a move on average, the slowest " + player.slowest +
      " ms (turn time " + Math.round(args.timeout * 1000) + " ms, tolerance " + Math.round(args.tolerance * 1000) +
      " ms); " + counted(player.strays, "stray line") + "; " + (player.faults.length ? counted(player.faults.length, "fault") +
      ": " + player.faults.join("; ") : "no fault"));
  }
}

// The folders of path that do not exist yet, outermost first.
function missing(dir) {
  const made = [];
  for (let d = path.resolve(dir); !fs.existsSync(d); d = path.dirname(d)) made.unshift(d);
  return made;
}

async function match(args) {
  let games = 0;
  let dropFolder = () => {};
  let dropGames = () => {};
  let halted = false;   // the match cannot go on: no slot takes another game
  try {
    if (args.log) {
      const fd = fs.openSync(args.log, "w");
      const arrows = { send: "->", recv: "<-", note: "  " };
      args.logLine = (label, dir, line, ms) => fs.writeSync(fd, "[" + label + "] " + arrows[dir] + " " + line +
        (ms === null ? "" : "   (" + ms + " ms)") + "\n");
    }
    if (args.folder === undefined) {
      const folder = args.folder = fs.mkdtempSync(path.join(os.tmpdir(), "quorna-match-"));
      dropFolder = atExit(() => fs.rmSync(folder, { recursive: true, force: true }));
      if (/\s/.test(folder)) throw new MatchError("the temporary folder " + folder + " has blanks: give --folder");
    }
    // Each engine once before any game: one that cannot be started leaves no games folder behind.
    const slots = Array.from({ length: Math.max(1, Math.min(args.concurrency, args.games)) }, () => newSlot(args));
    for (const [i, player] of args.players.entries()) {
      if (player.command === "random") continue;
      try {
        slots[0].talks[i] = await openEngine(player, args, logLabel(slots[0], player));
      } catch (fault) {
        if (!(fault instanceof EngineFault)) throw fault;
        throw new MatchError(playerText(player) + " could not be started: " + described(fault));
      }
    }
    // Under renju the referee too, before any game.
    if (args.rule === RENJU) {
      slots[0].referee = newReferee(args);
      try {
        await slots[0].referee.forbidden([], args.size);
      } catch (e) {
        throw new MatchError("renju: Black's fouls are judged by " + args.analyse + ", which could not answer: " + e.message);
      }
    }
    const made = missing(args.sgfDir);
    fs.mkdirSync(args.sgfDir, { recursive: true });
    // A games folder this run made and wrote nothing to goes, interrupted or not.
    dropGames = atExit(() => {
      if (games) return;
      for (const dir of made.reverse()) {
        try {
          fs.rmdirSync(dir);
        } catch {
          break;   // something else was put in it meanwhile
        }
      }
    });
    for (const player of args.players) player.lostByFault = 0;
    const tally = { wins: 0, losses: 0, draws: 0 };
    let taken = 0;
    const run = async (slot) => {
      while (!halted && !wasInterrupted() && taken < args.games) {
        const number = ++taken;
        const first = (number - 1) % 2;   // the players swap colours every game
        const seats = { [BLACK]: args.players[first], [WHITE]: args.players[1 - first] };
        const game = await playGame(args, slot, number, seats);
        // An interrupt ends the engines: what they did then is no fault of theirs.
        if (halted || wasInterrupted()) return;
        if (args.fresh) await endSlot(slot, args);
        const winner = game.result.winner;
        if (winner === EMPTY) tally.draws++;
        else if (seats[winner] === args.players[0]) tally.wins++;
        else tally.losses++;
        const result = told(game, seats);
        const file = writeGame(args, number, game, seats, result);
        games++;
        if (game.fault) {
          const { player } = game.fault;
          player.lostByFault++;
          const text = "game " + number + ", " + playerText(player) + ", " + COLOUR[game.fault.colour].toLowerCase() +
            ", stone " + game.fault.stone + ": " + game.fault.message;
          player.faults.push("game " + number + " (" + game.fault.kind + ")");
          console.error("protocol fault: " + text + "; the game is lost, the match goes on");
        }
        if (!args.quiet) {
          console.log("game " + number + ": black " + seats[BLACK].name + ", white " + seats[WHITE].name + ": " +
            result.words + ", " + file);
        }
      }
    };
    await Promise.all(slots.map(run));
    if (wasInterrupted()) return 1;
    for (const slot of slots) await endSlot(slot, args);
    summary(args, tally);
    return args.players.some((p) => p.faults.length) ? 1 : 0;
  } catch (fault) {
    halted = true;
    // An opening that already holds a five, say, or a folder that cannot be written.
    console.error("quorna_match: " + (fault instanceof TypeError || fault instanceof ReferenceError ? fault.stack : fault.message));
    return 1;
  } finally {
    // The engines, and whatever they started, before their folder goes.
    await stopChildren();
    dropFolder();
    dropGames();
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
