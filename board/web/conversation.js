// The conversation with one engine as a Gomocup manager has it, over any line
// pipe (pipe.js): START and its OK, the rules as INFO, then BEGIN, TURN x,y or
// the whole position as BOARD ... DONE, each answered by a move that is judged
// before it is taken. MESSAGE and DEBUG lines go to the protocol log only.
// Whatever goes wrong is an EngineFault with a kind:
//
//   timeout    no answer in time          malformed  a reply that is not x,y (or
//                                                    not name="..." to ABOUT, or a
//                                                    line with the wrong end)
//   taken      a move on a stone          offboard   a move off the board
//   error      the engine said ERROR      unknown    the engine said UNKNOWN
//   start      no START answered OK       closed     the program ended (the pipe's reason)
//              (or no pipe could be opened)
//
// A conversation that faulted is over: its pipe is shut, so that a late answer
// can never be read as the answer to a later question.
"use strict";

import { SIZE, EMPTY, gomocupRule } from "./rules.js";
import { boardLines } from "./records.js";

export const MOVE_SECONDS = 10;
// Starting may take longer than a move (an engine loading its data).
export const START_SECONDS = 30;
const CHATTER = new Set(["MESSAGE", "DEBUG"]);
const QUOTE_CHARS = 80;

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

// The cell of a move reply: exactly "x,y" in decimal, on an empty cell of board.
export function parseMove(line, board) {
  const word = line.split(" ")[0];
  if (word === "ERROR") throw new EngineFault("error", "the engine answered ERROR: " + quote(line.slice(6)));
  if (word === "UNKNOWN") throw new EngineFault("unknown", "the engine answered UNKNOWN: " + quote(line.slice(8)));
  const parts = line.split(",");
  if (parts.length !== 2 || !parts.every((p) => /^(0|[1-9][0-9]*)$/.test(p))) {
    throw new EngineFault("malformed", "move reply " + quote(line) + " is not x,y");
  }
  const [x, y] = parts.map((p) => (p.length <= 2 ? Number(p) : SIZE));
  if (x >= SIZE || y >= SIZE) throw new EngineFault("offboard", "move " + quote(line) + " is off the board");
  if (board[x][y] !== EMPTY) throw new EngineFault("taken", "move " + quote(line) + " is on an occupied cell");
  return [x, y];
}

export class Conversation {
  // log(dir, line, ms): dir "send", "recv" or "note"; ms, the time since the
  // last line sent, for a received line. A tournament manager's further
  // options: info, more INFO lines after START (without the word INFO);
  // timeLeft, ms announced as INFO time_left before every move request; crlf,
  // true when every line must end in CR LF (a Windows build's text output),
  // false when none may; left out, either is taken.
  constructor(pipe, { log = () => {}, moveSeconds = MOVE_SECONDS, startSeconds = START_SECONDS,
    info = [], timeLeft = null, crlf = null } = {}) {
    this.pipe = pipe;
    this.log = log;
    this.moveSeconds = moveSeconds;
    this.startSeconds = Math.max(startSeconds, moveSeconds);
    this.info = info;
    this.timeLeft = timeLeft;
    this.crlf = crlf;
    this.lines = [];
    this.waiter = null;
    this.gone = null;       // the pipe's reason once the program has ended
    this.lastLine = null;
    this.sentAt = 0;
    this.over = false;
    pipe.onLine = (line) => this.heard(line);
    pipe.onClose = (why) => {
      this.gone = why;
      this.log("note", "(the pipe closed: " + why + ")", null);
      this.wake();
    };
  }

  heard(line) {
    this.lines.push(line);
    this.wake();
  }

  wake() {
    const waiter = this.waiter;
    this.waiter = null;
    if (waiter) waiter();
  }

  send(...lines) {
    if (this.over) throw new EngineFault("closed", "the engine's conversation is over");
    if (this.gone !== null) throw new EngineFault("closed", "the engine's pipe closed: " + this.gone);
    // A line nobody asked for (an answer after its time, say) is no answer to this question.
    for (const stale of this.lines.splice(0)) this.log("note", "(ignored, unasked: " + stale + ")", null);
    for (const line of lines) {
      this.log("send", line, null);
      this.pipe.send(line);
    }
    this.sentAt = performance.now();
  }

  // The next line that is not chatter, within seconds.
  async reply(what, seconds) {
    const deadline = performance.now() + seconds * 1000;
    for (;;) {
      if (!this.lines.length) {
        if (this.over) throw new EngineFault("closed", "the engine's conversation was ended");
        if (this.gone !== null) throw new EngineFault("closed", "the engine's pipe closed before its " + what + ": " + this.gone);
        const left = deadline - performance.now();
        if (left <= 0) throw new EngineFault("timeout", "no " + what + " within " + seconds + " s");
        await new Promise((resolve) => {
          const timer = setTimeout(() => { this.waiter = null; resolve(); }, left);
          this.waiter = () => { clearTimeout(timer); resolve(); };
        });
        continue;
      }
      const raw = this.lines.shift();
      const line = raw.replace(/\r$/, "");
      this.lastLine = line;
      this.log("recv", line, Math.round((performance.now() - this.sentAt) * 10) / 10);
      if (this.crlf !== null && (line !== raw) !== this.crlf) {
        throw new EngineFault("malformed", what + " line " + quote(line) + (this.crlf ? " does not end in CR LF" : " ends in CR LF"));
      }
      if (!CHATTER.has(line.split(" ")[0])) return line;
    }
  }

  // Each step faults the conversation as a whole: the pipe is shut on any fault.
  async guarded(work) {
    try {
      return await work();
    } catch (fault) {
      this.kill();
      throw fault;
    }
  }

  // A new game: START, or RESTART for an engine that already played one; its
  // rule (rules.js, freestyle if none) goes out as INFO rule.
  start({ restart = false, rule = null } = {}) {
    return this.guarded(async () => {
      const word = restart ? "RESTART" : "START";
      this.send(restart ? word : word + " " + SIZE);
      const reply = await this.reply(word + " reply", this.startSeconds);
      if (reply !== "OK") throw new EngineFault("start", word + " reply " + quote(reply) + " is not OK");
      this.send("INFO timeout_turn " + Math.round(this.moveSeconds * 1000), "INFO rule " + gomocupRule(rule), ...this.info.map((i) => "INFO " + i));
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
  // TURN with the last of moves, or on the whole position (whole).
  ask(moves, board, whole) {
    return this.guarded(async () => {
      const told = this.timeLeft === null ? [] : ["INFO time_left " + this.timeLeft];
      if (!moves.length) this.send(...told, "BEGIN");
      else if (!whole) this.send(...told, "TURN " + moves[moves.length - 1].join(","));
      else this.send(...told, "BOARD", ...boardLines(moves), "DONE");
      const line = await this.reply("move", this.moveSeconds);
      const ms = Math.round(performance.now() - this.sentAt);
      return { move: parseMove(line, board), ms };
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
