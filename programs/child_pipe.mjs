// A line pipe (board/web/pipe.js) to a child process under node: its standard
// input and output, line by line, and on its end the reason a relay would give.
// The match driver, the soak, the archive review tool and the tests that play
// native programs share it; it lives here rather than in board/web because the
// page never runs it.
//
// Lines are cut at LF only and keep a CR before it, so that a conversation
// that cares (--crlf) can judge the line ends; the last output without an LF
// is a line too.
import { spawn } from "node:child_process";
import { constants } from "node:os";
import { Pipe } from "../board/web/pipe.js";
import { EngineFault, quote } from "../board/web/conversation.js";

const GRACE_MS = 1000;

export class ChildPipe extends Pipe {
  constructor(argv) {
    super();
    this.exited = new Promise((resolve) => { this.markExited = resolve; });
    this.child = spawn(argv[0], argv.slice(1), { stdio: ["pipe", "pipe", "inherit"] });
    this.child.stdin.on("error", () => {});   // a program gone: its end is reported by exit
    this.child.stdout.setEncoding("latin1");
    let pending = "";
    this.child.stdout.on("data", (chunk) => {
      const lines = (pending + chunk).split("\n");
      pending = lines.pop();
      for (const line of lines) this.heard(line);
    });
    const output = new Promise((resolve) => this.child.stdout.on("close", () => {
      if (pending) this.heard(pending);
      resolve();
    }));
    this.child.on("error", (error) => {
      this.ended("could not be started: " + error.message);
      this.markExited();
    });
    this.child.on("exit", async (code, signal) => {
      await output;   // every line written before the end is heard first
      this.ended(code !== null ? "exited with status " + code : "killed by signal " + constants.signals[signal]);
      this.markExited();
    });
  }

  get pid() {
    return this.child.pid;
  }

  send(line) {
    if (this.open) this.child.stdin.write(line + "\n");
  }

  close() {
    if (!this.open) return;
    this.shut();
    this.child.stdin.end();
    setTimeout(() => this.kill(), GRACE_MS).unref();
  }

  // At once, for a driver that is about to exit.
  kill() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGKILL");
  }

  // The program's input ends; the reason it ended, or null when it is still
  // running after ms (and then it is killed).
  async finish(ms) {
    this.child.stdin.end();
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, ms); });
    const done = await Promise.race([this.exited.then(() => true), late]);
    clearTimeout(timer);
    if (done) return this.why;
    this.kill();
    return null;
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
