// A line pipe (board/web/pipe.js) to a child process under node: its standard
// input and output, line by line, and on its end the reason a relay would give.
// The match driver, the soak, the archive review tool and the tests that play
// native programs share it; it lives here rather than in board/web because the
// page never runs it.
//
// Lines are cut at LF only and keep a CR before it, so that a conversation
// that cares (--crlf) can judge the line ends; the last output without an LF
// is a line too.
//
// Each program runs in a process group (a session) of its own, as the board's
// relay runs it, and whatever it started is ended with it: the pipe ends when
// the program's process exits, not when the last child it left behind lets go
// of its output. A session of its own gets no Ctrl-C from the terminal, so an
// interrupt of ours ends every group before we go.
import { spawn } from "node:child_process";
import { constants } from "node:os";
import { Pipe } from "../board/web/pipe.js";
import { EngineFault, quote } from "../board/web/conversation.js";

// After its input ends, a program has this long to exit; after SIGTERM, what
// is left of its group has this long before SIGKILL.
const GRACE_MS = 1000;
// After the program has exited, what it wrote comes on for this long at most:
// a child of it outside its group may keep the pipe open for ever.
const AFTER_EXIT_MS = 500;
const POLL_MS = 20;
const INTERRUPTS = ["SIGINT", "SIGTERM", "SIGHUP"];

// The pipes whose process group may still hold a process, and what a driver
// must undo before it goes (a temporary folder), interrupted or not.
const live = new Set();
const cleanups = new Set();
let interrupted = false;
let listening = false;

// The interrupts are ours while there is something to end or undo.
function listen() {
  const wanted = live.size > 0 || cleanups.size > 0;
  if (wanted === listening) return;
  listening = wanted;
  for (const name of INTERRUPTS) {
    if (wanted) process.on(name, interrupt);
    else process.removeListener(name, interrupt);
  }
}

function watch(pipe) {
  live.add(pipe);
  listen();
}

function forget(pipe) {
  if (live.delete(pipe)) listen();
}

// work() runs once, before the driver goes: at its exit or at an interrupt
// (after the engines are ended), whichever comes first; the function
// returned runs it at once.
export function atExit(work) {
  const once = () => {
    if (!cleanups.delete(once)) return;
    listen();
    work();
  };
  cleanups.add(once);
  listen();
  return once;
}

// Whether an interrupt came: a driver then starts nothing more and scores
// nothing, as its engines are being ended.
export const wasInterrupted = () => interrupted;

const cleanUp = () => {
  for (const work of [...cleanups]) work();
};

// Ctrl-C and the like: every group ended, then our own end by the same signal.
// A second one does not wait for the grace.
function interrupt(signal) {
  const reraise = () => {
    cleanUp();
    for (const name of INTERRUPTS) process.removeListener(name, interrupt);
    process.kill(process.pid, signal);
  };
  if (interrupted) {
    for (const pipe of [...live]) pipe.kill();
    reraise();
    return;
  }
  interrupted = true;
  stopChildren().then(reraise);
}

// A program exiting without stopping its pipes leaves no group behind.
process.on("exit", () => {
  for (const pipe of [...live]) pipe.kill();
  cleanUp();
});

// Every child pipe's program stopped, with whatever it started: for a driver
// before it exits.
export function stopChildren() {
  return Promise.all([...live].map((pipe) => pipe.stop()));
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A wait that keeps no program running by itself.
const lapse = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

export class ChildPipe extends Pipe {
  // lineBytes: the longest line the program may write, its line end not
  // counted; a longer one ends the pipe as the program's fault ("a line over
  // N bytes", as the relay says it), and nothing more of its output is read.
  constructor(argv, { lineBytes = Infinity } = {}) {
    super();
    this.lineBytes = lineBytes;
    this.reading = true;
    this.stopping = null;
    this.processExited = new Promise((resolve) => { this.markProcessExited = resolve; });
    this.exited = new Promise((resolve) => { this.markExited = resolve; });
    this.child = spawn(argv[0], argv.slice(1), { stdio: ["pipe", "pipe", "inherit"], detached: true });
    this.group = this.child.pid ?? null;
    if (this.group !== null) watch(this);
    this.child.stdin.on("error", () => {});   // a program gone: its end is reported by exit
    const stdout = this.child.stdout;
    stdout.setEncoding("latin1");
    let pending = "";
    stdout.on("data", (chunk) => {
      let start = 0;
      for (let end; this.reading && (end = chunk.indexOf("\n", start)) >= 0; start = end + 1) {
        this.line(pending + chunk.slice(start, end));
        pending = "";
      }
      if (!this.reading) return;
      pending += chunk.slice(start);
      // + 1: the CR of a CR LF whose LF is yet to come.
      if (pending.length > this.lineBytes + 1) this.overflowed();
    });
    const flush = () => {
      if (this.reading && pending) this.line(pending);
      pending = "";
    };
    stdout.on("end", flush);
    const output = new Promise((resolve) => stdout.on("close", resolve));
    this.child.on("error", (error) => {
      this.markProcessExited();
      this.ended("could not be started: " + error.message);
      this.markExited();
    });
    this.child.on("exit", async (code, signal) => {
      this.markProcessExited();
      // What it left behind in its group goes with it, so that its output ends.
      this.stop();
      if (this.reading) await Promise.race([output, lapse(AFTER_EXIT_MS)]);
      stdout.destroy();
      this.child.stdin.destroy();
      flush();   // every line written before the end is heard first
      this.ended(code !== null ? "exited with status " + code : "killed by signal " + constants.signals[signal]);
      this.markExited();
    });
  }

  get pid() {
    return this.child.pid;
  }

  line(text) {
    if ((text.endsWith("\r") ? text.length - 1 : text.length) > this.lineBytes) this.overflowed();
    else this.heard(text);
  }

  // Read no further: the program is at fault and is stopped.
  overflowed() {
    this.reading = false;
    this.child.stdout.pause();
    this.ended("a line over " + this.lineBytes + " bytes");
    this.stop();
  }

  send(line) {
    if (this.open) this.child.stdin.write(line + "\n");
  }

  close() {
    if (!this.open) return;
    this.shut();
    this.child.stdin.end();
    setTimeout(() => this.stop(), GRACE_MS).unref();
  }

  // The program and whatever it started: SIGTERM to its group, SIGKILL after
  // the grace to whatever is left. Resolves when nothing is left to signal.
  stop() {
    this.stopping ??= this.terminate();
    return this.stopping;
  }

  async terminate() {
    if (!this.signal("SIGTERM")) return;
    for (const end = performance.now() + GRACE_MS; performance.now() < end;) {
      await delay(POLL_MS);
      if (!this.signal(0)) return;
    }
    this.kill();
  }

  // At once, for a driver that is about to exit.
  kill() {
    if (this.signal("SIGKILL")) this.forgotten();
  }

  // Whether the signal reached a process of the group; none left (or none
  // ours to signal), and the group is forgotten, so that a number the system
  // gives out again is never signalled.
  signal(name) {
    if (this.group === null) return false;
    try {
      process.kill(-this.group, name);
      return true;
    } catch {
      this.forgotten();
      return false;
    }
  }

  forgotten() {
    this.group = null;
    forget(this);
  }

  // The program's input ends; the reason it ended, or null when it is still
  // running after ms (and then it is stopped).
  async finish(ms) {
    this.child.stdin.end();
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, ms); });
    const done = await Promise.race([this.processExited.then(() => true), late]);
    clearTimeout(timer);
    if (!done) {
      await this.stop();
      return null;
    }
    await this.exited;
    return this.why;
  }
}

// The end of an engine process as a manager checks it: END, then the program
// exits with status 0 within seconds and writes nothing more. talk is the
// conversation over a ChildPipe.
export async function endEngine(talk, seconds) {
  talk.send("END");
  const why = await talk.pipe.finish(seconds * 1000);
  if (why === null) throw new EngineFault("timeout", "still running " + seconds + " s after END");
  const rest = talk.lines.splice(0);
  if (rest.length) throw new EngineFault("malformed", "unexpected output after END: " + quote(rest.join("\n")));
  if (why !== "exited with status 0") throw new EngineFault("closed", why + " after END");
}

// The words of a shell-style command line: blanks part them, quotes and
// backslashes keep them together, as a POSIX shell reads them.
export function commandWords(text) {
  const words = [];
  let word = null;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === " " || c === "\t" || c === "\n") {
      if (word !== null) words.push(word);
      word = null;
      continue;
    }
    word = word === null ? "" : word;
    if (c === "\\") {
      if (i + 1 < text.length) word += text[++i];
    } else if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new Error("no closing quotation in " + JSON.stringify(text));
      word += text.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      for (i++; i < text.length && text[i] !== '"'; i++) {
        if (text[i] === "\\" && i + 1 < text.length && '"\\$`'.includes(text[i + 1])) i++;
        word += text[i];
      }
      if (i >= text.length) throw new Error("no closing quotation in " + JSON.stringify(text));
    } else {
      word += c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}
