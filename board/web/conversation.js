// The conversation with one engine as a Gomocup manager has it, over any line
// pipe (pipe.js): START and its OK, the rules as INFO, then BEGIN, TURN x,y or
// the whole position as BOARD ... DONE, each answered by a move that is judged
// before it is taken. MESSAGE and DEBUG lines go to the protocol log only.
// While a move is awaited, a line that is not one (ERROR, UNKNOWN, anything
// else) is no answer: it is logged and kept as the engine's words, and the
// move is the first line that reads x,y, as tournament managers read it.
// Whatever goes wrong is an EngineFault with a kind:
//
//   timeout    no move within the turn time and the tolerance, or no answer
//              to START or ABOUT in time
//   malformed  an ABOUT reply without name="...", or a line with the wrong end
//   taken      a move on a stone          offboard   a move off the board
//   start      no START answered OK       closed     the program ended (the pipe's reason)
//              (or no pipe could be opened)
// and, from parseMove's strict reading of one reply (the soak's) only: error
// and unknown (the engine said ERROR or UNKNOWN), malformed (no x,y).
//
// A fault's message ends with the engine's words since START, when it said any.
// A conversation that faulted is over: its pipe is shut, so that a late answer
// can never be read as the answer to a later question.
"use strict";

import { SIZE, EMPTY, gomocupRule } from "./rules.js";
import { boardLines } from "./records.js";

export const MOVE_SECONDS = 10;
// Starting may take longer than a move (an engine loading its data).
export const START_SECONDS = 30;
// How much later than the turn time a move may come: the start of a process,
// a busy machine. Gomocup's own judge is set up with 1000 ms.
export const TOLERANCE_SECONDS = 1;
const CHATTER = new Set(["MESSAGE", "DEBUG"]);
const QUOTE_CHARS = 80;
// The engine's words a fault's message quotes: the last few.
const WORDS_QUOTED = 3;

export class EngineFault extends Error {
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

// What an engine wrote, for a fault's message: its start only when it is long.
export function quote(text) {
  const shown = text.length <= QUOTE_CHARS ? text : text.slice(0, QUOTE_CHARS);
  return JSON.stringify(shown) + (text.length > QUOTE_CHARS ? "... (" + (text.length - QUOTE_CHARS) + " more)" : "");
}

// The cell a line names when it reads x,y in decimal (on the board or not),
// else null.
export function readMove(line) {
  const m = /^([0-9]+),([0-9]+)$/.exec(line);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

// Whether a line is chatter, the protocol log's alone: MESSAGE, DEBUG, or
// an empty line, which managers skip.
function chatter(line) {
  return line === "" || CHATTER.has(line.split(" ")[0]);
}

// A move judged on board: on it, on an empty cell.
function judged([x, y], line, board) {
  if (x >= board.length || y >= board.length) throw new EngineFault("offboard", "move " + quote(line) + " is off the board");
  if (board[x][y] !== EMPTY) throw new EngineFault("taken", "move " + quote(line) + " is on an occupied cell");
  return [x, y];
}

// The cell of a move reply read strictly, for a tool that wants nothing but
// the move: ERROR, UNKNOWN and any other line are faults.
export function parseMove(line, board) {
  const word = line.split(" ")[0];
  if (word === "ERROR") throw new EngineFault("error", "the engine answered ERROR: " + quote(line.slice(6)));
  if (word === "UNKNOWN") throw new EngineFault("unknown", "the engine answered UNKNOWN: " + quote(line.slice(8)));
  const cell = readMove(line);
  if (!cell) throw new EngineFault("malformed", "move reply " + quote(line) + " is not x,y");
  return judged(cell, line, board);
}

export class Conversation {
  // log(dir, line, ms): dir "send", "recv" or "note"; ms, the time since the
  // last line sent, for a received line. toleranceSeconds: how much later than
  // moveSeconds a move may come. A tournament manager's further options: info,
  // more INFO lines after START (without the word INFO); matchSeconds, the
  // time a game allows the engine for all its moves (INFO timeout_match; 0
  // for no limit), whose remainder is sent as INFO time_left before every
  // move request and bounds the move's time as the turn time does; crlf,
  // true when every line must end in CR LF (a Windows build's text output),
  // false when none may; left out, either is taken.
  constructor(pipe, { log = () => {}, moveSeconds = MOVE_SECONDS, startSeconds = START_SECONDS,
    toleranceSeconds = TOLERANCE_SECONDS, info = [], matchSeconds = null, crlf = null } = {}) {
    this.pipe = pipe;
    this.log = log;
    this.moveSeconds = moveSeconds;
    this.startSeconds = Math.max(startSeconds, moveSeconds);
    this.toleranceSeconds = toleranceSeconds;
    this.info = info;
    this.matchSeconds = matchSeconds;
    this.crlf = crlf;
    this.lines = [];
    this.waiter = null;
    this.gone = null;       // the pipe's reason once the program has ended
    this.lastLine = null;
    this.sentAt = 0;
    this.over = false;
    this.words = [];        // the engine's words since START: lines that answered nothing
    this.strays = 0;        // and how many there were in all, for a match's summary
    this.straysBefore = 0;  // ... before START
    this.usedMs = 0;        // the time its moves took since START
    pipe.onLine = (line) => this.heard(line);
    pipe.onClose = (why) => {
      this.gone = why;
      this.log("note", "(the pipe closed: " + why + ")", null);
      this.wake();
    };
  }

  // A CR alone ends a line as LF does (an engine's progress line, say); a CR
  // before the LF stays, for the line end to be judged.
  heard(line) {
    for (const piece of line.split(/\r(?!$)/)) this.lines.push(piece);
    this.wake();
  }

  wake() {
    const waiter = this.waiter;
    this.waiter = null;
    if (waiter) waiter();
  }

  // A line received that answers nothing: the engine's words, never an answer.
  said(line) {
    this.words.push(line);
    if (this.words.length > WORDS_QUOTED) this.words.shift();
    this.strays++;
    this.log("note", "(not an answer: kept as the engine's words)", null);
  }

  // The engine's words for a fault's message.
  wordsTold() {
    if (!this.words.length) return "";
    const count = this.strays - this.straysBefore;
    return "; the engine's words since START" + (count > this.words.length ? " (" + count + ", the last " +
      this.words.length + ")" : "") + ": " + this.words.map(quote).join(", ");
  }

  send(...lines) {
    if (this.over) throw new EngineFault("closed", "the engine's conversation is over");
    if (this.gone !== null) throw new EngineFault("closed", "the engine's pipe closed: " + this.gone);
    // A line nobody asked for (an answer after its time, an INFO line it
    // refused) is no answer to this question.
    while (this.lines.length) {
      const line = this.received("unasked");
      if (!chatter(line)) this.said(line);
    }
    for (const line of lines) {
      this.log("send", line, null);
      this.pipe.send(line);
    }
    this.sentAt = performance.now();
  }

  // The next line heard, logged and its line end judged.
  received(what) {
    const raw = this.lines.shift();
    const line = raw.replace(/\r$/, "");
    this.lastLine = line;
    this.log("recv", line, Math.round((performance.now() - this.sentAt) * 10) / 10);
    if (this.crlf !== null && (line !== raw) !== this.crlf) {
      throw new EngineFault("malformed", what + " line " + quote(line) + (this.crlf ? " does not end in CR LF" : " ends in CR LF"));
    }
    return line;
  }

  // The next line that is not chatter, before deadline (a performance.now()
  // time); late, the fault says "no <what> within <allowed>".
  async next(what, deadline, allowed) {
    for (;;) {
      if (!this.lines.length) {
        if (this.over) throw new EngineFault("closed", "the engine's conversation was ended");
        if (this.gone !== null) throw new EngineFault("closed", "the engine's pipe closed before its " + what + ": " + this.gone);
        const left = deadline - performance.now();
        if (left <= 0) throw new EngineFault("timeout", "no " + what + " within " + allowed);
        await new Promise((resolve) => {
          const timer = setTimeout(() => { this.waiter = null; resolve(); }, left);
          this.waiter = () => { clearTimeout(timer); resolve(); };
        });
        continue;
      }
      const line = this.received(what);
      if (!chatter(line)) return line;
    }
  }

  // The answer to START or ABOUT: the next line that is not chatter.
  reply(what, seconds) {
    return this.next(what, performance.now() + seconds * 1000, seconds + " s");
  }

  // What is left of the match time in ms, or null when the game has no limit.
  timeLeft() {
    if (!this.matchSeconds) return null;
    return Math.max(0, Math.round(this.matchSeconds * 1000) - this.usedMs);
  }

  // The engine's move on board: the first line that reads x,y within the turn
  // time (or what is left of the match time, when that is less) and the
  // tolerance; every other line is the engine's words.
  async move(board, left) {
    const short = left !== null && left < this.moveSeconds * 1000;
    const seconds = short ? left / 1000 : this.moveSeconds;
    const deadline = this.sentAt + (seconds + this.toleranceSeconds) * 1000;
    const allowed = (short ? "the " + seconds + " s left of its match time" : this.moveSeconds + " s") +
      " and " + this.toleranceSeconds + " s of tolerance";
    for (;;) {
      const line = await this.next("move", deadline, allowed);
      const cell = readMove(line);
      if (cell) return judged(cell, line, board);
      this.said(line);
    }
  }

  // Each step faults the conversation as a whole: the pipe is shut on any fault.
  async guarded(work) {
    try {
      return await work();
    } catch (fault) {
      this.kill();
      if (fault instanceof EngineFault) fault.message += this.wordsTold();
      throw fault;
    }
  }

  // A new game: START with the board's size (20 if none), or RESTART for an
  // engine that already played one on it; its rule (rules.js, freestyle if
  // none) goes out as INFO rule. An engine that cannot play the size answers
  // START with ERROR, a start fault.
  start({ restart = false, rule = null, size = SIZE } = {}) {
    return this.guarded(async () => {
      const word = restart ? "RESTART" : "START";
      this.send(restart ? word : word + " " + size);
      this.words = [];
      this.straysBefore = this.strays;
      this.usedMs = 0;
      const reply = await this.reply(word + " reply", this.startSeconds);
      if (reply !== "OK") throw new EngineFault("start", word + " reply " + quote(reply) + " is not OK");
      const match = this.matchSeconds === null ? [] : ["INFO timeout_match " + Math.round(this.matchSeconds * 1000)];
      this.send("INFO timeout_turn " + Math.round(this.moveSeconds * 1000), ...match, "INFO rule " + gomocupRule(rule),
        ...this.info.map((i) => "INFO " + i));
    });
  }

  // The engine's name from its ABOUT reply: name="...", ...
  about() {
    return this.guarded(async () => {
      this.send("ABOUT");
      const reply = await this.reply("ABOUT reply", this.startSeconds);
      const m = /^name="([^"]*)"/.exec(reply);
      if (!m) throw new EngineFault("malformed", "ABOUT reply " + quote(reply) + ' does not begin with name="..."');
      return m[1];
    });
  }

  // The engine's move, with its time in ms: after BEGIN (moves empty), after
  // TURN with the last of moves, or on the whole position (whole). usedMs:
  // the time its moves of this game took before, when the game began before
  // this conversation (a page reloaded); else the conversation counts it.
  // first: the side to move after the setup stones that carry their colour.
  ask(moves, board, whole, usedMs = null, first = undefined) {
    return this.guarded(async () => {
      if (usedMs !== null) this.usedMs = usedMs;
      // The match time's remainder, never more: an engine plans its time by it.
      const left = this.timeLeft();
      const told = left === null ? [] : ["INFO time_left " + left];
      if (!moves.length) this.send(...told, "BEGIN");
      else if (!whole) this.send(...told, "TURN " + moves[moves.length - 1].slice(0, 2).join(","));
      else this.send(...told, "BOARD", ...boardLines(moves, first), "DONE");
      const move = await this.move(board, left);
      const ms = Math.round(performance.now() - this.sentAt);
      this.usedMs += ms;
      return { move, ms };
    });
  }

  // A clean end: END, then the pipe closes.
  end() {
    if (this.over) return;
    try {
      if (this.gone === null) this.send("END");
    } catch (e) {
      // already gone
    }
    this.kill();
  }

  kill() {
    if (this.over) return;
    this.over = true;
    this.wake();
    this.pipe.close();
  }
}
